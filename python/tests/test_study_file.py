"""A study file run from Python is arraystudy's run: the same files, byte for byte, in the
study's output folder; the same refusals; and arrays beyond the programs' 1024 elements."""

import os
import pathlib

import numpy as np
import pytest

import patcharray as pa
from conftest import run_tool

# A small study touching every output format: a coupled 3 x 4 lattice, two scan
# directions, a listed cut and a u-v survey.
SMALL_STUDY = """
[array]
rows = 3
columns = 4
dx = 0.55
dy = 0.6
unit = "lambda"
frequency_ghz = 10.0
taper_x = "cosine:-10"
taper_y = "uniform"
[element]
model = "edge_pair"
unit = "cm"
length = 0.9
pol = 0
points_per_edge = 3
ratio_db = 1.0
normalised_frequency = 1.0
[scan]
directions = [[20, 45], [0, 0]]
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
[[analyses.surveys]]
kind = "uv"
inner = [-1, 1, 0.25]
outer = [-1, 1, 0.25]
code = 9
[output]
folder = "out"
formats = ["csv", "npy", "report", "svg", "touchstone"]
"""


def files_of(folder: pathlib.Path) -> dict:
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())}


def test_study_file_writes_arraystudys_files_byte_for_byte(tmp_path, monkeypatch):
    tool, package = tmp_path / "tool", tmp_path / "package"
    for folder in (tool, package):
        folder.mkdir()
        (folder / "s.toml").write_text(SMALL_STUDY)
    done = run_tool("arraystudy", "--quiet", "s.toml", cwd=tool)
    assert done.returncode == 0, done.stderr
    monkeypatch.chdir(package)
    times = pa.run_study_file("s.toml")
    assert set(times) >= {"fill", "factorisation", "directions"}
    expected, got = files_of(tool / "out"), files_of(package / "out")
    assert sorted(got) == sorted(expected)
    for name in expected:
        assert got[name] == expected[name], name


def test_study_file_refusal_names_the_file_and_the_key(tmp_path):
    path = tmp_path / "bad.toml"
    path.write_text(SMALL_STUDY.replace("points_per_edge = 3", "points_per_edge = 0"))
    with pytest.raises(ValueError, match="points_per_edge") as refused:
        pa.run_study_file(str(path))
    assert "bad.toml" in str(refused.value)
    assert not (tmp_path / "out").exists()


def test_study_file_beyond_1024_elements(tmp_path):
    # 33 x 32 = 1056 elements, uniform, uncoupled, at broadside: each element's current is
    # the excitation normalised to unit total power, 1/sqrt(1056) in phase (array theory;
    # 1e-6 covers single-precision rounding of the sum of 1056 unit powers).
    text = SMALL_STUDY.replace("rows = 3", "rows = 33").replace("columns = 4", "columns = 32")
    text = text.replace('taper_x = "cosine:-10"', 'taper_x = "uniform"').replace("coupled = true", "coupled = false")
    text = text.replace("directions = [[20, 45], [0, 0]]", "directions = [[0, 0]]").replace("points_per_edge = 3",
                                                                                             "points_per_edge = 1")
    text = text.split("[[analyses.cuts]]")[0] + '[output]\nfolder = "out"\nformats = ["npy"]\n'
    (tmp_path / "big.toml").write_text(text)
    pa.run_study_file(str(tmp_path / "big.toml"))
    currents = np.load(tmp_path / "out" / "currents.npy").reshape(-1)
    assert currents.size == 1056
    np.testing.assert_allclose(np.abs(currents), 1.0 / np.sqrt(1056.0), rtol=1e-6)
    np.testing.assert_allclose(np.angle(currents), 0.0, atol=1e-6)


@pytest.mark.parametrize("kind", pa.SURVEYS)
def test_every_survey_kind_of_the_table_is_taken_by_the_study_file(tmp_path, kind):
    # The study file and the package read one table: each of its names runs, and the
    # survey has the grid asked for: 9 x 9 points of each of the 2 scan directions.
    (tmp_path / "s.toml").write_text(SMALL_STUDY.replace('kind = "uv"', f'kind = "{kind}"')
                                     .replace('formats = ["csv", "npy", "report", "svg", "touchstone"]',
                                              'formats = ["npy"]'))
    pa.run_study_file(str(tmp_path / "s.toml"))
    assert np.load(tmp_path / "out" / "survey1.npy").shape[:2] == (2, 81)


