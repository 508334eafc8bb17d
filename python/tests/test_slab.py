"""The grounded slab from Python: surface waves that solve the slab's dispersion equations
(written out here with NumPy), the TE1 cut-off in closed form, the thin-slab surface-wave
share of a small element, and the infinite array's scan blindness where the lattice's
Floquet mode meets the surface wave."""

import math

import numpy as np
import pytest

import patcharray as pa
from patcharray import _engine

F = 10.0  # GHz
LAMBDA = float(np.float32(0.299792498)) / F  # light speed as the engine holds it (single precision)
K0 = 2 * math.pi / LAMBDA


def dispersion_residual(eps, h, wave):
    beta = wave["beta"]
    kc = np.sqrt(eps * K0 ** 2 - beta ** 2)
    alpha = np.sqrt(beta ** 2 - K0 ** 2)
    if wave["kind"] == "TM":
        return abs(eps * alpha - kc * np.tan(kc * h)) / K0
    return abs(alpha + kc / np.tan(kc * h)) / K0


@pytest.mark.parametrize("eps,h_wl,names", [(2.55, 0.06, ["TM0"]), (2.55, 0.25, ["TM0", "TE1"]),
                                            (10.2, 0.2, ["TM0", "TM1", "TE1"]), (12.8, 0.02, ["TM0"])])
def test_surface_waves_solve_the_dispersion_equations(eps, h_wl, names):
    waves = _engine.slab_surface_waves(eps, h_wl * LAMBDA, 0.0, F)
    assert [w["name"] for w in waves] == names
    for w in waves:
        assert dispersion_residual(eps, h_wl * LAMBDA, w) < 1e-9  # double-precision roots
        assert 1.0 < w["beta_over_k0"].real < math.sqrt(eps)


def test_te1_appears_at_its_cut_off():
    for eps in (2.2, 2.55, 10.2):
        hc = _engine.slab_cutoff_thickness("TE", 1, eps, F)
        assert hc == pytest.approx(LAMBDA / (4 * math.sqrt(eps - 1)), rel=1e-12)
        below = [w["name"] for w in _engine.slab_surface_waves(eps, hc * 0.999, 0.0, F)]
        above = [w["name"] for w in _engine.slab_surface_waves(eps, hc * 1.001, 0.0, F)]
        assert "TE1" not in below and "TE1" in above
    with pytest.raises(ValueError):
        _engine.slab_surface_waves(0.5, 0.001, 0.0, F)
    with pytest.raises(ValueError):
        _engine.slab_cutoff_thickness("TX", 1, 2.2, F)


def test_small_element_loses_the_thin_slab_share_to_the_surface_wave():
    # A 0.1 mm square (1/300 wavelength) is a magnetic dipole: share (3 pi / 4) k0 h (1 - 1/eps_r)
    # to first order in k0 h (here 0.0063: 1 % allowed for the next order, 1.5 k0 h eps_r).
    for eps in (2.2, 10.2):
        h = 0.001 * LAMBDA
        r = _engine.lone_element_on_slab("edge_pair", 0.01, 0.01, 0.0, 1, 0.0, 0.01, F, 1.0, eps, h)
        share = r["surface_wave"][0] / r["space_wave"]
        closed = 0.75 * math.pi * K0 * h * (1 - 1 / eps)
        assert share == pytest.approx(closed, rel=1.5 * K0 * h * eps + 4e-3)
        # The space wave of so thin a slab is the free-space element's to first order in k0 h eps_r
        # (measured 0.4 % at eps_r 10.2).
        assert r["space_wave"] == pytest.approx(r["free_space"], rel=K0 * h * eps)


@pytest.mark.parametrize("eps,h_wl,length_cm,dx", [(2.55, 0.06, 0.9, 0.6), (12.8, 0.02, 0.45, 0.6)])
def test_infinite_array_is_blind_where_the_floquet_mode_meets_the_surface_wave(eps, h_wl, length_cm, dx):
    beta = _engine.slab_surface_waves(eps, h_wl * LAMBDA, 0.0, F)[0]["beta_over_k0"].real
    theta_b = math.degrees(math.asin(1 / dx - beta))
    theta = np.arange(theta_b - 3.0, theta_b + 3.0, 0.02, dtype=np.float32)
    r = _engine.infinite_array_slab("edge_pair", length_cm, length_cm, 0.0, 4, 0.0, 0.01, F, 1.0, dx * LAMBDA, 0.5 * LAMBDA,
                                    0.0, eps, h_wl * LAMBDA, 0.0, theta, np.zeros_like(theta))
    g = np.abs(r["gamma"])
    assert abs(theta[np.argmax(g)] - theta_b) < 0.5
    assert g.max() > 0.999
    assert np.all(g <= 1.0 + 1e-6)  # lossless slab: passive
    assert r["blindness_distance"][np.argmax(g)] < 1e-3
    # The circles of the u-v map: the surface wave's beside the grating lobes'.
    assert any(abs(c[5] - beta) < 1e-12 for c in r["surface_wave_circles"])
    assert len(r["grating_lobe_circles"]) > 0


