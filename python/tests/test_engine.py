"""The engine through Python against array theory and second paths: the free excitation,
the uniform efficiency, many directions against one, the active admittance against its
definition, the far field of a broadside array, the polarisation outputs against each
other; and the Python side: refusals, progress, the interpreter lock, printing."""

import threading
import time

import numpy as np
import pytest

import patcharray as pa


def test_uncoupled_currents_are_the_steered_coefficients(small_study):
    # Without phase shifters: x_i = c_i exp(-j (x_i u + y_i v + z_i w) FNORM), normalised.
    a = small_study.array
    theta, phi = np.radians(25.0), np.radians(70.0)
    u, v, w = np.sin(theta) * np.cos(phi), np.sin(theta) * np.sin(phi), np.cos(theta)
    x = a.coefficients * np.exp(-1j * (a.x * u + a.y * v + a.z * w) * small_study.normalised_frequency)
    x = x / np.sqrt(np.sum(np.abs(x) ** 2))
    scan = small_study.solve(25, 70, phase_bits=0, coupled=False)
    assert np.allclose(scan.currents, x, atol=2e-6)


def test_coupled_currents_solve_the_matrix(small_study):
    scan = small_study.solve(10, 0, phase_bits=3, coupled=True)
    # Y x is proportional to the excitation (the currents are normalised).
    y = small_study.ymut.astype(np.complex128)
    b = y @ scan.currents.astype(np.complex128)
    scale = b[0] / scan.excitation[0]
    assert np.allclose(b, scale * scan.excitation, atol=1e-5 * np.abs(scale))


def test_uniform_efficiency_is_n_over_n_plus_the_mutual_conductances(small_study):
    y = small_study.ymut.astype(np.complex128)
    mutual = np.sum(y.real) - np.trace(y.real)
    n = small_study.n
    scan = small_study.solve(0, 0, efficiency="uniform")
    assert scan.efficiency == pytest.approx(n / (n + mutual), rel=1e-5)
    assert small_study.solve(0, 0, efficiency="none").efficiency == 1.0


def test_many_directions_give_the_bits_of_one(small_study):
    theta = np.arange(-60, 61, 7.5)
    sweep = small_study.solve_many(theta, 30.0, phase_bits=4, efficiency="tapered")
    for d, t in enumerate(theta):
        one = small_study.solve(float(t), 30.0, phase_bits=4, efficiency="tapered")
        assert np.array_equal(sweep.currents[d].view(np.uint64), one.currents.view(np.uint64))
        assert np.float32(sweep.efficiency[d]) == np.float32(one.efficiency)


def test_active_admittance_by_its_definition(small_study):
    scan = small_study.solve(20, 0)
    y = small_study.ymut.astype(np.complex128)
    x = scan.currents.astype(np.complex128)
    for m in (1, 6, small_study.n):
        expected = y[m - 1, m - 1] / 2 + sum(y[j, m - 1] * x[j] / x[m - 1] for j in range(small_study.n) if j != m - 1)
        assert small_study.active_admittance(scan, m) == pytest.approx(expected, rel=1e-5)
    sweep = small_study.admittance_sweep(6, phi=0, theta=(0, 40, 20))
    assert np.array_equal(sweep.theta, [0, 20, 40])
    assert sweep.admittance[1] == pytest.approx(small_study.active_admittance(small_study.solve(20, 0), 6), rel=1e-6)


def test_broadside_beam_peaks_at_zenith_and_cuts_agree_with_directions(small_study):
    scan = small_study.solve(0, 0, coupled=False)
    cut = small_study.cut(scan, "great_circle", fixed=0, angles=(-90, 90, 1), output="power")
    assert cut.angle[np.argmax(cut.db)] == 0.0
    db, degrees = small_study.pattern(scan, cut.angle, 0.0, output="power")
    assert np.array_equal(db, cut.db) and np.array_equal(degrees, cut.degrees)


def test_the_nine_outputs_fit_together(small_study):
    scan = small_study.solve(15, 30, phase_bits=2)
    theta, phi = np.array([0.0, 10.0, 35.0, 60.0]), np.array([0.0, 45.0, 90.0, 200.0])
    out = {k: 10 ** (db / 20) for k, (db, _) in small_study.polarisations(scan, theta, phi).items()}
    # |E|^2 = |E theta|^2 + |E phi|^2 = |R|^2 + |L|^2 = |E +45|^2 + |E -45|^2 = major^2 + minor^2.
    total = out["power"] ** 2
    for a, b in [("etheta", "ephi"), ("rhc", "lhc"), ("plus45", "minus45"), ("max_linear", "min_linear")]:
        assert np.allclose(out[a] ** 2 + out[b] ** 2, total, rtol=1e-4)
    eth, eph = small_study.field(scan, 35.0, 90.0)
    assert 20 * np.log10(abs(eth)) == pytest.approx(small_study.pattern(scan, 35.0, 90.0, "etheta")[0], abs=1e-4)


