"""The array analyses from Python: active reflection, embedded patterns, beam figures and
the Monte-Carlo study, checked against hand calculation with NumPy, array theory and the
numbers arrayscan writes for the same array."""

import csv

import numpy as np
import pytest

import patcharray as pa
from conftest import BUILD, run_tool

PATCH = pa.Element(length=0.9, pol=0, points_per_edge=3, ratio_db=1.0, unit="cm")
# The same element as arrayscan options: units 3 is cm.
PATCH_ARGS = ["--model", "veskan", "--units", "3", "--length", "0.9", "--points", "3", "--ratio-db", "1",
              "--fnorm", "1"]


def hand_gamma(ymut: np.ndarray, b: np.ndarray, reference=None) -> np.ndarray:
    """Gamma of each element from the matrix: x = Y^-1 b, Yact = (Y x)_n / x_n less the
    matched source's half of the diagonal, Gamma = (Yref - Yact)/(Yref + Yact)."""
    y = ymut.astype(np.complex128)
    x = np.linalg.solve(y, b.astype(np.complex128))
    half = np.diag(y) / 2
    y_act = (y @ x) / x - half
    y_ref = half if reference is None else reference
    return (y_ref - y_act) / (y_ref + y_act)


def read_csv(path):
    """The rows of a CSV table, its '#' lines (what the table holds) left out."""
    with open(path, newline="") as f:
        return list(csv.DictReader(line for line in f if not line.startswith("#")))


@pytest.fixture(scope="module")
def pair():
    """Two of veskan's patches 0.6 wavelength apart along x: strongly coupled."""
    return pa.CouplingStudy.fill(pa.lattice(1, 2, frequency_ghz=10.0, dx=0.6), PATCH).factorise()


@pytest.fixture(scope="module")
def study():
    """A tapered 3 x 4 lattice of veskan's patches."""
    array = pa.lattice(3, 4, frequency_ghz=10.0, dx=0.55, dy=0.6, taper="cosine:-10")
    return pa.CouplingStudy.fill(array, PATCH).factorise()


# ------------------------------------------------------------------ active reflection
@pytest.mark.parametrize("reference", [None, 1.0 + 0.0j, 0.8 + 0.3j])
def test_two_element_gamma_matches_the_matrix_by_hand(pair, reference):
    theta = np.array([0.0, 15.0, 30.0, 45.0, 60.0, 75.0], dtype=np.float32)
    refl = pair.active_reflection(theta, 0.0, reference=reference)
    assert refl.gamma.shape == (theta.size, 2)
    for s, t in enumerate(theta):
        b = pair.solve(float(t), 0.0).excitation
        expected = hand_gamma(pair.ymut, b, reference)
        np.testing.assert_allclose(refl.gamma[s], expected, atol=2e-5)
    # The coupling is felt: Gamma changes with scan and is not zero.
    assert refl.abs_gamma.max() > 0.05
    g = np.abs(refl.gamma)
    np.testing.assert_allclose(refl.vswr, (1 + g) / (1 - g), rtol=1e-5)


def test_summary_agrees_with_every_element_gamma(study):
    theta = np.array([0, 10, 20, 30, 40, 50, 60], dtype=np.float32)
    phi = np.array([0, 45, 90, 135, 180, 30, 60], dtype=np.float32)
    full = np.abs(study.active_reflection(theta, phi).gamma)
    summary = study.active_reflection_summary(theta, phi)
    # The centre element is the one nearest the mean position.
    x, y = np.asarray(study.array.x), np.asarray(study.array.y)
    centre = int(np.argmin((x - x.mean()) ** 2 + (y - y.mean()) ** 2)) + 1
    assert summary.centre_element == centre
    np.testing.assert_allclose(summary.worst, full.max(axis=1), atol=2e-5)
    # The element named worst has the largest |Gamma| (elements the array's symmetry makes
    # equal may differ in the last bits, so either may be named).
    named = full[np.arange(theta.size), summary.worst_element - 1]
    np.testing.assert_allclose(named, full.max(axis=1), atol=2e-5)
    np.testing.assert_allclose(summary.centre, full[:, centre - 1], atol=2e-5)
    np.testing.assert_allclose(summary.average, full.mean(axis=1), atol=2e-5)


