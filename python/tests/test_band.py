"""The patch in ohms across a band from Python: a lone patch's reflection against the
port impedance varies with frequency as a resonator's; the band's Touchstone file is read
by scikit-rf as one Network with a frequency axis and the port impedance; the active
reflection formed from its S, (S a)_n / a_n, equals the engine's port-voltage solve to
1e-6; the Touchstone 2 upper form holds the same numbers; the coupling from three anchor
fills gives S within 1e-4 of the direct fills."""

import numpy as np
import pytest
import skrf

from patcharray import _engine as engine

EPS_R, H = 2.2, 1.588e-3


def element(**kw):
    w, l = engine.design_patch(EPS_R, H, 10.0)
    args = dict(feed_position=3.1e-3, tan_delta=0.001, conductivity=5.8e7, points_per_edge=6)
    args.update(kw)
    return engine.PatchInOhms(EPS_R, H, w, l, **args)


X = np.array([0.0, 0.015, 0.0, 0.015], dtype=np.float32)
Y = np.array([0.0, 0.0, 0.016, 0.016], dtype=np.float32)
BAND = np.linspace(9.5, 10.5, 11)


def test_a_lone_patch_is_matched_at_resonance_only():
    p = element()
    gamma = np.abs(p.reflection(BAND))
    # A resonator: |Gamma| falls to its least near f_r and rises on both sides.
    best = int(np.argmin(gamma))
    assert abs(BAND[best] - p.resonant_frequency_ghz) <= 0.1
    assert gamma[best] < 0.1 and gamma[0] > 0.4 and gamma[-1] > 0.4
    band = p.impedance_band(9.0, 11.0)
    # The resonator's closed form (s - 1) / (Q sqrt(s)) for s = 2, to 3 %.
    assert band["fractional"] == pytest.approx(1.0 / (p.total_q * np.sqrt(2.0)), rel=0.03)


def test_scikit_rf_reads_the_band_as_one_network(tmp_path):
    p = element()
    path = tmp_path / "band.s4p"
    engine.write_band_touchstone(str(path), p, X, Y, BAND)
    network = skrf.Network(str(path))
    assert network.nports == 4
    np.testing.assert_allclose(network.f, BAND * 1e9, rtol=1e-15)
    np.testing.assert_allclose(network.z0, 50.0)
    for k, f in enumerate(BAND):
        s = engine.patch_network(p, X, Y, f, "s")
        # 17 digits written: the file's S is the engine's to rounding.
        np.testing.assert_allclose(network.s[k], s, atol=1e-14)


def test_active_reflection_from_the_file_agrees_with_the_engine(tmp_path):
    p = element()
    path = tmp_path / "band.s4p"
    engine.write_band_touchstone(str(path), p, X, Y, BAND)
    network = skrf.Network(str(path))
    # Incident waves of a beam steered to 30 degrees along x at each frequency.
    for k, f in enumerate(BAND):
        kx = 2 * np.pi * f / 0.299792458 * np.sin(np.radians(30.0))
        a = np.exp(-1j * kx * X.astype(float))
        from_file = network.s[k] @ a / a
        engine_gamma = engine.patch_active_reflection(p, X, Y, f, a)
        np.testing.assert_allclose(from_file, engine_gamma, atol=1e-6)


def test_a_lone_patch_file_is_its_reflection(tmp_path):
    p = element()
    path = tmp_path / "lone.s1p"
    engine.write_band_touchstone(str(path), p, X[:1], Y[:1], BAND)
    network = skrf.Network(str(path))
    np.testing.assert_allclose(network.s[:, 0, 0], p.reflection(BAND), atol=1e-12)


def upper_form_matrices(path, n):
    """The matrices of a Touchstone 2 file in the upper form, filled out by symmetry (the
    scikit-rf of Debian reads only the full form)."""
    values, data = [], False
    for line in path.read_text().splitlines():
        line = line.split("!", 1)[0].strip()
        if not line:
            continue
        if line.startswith("["):
            data = data or line.lower() == "[network data]"
            continue
        if data and not line.startswith("#"):
            values.extend(float(v) for v in line.split())
    per = 1 + n * (n + 1)
    out = []
    for k in range(len(values) // per):
        chunk = values[k * per + 1:(k + 1) * per]
        m = np.zeros((n, n), dtype=complex)
        at = 0
        for i in range(n):
            for j in range(i, n):
                m[i, j] = m[j, i] = chunk[at] + 1j * chunk[at + 1]
                at += 2
        out.append((values[k * per], m))
    return out


def test_touchstone_two_upper_form_holds_the_same_network(tmp_path):
    p = element()
    one, two = tmp_path / "band.s4p", tmp_path / "band.ts"
    engine.write_band_touchstone(str(one), p, X, Y, BAND, version=1)
    engine.write_band_touchstone(str(two), p, X, Y, BAND, version=2, block=1)
    text = two.read_text()
    assert "[Version] 2.0" in text and "[Matrix Format] Upper" in text and "[Number of Frequencies] 11" in text
    network = skrf.Network(str(one))
    for k, (f, m) in enumerate(upper_form_matrices(two, 4)):
        assert f == pytest.approx(BAND[k], rel=1e-15)
        np.testing.assert_allclose(m, network.s[k], atol=1e-14)


def test_three_anchors_hold_the_band_to_one_in_ten_thousand(tmp_path):
    p = element()
    direct, fast = tmp_path / "direct.s4p", tmp_path / "fast.s4p"
    engine.write_band_touchstone(str(direct), p, X, Y, BAND)
    engine.write_band_touchstone(str(fast), p, X, Y, BAND, anchors=3)
    a, b = skrf.Network(str(direct)), skrf.Network(str(fast))
    # Entries within 1e-4 of the self conductance move S by less than that.
    assert np.max(np.abs(a.s - b.s)) < 1e-4


def test_refusals_name_the_value():
    with pytest.raises(ValueError, match="feed \"slot\""):
        element(feed="slot")
    with pytest.raises(ValueError, match="square"):
        element(model="edge_pair")
    with pytest.raises(ValueError, match="form \"q\""):
        engine.patch_network(element(), X, Y, 10.0, "q")
