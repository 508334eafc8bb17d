"""The power-consistent element from Python: only the normalisation of the mutual
admittances changes (every mutual entry by the same factor, the closed form's conductance
over the radiated one), and the realized gain of every beam lies between nothing and the
directivity once the network is passive."""

import warnings

import numpy as np
import pytest

import patcharray as pa


def fill(self_conductance=None):
    kwargs = {} if self_conductance is None else {"self_conductance": self_conductance}
    element = pa.Element(length=0.9, points_per_edge=4, unit="cm", **kwargs)
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", pa.PassivityWarning)
        return pa.CouplingStudy.fill(pa.lattice(4, 4, frequency_ghz=10.0), element).factorise()


def test_radiated_conductance_rescales_every_mutual_entry_alike():
    closed, radiated = fill("closed_form"), fill("radiated")
    off = ~np.eye(16, dtype=bool)
    ratio = radiated.ymut[off] / closed.ymut[off]
    # One factor for all: the table's conductance over the radiated one, about 0.84 for a
    # 0.30 wavelength patch; single-precision entries agree to a few 1e-7.
    assert np.allclose(ratio, ratio[0], rtol=1e-5)
    assert ratio[0].real == pytest.approx(0.84, abs=0.02)
    assert np.array_equal(np.diag(radiated.ymut), np.full(16, 2.0, dtype=np.complex64))


def test_realized_gain_lies_between_nothing_and_the_directivity():
    study = fill("radiated")
    for theta, phi in [(0, 0), (40, 0), (60, 90), (75, 45)]:
        f = study.beam_figures(study.solve(theta, phi), theta, phi)
        assert 0.0 <= f.accepted_share <= 1.0
        assert f.realized_gain_db <= f.directivity_db + 1e-9
        assert f.realized_gain_db == pytest.approx(f.directivity_db + 10 * np.log10(f.accepted_share), abs=1e-9)


def test_an_unknown_self_conductance_is_refused():
    with pytest.raises(ValueError, match="self_conductance"):
        fill("table")


def test_network_power_reports_passivity_and_warns_of_the_closed_form():
    with pytest.warns(pa.PassivityWarning, match='not passive.*self_conductance="radiated"'):
        closed = fill("programs").network_power()
    assert closed["passivity"] < 0 and not closed["passive"]
    radiated = fill("radiated").network_power()
    assert radiated["passive"] and radiated["warning"] is None
    # A consistent element: far field and network agree to 0.01 dB.
    assert abs(radiated["far_field_over_network_db"]) < 0.01


def test_the_default_is_the_power_consistent_element_and_programs_is_one_choice_away():
    # The default fills the radiated element bit for bit; "programs" and its older
    # spelling "closed_form" fill the same matrix, the one the closed form gives.
    assert np.array_equal(fill().ymut, fill("radiated").ymut)
    assert np.array_equal(fill("programs").ymut, fill("closed_form").ymut)
    assert not np.array_equal(fill().ymut, fill("programs").ymut)
    assert "power-consistent" in repr(fill()) and "programs" in repr(fill("programs"))


def test_factorising_the_programs_element_warns_of_a_network_that_is_not_passive():
    element = pa.Element(length=0.9, points_per_edge=4, unit="cm", self_conductance="programs")
    study = pa.CouplingStudy.fill(pa.lattice(4, 4, frequency_ghz=10.0), element)
    with pytest.warns(pa.PassivityWarning, match='self_conductance="radiated"'):
        study.factorise()
    with warnings.catch_warnings():
        warnings.simplefilter("error", pa.PassivityWarning)
        pa.CouplingStudy.fill(pa.lattice(4, 4, frequency_ghz=10.0),
                              pa.Element(length=0.9, points_per_edge=4, unit="cm")).factorise()


def test_results_name_the_element_normalisation_they_were_computed_with():
    for conductance, named in (("radiated", "power-consistent"), ("programs", "not power-consistent")):
        study = fill(conductance)
        scan = study.solve(20, 0)
        for result in (scan, study.active_reflection([0, 20], 0), study.beam_figures(scan, sidelobe_map=False),
                       study.embedded_patterns([1], theta=(-30, 30, 30))):
            assert named in repr(result), repr(result)