def test_an_element_alone_is_matched():
    alone = pa.CouplingStudy.fill(pa.ArrayDefinition(10.0, [0.0], [0.0], [0.0], [1.0]), PATCH).factorise()
    refl = alone.active_reflection([0, 30, 60], 0)
    np.testing.assert_allclose(np.abs(refl.gamma), 0, atol=1e-6)
    np.testing.assert_allclose(refl.vswr, 1, atol=1e-5)


# ------------------------------------------------------------------ embedded patterns
def test_embedded_patterns_radiate_the_solved_unit_source_currents(study):
    theta = np.arange(-80, 81, 10, dtype=np.float32)
    elements = [1, 6, 12]
    p = study.embedded_patterns(elements, phi=0, theta=(-80, 80, 10), output="power")
    np.testing.assert_allclose(p.angle, theta)
    y = study.ymut.astype(np.complex128)
    n = study.n
    th, ph = np.abs(theta), np.where(theta < 0, 180.0, 0.0)
    power = np.empty((n, theta.size))
    for m in range(n):
        x = np.linalg.solve(y, np.eye(n)[m]).astype(np.complex64)
        db, _ = study.pattern(x, th, ph, "power")
        power[m] = 10 ** (db / 10)
    for k, m in enumerate(elements):
        np.testing.assert_allclose(p.element_db[k], 10 * np.log10(power[m - 1]), atol=0.01)
    np.testing.assert_allclose(p.average_db, 10 * np.log10(power.mean(axis=0)), atol=0.01)
    alone = np.zeros(n, dtype=np.complex64)
    alone[0] = 1 / y[0, 0]
    db, _ = study.pattern(alone, th, ph, "power")
    np.testing.assert_allclose(p.isolated_db, db, atol=0.01)


# ------------------------------------------------------------------ beam figures
@pytest.fixture(scope="module")
def uniform_10x10():
    return pa.CouplingStudy.fill(pa.lattice(10, 10, frequency_ghz=10.0, dx=0.5, dy=0.5),
                                 pa.Element(length=0.9, points_per_edge=1, unit="cm"))


@pytest.mark.parametrize("theta", [0.0, 30.0])
def test_directivity_of_a_uniform_aperture_is_4_pi_a_over_lambda_squared(uniform_10x10, theta):
    # 100 cosine elements on a half-wavelength grid fill A = 25 square wavelengths; the
    # projected aperture scanned to theta is A cos theta.
    x = uniform_10x10.solve(theta, 0.0, coupled=False).currents
    f = uniform_10x10.beam_figures(x, theta, 0.0, element="cosine", sidelobe_map=False)
    expected = 10 * np.log10(4 * np.pi * 25 * np.cos(np.radians(theta)))
    assert f.directivity_db == pytest.approx(expected, abs=0.15)
    assert f.directivity == pytest.approx(10 ** (f.directivity_db / 10), rel=1e-9)
    assert f.directivity_efficiency_db == pytest.approx(f.directivity_db)  # efficiency 1
    # Uniform line of 10 at half a wavelength: first sidelobe -13 dB at 1.43 lambda / L in
    # sine space towards broadside, raised there by the element's power cos theta;
    # beamwidth about 0.886 lambda / (L cos theta) radians.
    sidelobe_sine = np.sin(np.radians(theta)) - 1.43 / 5
    element_gain = 10 * np.log10(np.sqrt(1 - sidelobe_sine ** 2) / np.cos(np.radians(theta)))
    assert f.plane_sidelobe_db[0] == pytest.approx(-12.97 + element_gain, abs=0.1)
    assert f.beamwidth_deg[0] == pytest.approx(np.degrees(0.886 / (5 * np.cos(np.radians(theta)))), rel=0.05)
    assert len(f.grating_lobes) == 0