def test_uv_survey_is_blank_outside_the_unit_circle(small_study):
    survey = small_study.survey(small_study.solve(0, 0), "uv", (-1, 1, 0.5), (-1, 1, 0.5), output="power")
    assert survey.db.shape == (5, 5)
    u, v = np.meshgrid(survey.inner, survey.outer)
    assert np.all(survey.db[u ** 2 + v ** 2 > 1] == -240.0)
    assert np.all(survey.db[u ** 2 + v ** 2 <= 1] > -240.0)


@pytest.mark.parametrize("call, message", [
    (lambda s: s.solve(0, 0, phase_bits=17), "^phase_bits 17: must be 0 to 16$"),
    (lambda s: s.admittance_sweep(0, 0, (0, 10, 1)), "Element numbers are 1 to 12"),
    (lambda s: s.cut(s.solve(0, 0), "conical", 0, (0, 3000, 1)),
     r"angles \(0, 3000, 1\) gives 3001 angles; 1 to 2401 are taken"),
    (lambda s: s.admittance_sweep(1, 0, (0, 3000, 1)), r"theta \(0, 3000, 1\) gives 3001 angles; 1 to 2401 are taken"),
    # The programs' cap on points per survey coordinate, and the angles they refuse: each
    # names the argument and the value (issue of surveys that ran out of memory, NaN cuts).
    (lambda s: s.survey(s.solve(0, 0), "conic", (0, 359, 0.001), (0, 90, 1)),
     r"inner \(0, 359, 0.001\) gives 359001 angles; 1 to 2401 are taken"),
    (lambda s: s.survey(s.solve(0, 0), "conic", (0, 90, 1), (0, 90, 0)), r"outer \(0, 90, 0\) gives no values"),
    (lambda s: s.cut(s.solve(0, 0), "conical", float("nan"), (0, 90, 1)), "fixed nan must be a finite angle"),
    (lambda s: s.cut(s.solve(0, 0), "great_circle", 0, (0, float("inf"), 1)),
     r"angles \(0, inf, 1\) must be \(start, stop, step\) of finite numbers"),
    (lambda s: s.embedded_patterns([1], phi=float("nan")), "phi nan must be a finite angle"),
    (lambda s: s.solve(float("nan"), 0), "theta nan must be a finite angle"),
    (lambda s: s.solve(200, 0), r"theta 200 is beyond the hemisphere \(-90 to 90 degrees\)"),
    (lambda s: s.solve(0, float("inf")), "phi inf must be a finite angle"),
    (lambda s: s.solve_many([0, 10, -91], 0), r"theta -91 is beyond the hemisphere .*, at direction \[2\]"),
    (lambda s: s.active_reflection([0, float("nan")], 0), r"theta nan must be a finite angle, at direction \[1\]"),
    (lambda s: s.active_reflection_summary(95, 0), "theta 95 is beyond the hemisphere"),
    (lambda s: s.monte_carlo(200, 0, trials=1), "theta 200 is beyond the hemisphere"),
    (lambda s: s.beam_figures(s.solve(0, 0).currents, 0, float("nan")), "phi nan must be a finite angle"),
    (lambda s: s.beam_figures(s.solve(0, 0).currents, -120, 0), "theta -120 is beyond the hemisphere"),
    (lambda s: s.beam_figures(s.solve(10, 0), 20, 0), "^theta 20: differs from the ScanResult's own 10"),
    (lambda s: s.pattern(s.solve(0, 0), [0, float("nan")], 0), r"theta nan must be a finite angle \(entry 1\)"),
    (lambda s: s.field(s.solve(0, 0), 0, float("inf")), "phi inf must be a finite angle"),
    (lambda s: s.pattern(s.solve(0, 0), 0, 0, output=10), "output 10: must be 1 to 9"),
    (lambda s: s.active_admittance(np.ones(3), 1), "expected 12 element currents"),
    (lambda s: s.monte_carlo(0, 0, trials=1, phase_sd_deg=-5), r"phase_sd_deg -5: must be 0 to 1e\+06"),
    (lambda s: s.monte_carlo(0, 0, trials=1, amplitude_sd_db=-1), r"amplitude_sd_db -1: must be 0 to 1e\+06"),
    (lambda s: s.survey(s.solve(0, 0), "polar", (0, 1, 1), (0, 1, 1)),
     "survey kinds are conic, great_circle, az_over_el, el_over_az, az_and_el or uv"),
])
def test_refused_values_raise_value_error_with_the_message(small_study, call, message):
    with pytest.raises(ValueError, match=message):
        call(small_study)


