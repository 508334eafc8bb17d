"""One name for each quantity, the study file's: points_per_edge, unit,
normalised_frequency, phase_bits, self_conductance. The older Python spellings still work,
each with a DeprecationWarning naming the new one, and give the same numbers; theta is
taken the same way everywhere (a tuple (start, stop, step), or the angles themselves)."""

import numpy as np
import pytest

import patcharray as pa

ARRAY = pa.lattice(3, 3, frequency_ghz=10.0)


def new_study():
    element = pa.Element(length=0.9, points_per_edge=3, unit="cm")
    return pa.CouplingStudy.fill(ARRAY, element, normalised_frequency=1.05).factorise()


@pytest.fixture(scope="module")
def study():
    return new_study()


@pytest.mark.parametrize("old, call", [
    ("npts=", lambda: pa.Element(length=0.9, npts=3, unit="cm")),
    ("units=", lambda: pa.Element(length=0.9, points_per_edge=3, units="cm")),
    ("fnorm=", lambda: pa.CouplingStudy.fill(ARRAY, pa.Element(length=0.9, points_per_edge=3, unit="cm"),
                                             fnorm=1.05)),
])
def test_an_older_keyword_warns_naming_the_new_one(old, call):
    new = {"npts=": "points_per_edge=", "units=": "unit=", "fnorm=": "normalised_frequency="}[old]
    with pytest.warns(DeprecationWarning, match=f"{old} is now {new}"):
        call()


def test_older_spellings_give_the_same_numbers(study):
    with pytest.warns(DeprecationWarning):
        old = pa.CouplingStudy.fill(ARRAY, pa.Element(length=0.9, npts=3, units="cm"), fnorm=1.05).factorise()
    assert np.array_equal(old.ymut, study.ymut)
    with pytest.warns(DeprecationWarning, match="bits= is now phase_bits="):
        a = study.solve(20, 0, bits=3)
    b = study.solve(20, 0, phase_bits=3)
    assert np.array_equal(a.currents, b.currents) and b.phase_bits == 3
    with pytest.warns(DeprecationWarning, match="is now phase_bits"):
        assert a.bits == 3
    with pytest.warns(DeprecationWarning, match="normalised_frequency"):
        assert study.fnorm == study.normalised_frequency == pytest.approx(1.05)
    with pytest.raises(TypeError, match="not both"):
        study.solve(20, 0, bits=3, phase_bits=3)


def test_theta_as_a_range_or_as_angles_is_the_same(study):
    angles = np.arange(0, 61, 15, dtype=np.float32)
    by_range = study.active_reflection((0, 60, 15), 0)
    by_angles = study.active_reflection(angles, 0)
    assert np.array_equal(by_range.theta, angles)
    assert np.array_equal(by_range.gamma, by_angles.gamma)
    e1 = study.embedded_patterns([1], phi=0, theta=(-60, 60, 30))
    e2 = study.embedded_patterns([1], phi=0, theta=[-60, -30, 0, 30, 60])
    assert np.array_equal(e1.element_db, e2.element_db)
    with pytest.raises(ValueError, match="evenly spaced"):
        study.embedded_patterns([1], phi=0, theta=[0, 10, 30])


def test_beam_figures_take_the_direction_of_the_scan_result(study):
    scan = study.solve(20, 30)
    assert repr(study.beam_figures(scan, sidelobe_map=False)) == repr(study.beam_figures(scan, 20, 30,
                                                                                          sidelobe_map=False))
    with pytest.raises(TypeError, match="needs theta and phi"):
        study.beam_figures(scan.currents)


def test_the_infinite_array_takes_the_elements_self_conductance():
    programs = pa.Element(length=0.9, points_per_edge=3, unit="cm", self_conductance="programs")
    radiated = pa.Element(length=0.9, points_per_edge=3, unit="cm")
    a = pa.infinite_array(programs, 10.0, 0.5, 0.5, theta=(0, 30, 30), phi=0.0)
    with pytest.warns(DeprecationWarning, match="self_conductance"):
        b = pa.infinite_array(radiated, 10.0, 0.5, 0.5, theta=[0, 30], phi=0.0, self_term="programs")
    assert np.array_equal(a.gamma, b.gamma)
    c = pa.infinite_array(radiated, 10.0, 0.5, 0.5, theta=[0, 30], phi=0.0)
    assert not np.array_equal(a.gamma, c.gamma)