@pytest.mark.parametrize("spacing", [1.25, 0.7])
def test_grating_lobes_stand_where_array_theory_puts_them(spacing):
    line = pa.CouplingStudy.fill(pa.lattice(1, 6, frequency_ghz=10.0, dx=spacing, dy=spacing),
                                 pa.Element(length=0.9, points_per_edge=1, unit="cm"))
    f = line.beam_figures(line.solve(0, 0, coupled=False).currents, 0, 0, element="isotropic", sidelobe_map=False)
    # At broadside the lobes stand at sin theta = lambda / d on both sides along x, when
    # that is visible; scanning along x, the first enters at sin theta = lambda / d - 1.
    if spacing > 1:
        lobes = sorted((round(float(p) % 360), float(t)) for t, p in f.grating_lobes)
        assert [p for p, _ in lobes] == [0, 180]
        for _, t in lobes:
            assert t == pytest.approx(np.degrees(np.arcsin(1 / spacing)), abs=0.05)
    else:
        assert len(f.grating_lobes) == 0
    assert f.grating_onset_deg == pytest.approx(np.degrees(np.arcsin(max(1 / spacing - 1, 0))), abs=0.05)


# ------------------------------------------------------------------ errors
def test_monte_carlo_without_errors_gives_the_error_free_figures(study):
    mc = study.monte_carlo(20, 0, trials=3, efficiency="tapered", sidelobe_map=False)
    scan = study.solve(20, 0, efficiency="tapered")
    f = study.beam_figures(scan, 20, 0, sidelobe_map=False)
    # The realized gain two ways: the trials' balance from the sources' side, the beam
    # figures' from the matrix times the currents (single-precision currents: 1e-4 dB).
    assert mc.nominal.realized_gain_db == pytest.approx(f.realized_gain_db, abs=1e-4)
    assert mc.nominal.realized_gain_db <= mc.nominal.directivity_db
    assert mc.nominal.directivity_db == pytest.approx(f.directivity_db, abs=1e-9)
    assert mc.nominal.efficiency == pytest.approx(scan.efficiency, rel=1e-6)
    for values, nominal in [(mc.realized_gain_db, mc.nominal.realized_gain_db),
                            (mc.sidelobe_db, mc.nominal.sidelobe_db),
                            (mc.directivity_db, mc.nominal.directivity_db), (mc.efficiency, mc.nominal.efficiency)]:
        np.testing.assert_allclose(values, nominal, rtol=1e-12)
    np.testing.assert_allclose(mc.realized_gain_change_db, 0, atol=1e-12)


def test_every_analysis_runs_uncoupled(study):
    # Without coupling each element sees only its matched source: no reflection, every
    # embedded pattern the isolated one, and the whole available power accepted, so the
    # realized gain is the directivity.
    assert np.abs(study.active_reflection([0, 30], 0, coupled=False).gamma).max() == 0
    assert study.active_reflection_summary([0, 30], 0, coupled=False).worst.max() == 0
    p = study.embedded_patterns([1, 6], phi=0, theta=(-60, 60, 30), output="power", coupled=False)
    np.testing.assert_allclose(p.element_db, np.vstack([p.isolated_db, p.isolated_db]), atol=1e-4)
    scan = study.solve(20, 0, coupled=False)
    f = study.beam_figures(scan, 20, 0, sidelobe_map=False, coupled=False)
    assert f.realized_gain_db == pytest.approx(f.directivity_db, abs=1e-6)
    mc = study.monte_carlo(20, 0, trials=2, phase_sd_deg=5, sidelobe_map=False, coupled=False)
    np.testing.assert_allclose(mc.realized_gain_db, mc.directivity_db, atol=1e-6)
    np.testing.assert_allclose(mc.efficiency, 1.0)


def test_relative_amplitude_spread_is_the_spread_of_the_amplitude_ratio(study):
    # Sampled over 2000 trials of the 12 elements: the amplitude ratios' standard deviation
    # is the relative spread asked for (24000 draws: within 3%), and the dB form it stands
    # for gives the same draws.
    c = np.asarray(study.array.coefficients, dtype=np.complex64)
    ratios = np.concatenate([np.abs(study.perturbed_coefficients(k, amplitude_sd_relative=0.25, seed=4) / c)
                             for k in range(2000)])
    assert ratios.std(ddof=1) == pytest.approx(0.25, rel=0.03)
    db = pa.study._engine.amplitude_sd_db_of_relative(0.25)
    np.testing.assert_array_equal(study.perturbed_coefficients(3, amplitude_sd_relative=0.25, seed=4),
                                  study.perturbed_coefficients(3, amplitude_sd_db=db, seed=4))
    with pytest.raises(ValueError, match="one way"):
        study.monte_carlo(0, 0, trials=1, amplitude_sd_db=1.0, amplitude_sd_relative=0.1)