def test_small_array_on_the_slab_is_passive_and_its_lone_elements_match():
    # A 3 x 3 array at half a wavelength on the PTFE board: both conductance matrices are
    # Gram matrices of the elements' spectra (no negative eigenvalue beyond the quadratures'
    # 1e-9), their diagonal the lone element's power, and the surface waves' share of a
    # broadside excitation lies below the lone element's (the array factor of a half-wave
    # lattice cancels much of TM0 along the plane).
    xs = [0.5 * LAMBDA * (i % 3) for i in range(9)]
    ys = [0.5 * LAMBDA * (i // 3) for i in range(9)]
    g = _engine.slab_conductance("edge_pair", 0.9, 0.9, 0.0, 4, 0.0, 0.01, F, 1.0, xs, ys, 2.55, 0.06 * LAMBDA)
    lone = _engine.lone_element_on_slab("edge_pair", 0.9, 0.9, 0.0, 4, 0.0, 0.01, F, 1.0, 2.55, 0.06 * LAMBDA)
    for m in (g["space_wave"], g["surface_wave"]):
        np.testing.assert_allclose(m, m.T, rtol=0, atol=0)
        assert np.linalg.eigvalsh(m).min() > -1e-9 * np.abs(m).max()
    np.testing.assert_allclose(np.diag(g["space_wave"]), lone["space_wave"], rtol=1e-12)
    np.testing.assert_allclose(np.diag(g["surface_wave"]), lone["total"] - lone["space_wave"], rtol=1e-12)
    x = np.ones(9)
    share = x @ g["surface_wave"] @ x / (x @ (g["space_wave"] + g["surface_wave"]) @ x)
    assert 0.0 < share < lone["surface_wave_share"]


def _slab_study(substrate, n=7, dx=0.6, theta=(30, 50, 1)):
    study = {"array": {"rows": n, "columns": n, "dx": dx, "dy": 0.5, "frequency_ghz": F},
             "element": {"model": "veskan", "length": 0.3 * LAMBDA * 100, "unit": "cm", "points_per_edge": 4},
             "scan": {"theta": list(theta), "phi": [0, 0, 1]},
             "analyses": {"active_reflection": {"summary": True}}}
    if substrate is not None:
        study["substrate"] = substrate
    return pa.run_study(study)


def test_a_study_on_a_substrate_through_python():
    """The study's [substrate] from a Python dict: a slab of air is the bare ground plane's
    study bit for bit; the PTFE board changes every element's Gamma, the run's notes name
    the slab and its TM0 (beta/k0 = 1.0279, the dispersion equation's root), and a
    lossy slab is refused naming the key."""
    bare = _slab_study(None)
    air = _slab_study({"permittivity": 1.0, "thickness": 1.0, "unit": "mm"})
    np.testing.assert_array_equal(bare["active_reflection"]["summary"],
                                  air["active_reflection"]["summary"])
    ptfe = _slab_study({"permittivity": 2.55, "thickness": 0.06, "unit": "lambda"})
    assert not np.allclose(ptfe["active_reflection"]["summary"],
                           bare["active_reflection"]["summary"], atol=1e-2)
    notes = [n for n in ptfe["notes"] if n.startswith("substrate: eps_r 2.55")]
    assert len(notes) == 1
    beta = float(notes[0].split("TM0 beta/k0 = ")[1].split(";")[0])
    assert beta == pytest.approx(1.02790, abs=1e-5)
    with pytest.raises(Exception, match=r"\[substrate\] loss_tangent"):
        _slab_study({"permittivity": 2.55, "thickness": 0.06, "unit": "lambda", "loss_tangent": 0.002})
