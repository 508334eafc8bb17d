"""run_study gives a study's outputs as NumPy arrays without writing a file: every array
equals the .npy file (and the CSV table) arraystudy's file sink writes for the same
study, value for value, NaN for NaN; the output folder is never made; arrays beyond the
programs' 1024 elements come back as well."""

import csv

import numpy as np
import pytest

import patcharray as pa

# A coupled 2 x 3 lattice with every analysis a sink is handed: currents, efficiency, a
# cut of the first direction only, a survey, the admittance sweep, beam figures, the
# active reflection, embedded patterns and a Monte-Carlo of two trials.
STUDY = """
[array]
rows = 2
columns = 3
dx = 0.55
dy = 0.6
unit = "lambda"
frequency_ghz = 10.0
taper_x = "cosine:-10"
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 2
normalised_frequency = 1.0
[scan]
directions = [[20, 45], [0, 0], [35, 90]]
phase_bits = 4
coupled = true
[analyses]
currents = true
efficiency = "tapered"
[[analyses.cuts]]
type = "great_circle"
fixed = 0
range = [-90, 90, 15]
code = 2
directions = [1]
[[analyses.surveys]]
kind = "uv"
inner = [-1, 1, 0.5]
outer = [-1, 1, 0.5]
code = 9
[analyses.admittance_sweep]
element = 2
phi = 0
theta = [0, 60, 15]
[analyses.beam_figures]
element = "isotropic"
[analyses.active_reflection]
[analyses.embedded_patterns]
theta = [-60, 60, 30]
elements = [1, 4]
[analyses.monte_carlo]
element = "isotropic"
trials = 2
failed = [3]
directions = [2]
[output]
folder = "out"
formats = ["csv", "npy"]
"""


def same(got, path):
    """`got` equals the .npy file at `path`: shape, dtype and every value (NaN for NaN)."""
    written = np.load(path)
    assert got.dtype == written.dtype, path.name
    assert got.shape == written.shape, path.name
    assert np.array_equal(got, written, equal_nan=True), path.name


def csv_rows(path):
    with open(path, newline="") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


@pytest.fixture(scope="module")
def both(tmp_path_factory):
    folder = tmp_path_factory.mktemp("sink")
    (folder / "s.toml").write_text(STUDY)
    pa.run_study_file(str(folder / "s.toml"))
    (folder / "out").rename(folder / "written")
    arrays = pa.run_study(str(folder / "s.toml"))
    assert not (folder / "out").exists(), "the NumPy sink wrote the output folder"
    return arrays, folder / "written"


def test_direction_outputs_equal_the_files(both):
    arrays, out = both
    assert arrays["elements"] == 6
    same(arrays["currents"], out / "currents.npy")
    same(arrays["efficiency"], out / "efficiency.npy")
    [cut] = arrays["cuts"]
    assert list(cut["directions"]) == [0]
    same(cut["values"], out / "cut1.npy")
    [survey] = arrays["surveys"]
    assert list(survey["directions"]) == [0, 1, 2]
    same(survey["values"], out / "survey1.npy")
    same(arrays["admittance"], out / "admittance.npy")


def test_analyses_equal_the_files(both):
    arrays, out = both
    figures = arrays["beam_figures"]
    same(figures["values"], out / "beam_figures.npy")
    # The arrays' columns are the CSV's, after its direction columns.
    header = next(line for line in (out / "beam_figures.csv").read_text().splitlines() if not line.startswith("#"))
    assert header.split(",")[-len(figures["columns"]):] == list(figures["columns"])
    reflection = arrays["active_reflection"]
    same(reflection["gamma"], out / "active_reflection.npy")
    same(reflection["summary"], out / "active_reflection_summary.npy")
    mc = arrays["monte_carlo"]
    assert list(mc["directions"]) == [1]
    same(mc["figures"], out / "monte_carlo.npy")
    same(mc["trials"], out / "monte_carlo_trials.npy")