def test_touching_patches_are_warned_of():
    # 0.3 wavelength apart at 10 GHz is 0.899 cm: 0.9 cm patches touch, and their coupling
    # means nothing; the programs warn of it, and so does the package.
    with pytest.warns(RuntimeWarning, match="touch or overlap"):
        pa.CouplingStudy.fill(pa.lattice(1, 2, frequency_ghz=10.0, dx=0.3), pa.Element(length=0.9, unit="cm"))


def test_patches_sharing_an_edge_are_refused():
    # Exactly 0.9 cm apart the two patches share an edge, whose sample points coincide: the
    # coupling between them is not finite, and the array is refused, naming the cause.
    with pytest.raises(ValueError, match="not finite: the array is refused.*touch or overlap"):
        pa.CouplingStudy.fill(pa.lattice(1, 2, frequency_ghz=10.0, dx=0.9, unit="cm"),
                              pa.Element(length=0.9, unit="cm"))


def test_the_defaults_are_the_study_layers():
    assert pa.Element(length=1.0, unit="cm").points_per_edge == pa.study.DEFAULTS["points_per_edge"] == 10
    assert pa.study.DEFAULTS["efficiency"] == "tapered"
    assert pa.study.DEFAULTS["element_pattern"] == "model"


def test_perturbed_coefficients_follow_the_error_model(study):
    c = np.asarray(study.array.coefficients, dtype=np.complex64)
    np.testing.assert_array_equal(study.perturbed_coefficients(0), c)
    failed = study.perturbed_coefficients(0, failed=[2, 7])
    assert failed[1] == 0 and failed[6] == 0
    np.testing.assert_array_equal(np.delete(failed, [1, 6]), np.delete(c, [1, 6]))
    share = study.perturbed_coefficients(3, failed_share=0.25)
    assert np.count_nonzero(share == 0) == 3  # round(0.25 * 12)
    # Over many trials the errors have the standard deviations asked for.
    ratios = np.concatenate([study.perturbed_coefficients(k, amplitude_sd_db=0.5, phase_sd_deg=5.0) / c
                             for k in range(300)])
    assert np.std(20 * np.log10(np.abs(ratios))) == pytest.approx(0.5, rel=0.1)
    assert np.std(np.degrees(np.angle(ratios))) == pytest.approx(5.0, rel=0.1)
    again = study.perturbed_coefficients(5, amplitude_sd_db=0.5, phase_sd_deg=5.0, seed=9)
    np.testing.assert_array_equal(again, study.perturbed_coefficients(5, amplitude_sd_db=0.5, phase_sd_deg=5.0, seed=9))


def test_refusals(study):
    with pytest.raises(ValueError, match="Element numbers are 1 to 12"):
        study.embedded_patterns([13])
    with pytest.raises(ValueError, match="Element numbers are 1 to 12"):
        study.monte_carlo(0, 0, trials=1, failed=[0])
    with pytest.raises(ValueError, match="element patterns"):
        study.beam_figures(np.ones(12), 0, 0, element="dipole")
    with pytest.raises(ValueError, match="^phase_bits 17: must be 0 to 16$"):
        study.active_reflection([0], [0], phase_bits=17)


# ------------------------------------------------------------------ the same numbers as arrayscan
@pytest.fixture(scope="module")
def array_file(study, tmp_path_factory):
    path = tmp_path_factory.mktemp("arrayscan") / "array.znt"
    study.array.write(path)
    return path


