"""A band study file run by arraystudy, read back by scikit-rf: network.s16p is one
Network with the study's eleven frequencies against 50 ohm, passive (the patches are
lossy: every singular value of S below 1) and reciprocal at each; the active reflection
formed from its S, (S a)_n / a_n with a the phase shifters' excitation set at 10 GHz,
is the study's own band_reflection.csv (the centre element and the worst), and the
isolated patch's row is S11 of a lone patch's study."""

import csv

import numpy as np
import pytest
import skrf

from conftest import run_tool

STUDY = """
[array]
rows = {rows}
columns = {columns}
dx = 15.0
dy = 16.0
unit = "mm"
frequency_ghz = 10.0

[element]
model = "rect_patch"
points_per_edge = 6

[element.patch]
eps_r = 2.2
height_mm = 1.588
tan_delta = 0.001
conductivity = 5.8e7
design_ghz = 10.0
feed_mm = 3.1

[frequency]
start_ghz = 9.5
stop_ghz = 10.5
points = 11

[steering]
device = "phase_shifters"

[scan]
directions = [[0, 0], [25, 0], [20, 90]]

[analyses]
efficiency = "tapered"

[output]
folder = "out"
formats = ["csv", "npy", "touchstone"]
"""


def run_band(tmp_path, rows, columns):
    (tmp_path / "s.toml").write_text(STUDY.format(rows=rows, columns=columns))
    done = run_tool("arraystudy", "--quiet", "s.toml", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    return tmp_path / "out"


def table(path):
    with open(path) as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


def test_scikit_rf_reads_the_study_band_and_forms_the_studys_active_reflection(tmp_path):
    out = run_band(tmp_path, 4, 4)
    network = skrf.Network(str(out / "network.s16p"))
    np.testing.assert_allclose(network.f, np.linspace(9.5, 10.5, 11) * 1e9, rtol=1e-12)
    np.testing.assert_allclose(network.z0, 50.0)
    s = network.s
    for k in range(len(network.f)):
        assert np.linalg.svd(s[k], compute_uv=False)[0] < 1.0
    # Reciprocal to the 17 digits the file holds.
    assert np.abs(s - s.transpose(0, 2, 1)).max() < 1e-15
    # The elements row by row, columns fastest; the phase shifters' phases set at 10 GHz.
    n = np.arange(16)
    x, y = (n % 4) * 15e-3, (n // 4) * 16e-3
    k0 = 2 * np.pi * 10e9 / 299792458.0
    rows = table(out / "band_reflection.csv")
    checked = 0
    for r in rows:
        if r["element"] == "isolated":
            continue
        f = float(r["frequency_ghz"])
        theta, phi = np.radians(float(r["theta_deg"])), np.radians(float(r["phi_deg"]))
        a = np.exp(-1j * k0 * np.sin(theta) * (x * np.cos(phi) + y * np.sin(phi)))
        k = int(np.argmin(np.abs(network.f - f * 1e9)))
        gamma = np.abs(s[k] @ a / a)
        m = int(r["element_index"]) - 1
        # The study's single-precision coupled solve against the file's double S: 1e-5.
        assert float(r["gamma_abs"]) == pytest.approx(gamma[m], abs=1e-5)
        if r["element"] == "worst":
            assert float(r["gamma_abs"]) == pytest.approx(gamma.max(), abs=1e-5)
        checked += 1
    assert checked == 11 * 3 * 2
    # The arrays gain a leading frequency axis: efficiency.npy (frequencies, directions),
    # the CSV's rows in order.
    efficiency = np.load(out / "efficiency.npy")
    assert efficiency.shape == (11, 3)
    rows = table(out / "efficiency.csv")
    np.testing.assert_array_equal(efficiency.ravel(), np.array([float(r["efficiency"]) for r in rows], dtype=np.float32))
    assert [float(r["frequency_ghz"]) for r in rows] == list(np.repeat(np.linspace(9.5, 10.5, 11), 3))


def test_the_isolated_rows_are_a_lone_patchs_s11(tmp_path):
    lone = skrf.Network(str(run_band(tmp_path, 1, 1) / "network.s1p"))
    (tmp_path / "array").mkdir()
    array_rows = table(run_band(tmp_path / "array", 2, 2) / "band_reflection.csv")
    isolated = [r for r in array_rows if r["element"] == "isolated" and r["theta_deg"] == "0.0"]
    assert len(isolated) == 11
    for k, r in enumerate(isolated):
        assert float(r["gamma_abs"]) == pytest.approx(abs(lone.s[k, 0, 0]), abs=1e-12)
        g = abs(lone.s[k, 0, 0])
        assert float(r["vswr"]) == pytest.approx((1 + g) / (1 - g), rel=1e-12)
        assert float(r["return_loss_db"]) == pytest.approx(-20 * np.log10(g), rel=1e-12)


def test_python_runs_the_band_study_as_arraystudy_does(tmp_path):
    """The same study from Python: each direction's row has its frequency, and the band's
    tables are arraystudy's band_reflection.csv and band_gain.csv, number for number."""
    import patcharray as pa
    out = run_band(tmp_path, 2, 2)
    result = pa.run_study(str(tmp_path / "s.toml"))
    np.testing.assert_array_equal(result["frequency_ghz"], np.repeat(np.linspace(9.5, 10.5, 11), 3))
    for name in ("band_reflection", "band_gain"):
        rows = table(out / (name + ".csv"))
        columns = result[name]
        for column in rows[0]:
            if column == "element":
                assert list(columns[column]) == [r[column] for r in rows]
            else:
                np.testing.assert_array_equal(np.asarray(columns[column], dtype=float),
                                              [float(r[column]) for r in rows])


def test_the_realized_gain_of_lossless_patches_is_the_directivity_less_what_s_reflects(tmp_path):
    """Lossless patches (tan delta 0, perfect conductors): the realized gain over the
    directivity is the share of the incident power the ports keep, 1 - |S a|^2 / |a|^2,
    formed here from the Touchstone file's S (a second path to the study's port voltages).
    To 1e-5: the study's single-precision solve."""
    (tmp_path / "s.toml").write_text(STUDY.format(rows=3, columns=3).replace("tan_delta = 0.001\n", "")
                                     .replace("conductivity = 5.8e7\n", ""))
    done = run_tool("arraystudy", "--quiet", "s.toml", cwd=tmp_path)
    assert done.returncode == 0, done.stderr
    network = skrf.Network(str(tmp_path / "out" / "network.s9p"))
    n = np.arange(9)
    x, y = (n % 3) * 15e-3, (n // 3) * 16e-3
    k0 = 2 * np.pi * 10e9 / 299792458.0
    rows = table(tmp_path / "out" / "band_gain.csv")
    assert len(rows) == 11 * 3
    for r in rows:
        theta, phi = np.radians(float(r["theta_deg"])), np.radians(float(r["phi_deg"]))
        a = np.exp(-1j * k0 * np.sin(theta) * (x * np.cos(phi) + y * np.sin(phi)))
        k = int(np.argmin(np.abs(network.f - float(r["frequency_ghz"]) * 1e9)))
        kept = 1 - np.sum(np.abs(network.s[k] @ a) ** 2) / np.sum(np.abs(a) ** 2)
        ratio = 10 ** ((float(r["realized_gain_dbi"]) - float(r["directivity_dbi"])) / 10)
        assert ratio == pytest.approx(kept, abs=1e-5)