@pytest.mark.parametrize("npts, fnorm, message", [
    (0, 1.0, "^points_per_edge 0: must be 1 to 5000$"),
    (3, 0.0, r"^normalised_frequency 0: must be 1e-12 to 1e\+12$"),
])
def test_fill_refusals(npts, fnorm, message):
    with pytest.raises(ValueError, match=message):
        pa.CouplingStudy.fill(pa.lattice(2, 2, frequency_ghz=10.0), pa.Element(length=0.9, points_per_edge=npts, unit="cm"),
                              normalised_frequency=fnorm)


# Element parameters that give no finite element current model are named as the Element's
# field with the value given (they used to surface as a value in a scratch file
# 'element.cur'). At 10 GHz (lambda 3 cm): a patch of 1e10 cm is 3.3e9 wavelengths.
@pytest.mark.parametrize("model, make, message", [
    ("edge_pair", lambda: pa.Element(length=1e10, points_per_edge=3, unit="cm"), r"^length 1e\+10: .* not finite at 10 GHz: the patch is 3\.3\d*e\+09 wavelengths long"),
    ("edge_pair", lambda: pa.Element(length=1e30, points_per_edge=3, unit="cm"), r"^length 1e\+30: .* not finite"),
    ("edge_pair", lambda: pa.Element(length=0.9, points_per_edge=3, ratio_db=1e30, unit="cm"), r"^ratio_db 1e\+30: must be -700 to 700 dB"),
    ("rect_patch", lambda: pa.Element(length=0.9, width=1e20, points_per_edge=3, unit="cm"), r"^width 1e\+20: .* wavelengths wide"),
    ("rect_patch", lambda: pa.Element(length=1e20, width=0.9, points_per_edge=3, unit="cm"), r"^length 1e\+20: .* wavelengths long"),
])
def test_element_parameters_without_finite_currents_are_named(model, make, message):
    with pytest.raises(ValueError, match=message):
        pa.CouplingStudy.fill(pa.lattice(2, 2, frequency_ghz=10.0), make(), model=model)


def test_coincident_elements_are_refused():
    a = pa.ArrayDefinition(10.0, [0, 0, 3], [0, 0, 0], [0, 1, 0], [1, 1, 1])
    with pytest.raises(ValueError, match="Elements    1 and    2|Elements 1 and 2"):
        pa.CouplingStudy.fill(a, pa.Element(length=0.9, points_per_edge=3, unit="cm"))


def test_progress_is_reported_and_a_raising_callback_stops_the_call(small_study):
    seen = []
    small_study.solve_many(np.arange(0, 90, 0.5), 0.0, progress=lambda d, t: seen.append((d, t)))
    assert seen[-1] == (180, 180) and len(seen) == 3

    def stop(done, total):
        raise KeyboardInterrupt("stopped")
    with pytest.raises(KeyboardInterrupt):
        small_study.survey(small_study.solve(0, 0), "uv", (-1, 1, 0.001), (-1, 1, 0.1), progress=stop)


def test_surveys_run_without_the_interpreter_lock(small_study):
    # A Python thread keeps counting while a long survey runs in the main thread.
    scan = small_study.solve(0, 0)
    ticks, running = [], threading.Event()

    def count():
        running.set()
        while running.is_set():
            ticks.append(1)
            time.sleep(0.001)
    worker = threading.Thread(target=count)
    worker.start()
    running.wait()
    before = len(ticks)
    small_study.survey(scan, "conic", (0, 359, 0.25), (0, 90, 0.5), threads=1)
    during = len(ticks) - before
    running.clear()
    worker.join()
    assert during > 5


def test_objects_print_readably(small_study):
    scan = small_study.solve(30, 0, phase_bits=4)
    assert repr(small_study).startswith("CouplingStudy(12 elements, edge_pair model")
    assert "theta 30, phi 0 deg, 4 bits, coupled, 12 elements, efficiency" in repr(scan)
    assert "great_circle, phi = 0 deg" in repr(small_study.cut(scan, "great_circle", 0, (-90, 90, 1)))
    assert repr(small_study.array).startswith("ArrayDefinition(12 elements at 10 GHz: 3 x 4 rectangular")


def test_csv_and_npy(tmp_path, small_study):
    scan = small_study.solve(30, 0)
    scan.to_csv(tmp_path / "currents.csv")
    rows = (tmp_path / "currents.csv").read_text().splitlines()
    assert rows[0] == "element,current_re,current_im,amplitude_db,phase_deg,excitation_re,excitation_im"
    table = np.genfromtxt(tmp_path / "currents.csv", delimiter=",", names=True)
    assert np.array_equal(table["current_re"].astype(np.float32), scan.currents.real)
    cut = small_study.cut(scan, "conical", 30, (0, 360, 5))
    cut.to_csv(tmp_path / "cut.csv")
    assert np.array_equal(np.genfromtxt(tmp_path / "cut.csv", delimiter=",", skip_header=1)[:, 1].astype(np.float32),
                          cut.db)
    np.save(tmp_path / "ymut.npy", small_study.ymut)
    assert np.array_equal(np.load(tmp_path / "ymut.npy"), small_study.ymut)