def test_names_outside_the_tables_are_refused_with_the_tables_names(tmp_path):
    assert pa.EFFICIENCY == {"none": 0, "uniform": 1, "tapered": 2}
    (tmp_path / "s.toml").write_text(SMALL_STUDY.replace('kind = "uv"', 'kind = "spiral"'))
    with pytest.raises(ValueError, match="conic, great_circle, az_over_el, el_over_az, az_and_el or uv"):
        pa.run_study_file(str(tmp_path / "s.toml"))


# A 10 x 10 lattice of coupled patches at half a wavelength, asked to take the structured
# path (FFT products and GMRES) although it is small, with the analyses that read the
# network's products.
LATTICE_STUDY = """
[array]
rows = 10
columns = 10
dx = 0.5
dy = 0.5
unit = "lambda"
frequency_ghz = 3.0
taper_x = "taylor:-30:4"
taper_y = "taylor:-30:4"
[element]
model = "edge_pair"
unit = "cm"
length = 4.0
points_per_edge = 3
[scan]
directions = [[0, 0], [30, 45]]
[analyses]
currents = true
efficiency = "tapered"
[analyses.beam_figures]
sidelobe_map = false
[analyses.active_reflection]
summary = true
[solver]
path = "PATH"
[output]
folder = "out"
formats = ["npy"]
"""


def test_lattice_study_on_the_structured_path_from_python(tmp_path):
    runs = {}
    for path in ("structured", "dense"):
        folder = tmp_path / path
        folder.mkdir()
        (folder / "s.toml").write_text(LATTICE_STUDY.replace("PATH", path))
        times = pa.run_study_file(str(folder / "s.toml"))
        runs[path] = (times["solver_path"], folder / "out")
    why, out = runs["structured"]
    assert why.startswith("structured: 100 elements on a lattice of 10 x 10 sites (asked for)"), why
    assert runs["dense"][0].startswith("dense: asked for"), runs["dense"][0]
    dense = runs["dense"][1]
    # The currents by GMRES against the exact solve: the residual 1e-6 times the condition
    # of Y (about 10), 1e-5 of their unit norm.
    np.testing.assert_allclose(np.load(out / "currents.npy"), np.load(dense / "currents.npy"), rtol=0, atol=1e-5)
    # Efficiency, the ports' accepted share and the realized gain from the FFT products:
    # quadratic in the currents, within 1e-4 of themselves (1e-3 dB).
    fast, exact = np.load(out / "beam_figures.npy"), np.load(dense / "beam_figures.npy")
    assert np.all(np.isfinite(fast[:, 13])) and np.all(np.isfinite(fast[:, 14]))
    np.testing.assert_allclose(fast[:, [0, 2, 14]], exact[:, [0, 2, 14]], rtol=1e-4)
    np.testing.assert_allclose(fast[:, 13], exact[:, 13], atol=1e-3)
    # The power balance: the realized gain is the directivity times the accepted share.
    np.testing.assert_allclose(10 ** (fast[:, 13] / 10), fast[:, 0] * fast[:, 14], rtol=1e-5)
    # Worst, centre and average |Gamma| (which element is worst is left out: at broadside the
    # lattice's mirror images tie but for rounding).
    np.testing.assert_allclose(np.load(out / "active_reflection_summary.npy")[:, [0, 2, 3]],
                               np.load(dense / "active_reflection_summary.npy")[:, [0, 2, 3]], rtol=0, atol=2e-3)


def test_a_solve_short_of_its_residual_is_flagged_in_every_result(tmp_path, monkeypatch):
    """The structured path's GMRES held to one product: both calls name each scan direction
    short of the residual under "unconverged" (empty when all converged), and the files of
    run_study_file carry the marks arraystudy writes."""
    base = (SMALL_STUDY.split("[output]")[0] + "[solver]\npath = \"structured\"\nresidual = 1e-6\n{}\n"
            + '[output]\nfolder = "out"\nformats = ["csv"]\n')
    monkeypatch.chdir(tmp_path)
    for budget, short in (("max_iterations = 1", True), ("", False)):
        study = tmp_path / f"s{int(short)}.toml"
        study.write_text(base.format(budget))
        arrays = pa.run_study(study)
        files = pa.run_study_file(str(study))
        for result in (arrays, files):
            assert [line.split(":")[0] for line in result["unconverged"]] == (
                ["scan direction 1", "scan direction 2"] if short else [])
        folder = tmp_path / "out"
        assert (folder / "unconverged.csv").exists() == short
        assert ("# NOT CONVERGED: scan direction 1:" in (folder / "currents.csv").read_text()) == short