def test_embedded_patterns_equal_the_csv_table(both):
    # The embedded patterns have no .npy of their own unless asked; the CSV table is the
    # file sink's second rendering of the same values (printed to float precision).
    arrays, out = both
    e = arrays["embedded_patterns"]
    rows = csv_rows(out / "embedded_patterns.csv")
    assert list(e["elements"]) == [1, 4]
    assert e["element_db"].shape == (2, len(rows))
    for i, row in enumerate(rows):
        assert float(row["theta_deg"]) == pytest.approx(e["theta_deg"][i], abs=0)
        assert float(row["isolated_db"]) == pytest.approx(e["isolated_db"][i], rel=1e-6)
        assert float(row["average_db"]) == pytest.approx(e["average_db"][i], rel=1e-6)
        assert float(row["element_4_db"]) == pytest.approx(e["element_db"][1][i], rel=1e-6)
        assert float(row["isolated_dbi"]) == pytest.approx(e["isolated_dbi"][i], rel=1e-6)
        assert float(row["average_realized_dbi"]) == pytest.approx(e["average_realized_dbi"][i], rel=1e-6)
        assert float(row["element_1_dbi"]) == pytest.approx(e["element_dbi"][0][i], rel=1e-6)
        assert float(row["element_4_realized_dbi"]) == pytest.approx(e["element_realized_dbi"][1][i], rel=1e-6)


def test_currents_beyond_1024_elements(tmp_path):
    # 33 x 32 = 1056 uniform elements, uncoupled, at broadside: each current is the
    # excitation normalised to unit total power, 1/sqrt(1056) in phase (array theory;
    # 1e-6 covers single-precision rounding of the sum of 1056 unit powers).
    text = STUDY.replace("rows = 2", "rows = 33").replace("columns = 3", "columns = 32")
    text = text.replace('taper_x = "cosine:-10"', 'taper_x = "uniform"').replace("coupled = true", "coupled = false")
    text = text.replace("directions = [[20, 45], [0, 0], [35, 90]]", "directions = [[0, 0]]")
    text = text.split("[[analyses.cuts]]")[0] + '[output]\nfolder = "out"\nformats = ["npy"]\n'
    (tmp_path / "big.toml").write_text(text)
    currents = pa.run_study(str(tmp_path / "big.toml"))["currents"]
    assert currents.shape == (1, 1056)
    np.testing.assert_allclose(np.abs(currents), 1.0 / np.sqrt(1056.0), rtol=1e-6)
    np.testing.assert_allclose(np.angle(currents), 0.0, atol=1e-6)
    assert not (tmp_path / "out").exists()


def test_a_dict_of_the_tables_is_the_study_file(tmp_path, monkeypatch):
    # The same study given as a dict (the study file as tomllib reads it) gives the same
    # arrays, bit for bit, and a value it refuses is named with the key.
    import tomllib

    monkeypatch.chdir(tmp_path)
    (tmp_path / "s.toml").write_text(STUDY)
    tables = tomllib.loads(STUDY)
    from_file, from_dict = pa.run_study("s.toml"), pa.run_study(tables)
    for key in ("currents", "efficiency", "admittance"):
        assert np.array_equal(from_dict[key], from_file[key], equal_nan=True), key
    assert np.array_equal(from_dict["cuts"][0]["values"], from_file["cuts"][0]["values"])
    assert np.array_equal(from_dict["monte_carlo"]["trials"], from_file["monte_carlo"]["trials"])
    tables["element"]["points_per_edge"] = 0
    with pytest.raises(ValueError, match=r"<study dict>: \[element\] points_per_edge"):
        pa.run_study(tables)
    assert not (tmp_path / "out").exists()


def test_thread_count_changes_no_value(tmp_path):
    """threads= takes the place of the study's key: the same arrays at 1, 2, 3 and 7 threads;
    a count outside 0-1024 is refused naming it."""
    (tmp_path / "s.toml").write_text(STUDY)
    one = pa.run_study(str(tmp_path / "s.toml"), threads=1)
    for threads in (2, 3, 7):
        other = pa.run_study(str(tmp_path / "s.toml"), threads=threads)
        for key in ("currents", "efficiency"):
            assert np.array_equal(one[key], other[key], equal_nan=True), (key, threads)
    for wrong in (-1, 1025):
        with pytest.raises(ValueError, match=f"threads.*{wrong}"):
            pa.run_study(str(tmp_path / "s.toml"), threads=wrong)
