"""Arrays of any shape from Python, and the element table beyond 1024 elements."""

import numpy as np
import pytest

import patcharray as pa


def test_circle_counts_the_lattice_points_inside():
    # The whole-number points with i^2 + j^2 <= 16: 49 (counted by hand).
    a = pa.shaped_array(10.0, outline="circle:2")
    assert a.n == 49
    r = np.hypot(a.x, a.y) / (2 * np.pi)
    assert r.max() == pytest.approx(2.0, abs=1e-6)


def test_circular_taylor_falls_from_the_centre_and_failures_are_unfed():
    a = pa.shaped_array(10.0, outline="circle:10", circular_taper="circular_taylor:30:5", failed=[1, 2], failed_share=0.01)
    amplitude = np.abs(a.coefficients)
    r = np.hypot(a.x, a.y)
    centre = amplitude[np.argmin(r)]
    assert centre == pytest.approx(1.0, abs=1e-3)
    assert np.count_nonzero(amplitude == 0) == 2 + round(0.01 * (a.n - 2))


def test_sunflower_disc_radius():
    a = pa.shaped_array(10.0, layout="sunflower", elements=2000, spacing=0.6)
    assert a.n == 2000
    # n elements at s^2 each fill a disc of radius s sqrt(n / pi).
    assert np.hypot(a.x, a.y).max() / (2 * np.pi) == pytest.approx(0.6 * np.sqrt(2000 / np.pi), abs=0.01)


def test_element_table_beyond_the_array_file(tmp_path):
    a = pa.shaped_array(10.0, outline="circle:12")
    assert a.n > 1024
    with pytest.raises(ValueError, match="write an element table"):
        pa.write_array(tmp_path / "a.arr", a)
    pa.write_array(tmp_path / "a.csv", a)
    b = pa.read_array(tmp_path / "a.csv")
    assert b.n == a.n
    assert b.frequency_ghz == a.frequency_ghz
    for field in ("x", "y", "z", "coefficients"):
        assert np.array_equal(getattr(a, field), getattr(b, field))


def test_refusals_name_the_key():
    with pytest.raises(ValueError, match="unknown outline 'square:3'"):
        pa.shaped_array(10.0, outline="square:3")
    with pytest.raises(ValueError, match="needs an outline"):
        pa.shaped_array(10.0, circular_taper="circular_taylor:30")