def arrayscan(array_file, *args):
    out = array_file.parent / "out.csv"
    r = run_tool("arrayscan", args[0], "--array", array_file, *PATCH_ARGS, *args[1:], "--csv", out)
    assert r.returncode == 0, r.stderr
    return read_csv(out)


def test_reflection_cut_matches_arrayscan(study, array_file):
    rows = arrayscan(array_file, "reflection", "--cut", "30", "--theta", "0,70,10")
    refl = study.active_reflection(np.arange(0, 71, 10), 30.0)
    assert len(rows) == refl.gamma.size
    for r in rows:
        s, m = int(float(r["scan_theta_deg"]) / 10), int(r["element"])
        assert complex(float(r["re_gamma"]), float(r["im_gamma"])) == pytest.approx(refl.gamma[s, m - 1], abs=2e-6)
        assert float(r["vswr"]) == pytest.approx(refl.vswr[s, m - 1], rel=2e-4)


def test_embedded_patterns_match_arrayscan(study, array_file):
    rows = arrayscan(array_file, "embedded", "--phi", "90", "--theta", "-60,60,20", "--elements", "1,6")
    p = study.embedded_patterns([1, 6], phi=90, theta=(-60, 60, 20), output="power")
    np.testing.assert_allclose([float(r["theta_deg"]) for r in rows], p.angle)
    for key, values in [("isolated_db", p.isolated_db), ("average_db", p.average_db),
                        ("element_1_db", p.element_db[0]), ("element_6_db", p.element_db[1]),
                        ("isolated_dbi", p.isolated_dbi), ("average_realized_dbi", p.average_realized_dbi),
                        ("element_6_dbi", p.element_dbi[1]), ("element_1_realized_dbi", p.element_realized_dbi[0])]:
        np.testing.assert_allclose([float(r[key]) for r in rows], values, atol=1.5e-3)


def test_figures_and_trials_match_arrayscan(study, array_file):
    rows = arrayscan(array_file, "figures", "--scan", "25,45")
    f = study.beam_figures(study.solve(25, 45, efficiency="tapered"), 25, 45)
    r = rows[0]
    assert float(r["directivity_dbi"]) == pytest.approx(f.directivity_db, abs=1e-4)
    assert float(r["directivity_times_efficiency_dbi"]) == pytest.approx(f.directivity_efficiency_db, abs=1e-4)
    assert float(r["realized_gain_dbi"]) == pytest.approx(f.realized_gain_db, abs=1e-4)
    assert float(r["peak_sidelobe_db"]) == pytest.approx(f.sidelobe_db, abs=1e-3)
    assert float(r["beamwidth_scan_plane_deg"]) == pytest.approx(f.beamwidth_deg[0], abs=1e-4)
    rows = arrayscan(array_file, "montecarlo", "--scan", "10,0", "--trials", "4", "--seed", "3",
                     "--fail", "5", "--amplitude-sd", "0.7", "--phase-sd", "6")
    mc = study.monte_carlo(10, 0, trials=4, failed=[5], amplitude_sd_db=0.7, phase_sd_deg=6, seed=3)
    np.testing.assert_allclose([float(r["realized_gain_dbi"]) for r in rows], mc.realized_gain_db, atol=1e-4)
    np.testing.assert_allclose([float(r["peak_sidelobe_db"]) for r in rows], mc.sidelobe_db, atol=1e-4)
    np.testing.assert_allclose([float(r["coupled_efficiency"]) for r in rows], mc.efficiency, atol=1e-6)


# ------------------------------------------------------------------ the same defaults and "none"
def test_embedded_patterns_default_to_the_power_as_arrayscan_and_arraystudy(study, array_file):
    """Without an output the three front ends give the same embedded patterns: the power
    (code 9), the study layer's default."""
    assert pa.study.DEFAULTS["embedded_output"] == pa.OUTPUTS["power"] == 9
    p = study.embedded_patterns([1, 6], phi=90, theta=(-60, 60, 20))
    assert p.output == 9
    rows = arrayscan(array_file, "embedded", "--phi", "90", "--theta", "-60,60,20", "--elements", "1,6")
    np.testing.assert_allclose([float(r["element_6_db"]) for r in rows], p.element_db[1], atol=1.5e-3)
    out = pa.run_study({"array": {"file": str(array_file)},
                        "element": {"model": "veskan", "length": 0.9, "unit": "cm", "points_per_edge": 3,
                                    "ratio_db": 1.0},
                        "scan": {"directions": [[0, 0]]},
                        "analyses": {"embedded_patterns": {"elements": [1, 6], "phi": 90, "theta": [-60, 60, 20]}},
                        "output": {"folder": str(array_file.parent / "unused")}})
    np.testing.assert_allclose(out["embedded_patterns"]["element_db"][1], p.element_db[1], atol=1e-4)
    # Another output is another pattern: the default is not E theta.
    assert not np.allclose(study.embedded_patterns([1, 6], phi=90, theta=(-60, 60, 20), output=1).element_db,
                           p.element_db, atol=1e-2)


@pytest.mark.parametrize("columns, has_sidelobe", [(1, False), (2, True)])
def test_a_beam_without_sidelobes_has_no_sidelobe_direction(tmp_path, columns, has_sidelobe):
    """A lone element has no sidelobe: level -inf and no direction (None), as arrayscan
    says none and arraystudy's CSV leaves the direction empty; two elements 0.6 wavelength
    apart have one, whose direction both front ends give."""
    line = pa.CouplingStudy.fill(pa.lattice(1, columns, frequency_ghz=10.0, dx=0.6), PATCH).factorise()
    f = line.beam_figures(line.solve(0, 0), 0, 0)
    path = tmp_path / "line.znt"
    line.array.write(path)
    row = arrayscan(path, "figures", "--scan", "0,0")[0]
    if has_sidelobe:
        assert np.isfinite(f.sidelobe_db)
        assert f.sidelobe_direction == pytest.approx((float(row["sidelobe_theta_deg"]),
                                                      float(row["sidelobe_phi_deg"])), abs=1e-3)
    else:
        assert f.sidelobe_db == -np.inf and f.sidelobe_direction is None
        assert row["sidelobe_theta_deg"] == "" and row["sidelobe_phi_deg"] == ""


# ------------------------------------------------------------------ realized gain against a reference
def test_realized_gain_takes_the_reference_of_the_active_reflection(study):
    """The accepted share behind the realized gain is measured against the reference the
    active reflection takes: each element's isolated self admittance by default (YMUT
    has 2 on its diagonal, so the reference 1 gives the same bits), another one by
    1 - sum |Gamma_n|^2 |a_n|^2 / sum |a_n|^2, with Gamma_n from the matrix by hand and the
    incident wave a_n = x_n (Yref + Yact_n) / (2 sqrt(Yref))."""
    scan = study.solve(20, 30)
    assert np.all(np.diag(study.ymut) == 2)
    default = study.beam_figures(scan, 20, 30, sidelobe_map=False)
    explicit = study.beam_figures(scan, 20, 30, sidelobe_map=False, reference=1.0)
    assert (explicit.accepted_share, explicit.realized_gain_db) == (default.accepted_share, default.realized_gain_db)

    y_ref = 1.3
    other = study.beam_figures(scan, 20, 30, sidelobe_map=False, reference=y_ref)
    y = study.ymut.astype(np.complex128)
    x = scan.currents.astype(np.complex128)
    y_act = (y @ x) / x - np.diag(y) / 2
    gamma = (y_ref - y_act) / (y_ref + y_act)
    a2 = np.abs(x * (y_ref + y_act)) ** 2 / (4 * y_ref)
    share = 1 - np.sum(np.abs(gamma) ** 2 * a2) / np.sum(a2)
    # Single-precision currents and matrix: the share to about 1e-6.
    assert other.accepted_share == pytest.approx(share, abs=1e-5)
    assert abs(other.accepted_share - default.accepted_share) > 1e-3  # the reference matters
    assert other.realized_gain_db == pytest.approx(other.directivity_db + 10 * np.log10(share), abs=1e-4)
    # The Gamma of the active reflection against the same reference is this Gamma.
    np.testing.assert_allclose(study.active_reflection(20, 30, reference=y_ref).gamma[0], gamma, atol=2e-5)
