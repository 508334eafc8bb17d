"""The infinite array from Python: the same numbers arrayscan writes for the lattice of an
array file, the grating lobe entering where the lattice puts it, and a passive network
with the radiated self term."""

import csv

import numpy as np
import pytest

import patcharray as pa
from conftest import run_tool

PATCH = pa.Element(length=0.9, pol=0, points_per_edge=4, unit="cm")


def test_same_numbers_as_arrayscan(tmp_path):
    # A 5 x 5 array at 0.7 wavelength gives arrayscan its lattice; Python takes it directly.
    pa.lattice(5, 5, frequency_ghz=10.0, dx=0.7, dy=0.7).write(tmp_path / "a.znt")
    r = run_tool("arrayscan", "infinite", "--array", "a.znt", "--model", "veskan", "--units", "3", "--length", "0.9",
                 "--points", "4", "--cut", "45", "--theta", "0,60,5", "--csv", "cut.csv", cwd=tmp_path)
    assert r.returncode == 0, r.stderr
    with open(tmp_path / "cut.csv", newline="") as f:
        rows = list(csv.DictReader(line for line in f if not line.startswith("#")))
    theta = np.array([float(row["theta_deg"]) for row in rows])
    inf = pa.infinite_array(PATCH, 10.0, 0.7, 0.7, theta=theta, phi=45.0)
    # The same sums, but arrayscan's lattice comes from the array file's single-precision
    # positions (the spacing rounded to about 6e-8 of itself), which moves the 13 000 entries
    # by their last bits: measured 6e-6 at most; 2e-5 allowed.
    np.testing.assert_allclose(inf.admittance.real, [float(row["re_y"]) for row in rows], atol=2e-5)
    np.testing.assert_allclose(inf.admittance.imag, [float(row["im_y"]) for row in rows], atol=2e-5)
    np.testing.assert_allclose(np.abs(inf.gamma), [float(row["abs_gamma"]) for row in rows], atol=2e-5)


def test_grating_lobe_enters_at_the_onset_and_the_network_is_passive():
    # Square lattice 0.7 wavelength, E-plane scan: the lobe (-1, 0) enters at asin(1/0.7 - 1).
    theta = np.arange(0.0, 80.0, 0.5)
    inf = pa.infinite_array(PATCH, 10.0, 0.7, 0.7, theta=theta, phi=0.0)
    onset = np.degrees(np.arcsin(1 / 0.7 - 1))
    for t, modes in zip(theta, inf.modes):
        assert [(p, q) for p, q, _, _ in modes] == ([(0, 0)] if t < onset else [(0, 0), (-1, 0)])
    assert np.all(np.abs(inf.gamma) <= 1.001)
    assert inf.self_admittance.real == pytest.approx(1.19, abs=0.01)


def test_refusals():
    with pytest.raises(ValueError, match="touch or overlap"):
        pa.infinite_array(PATCH, 10.0, 0.25, 0.5, theta=[0.0], phi=0.0)
    with pytest.raises(ValueError, match="self terms"):
        pa.infinite_array(PATCH, 10.0, 0.5, 0.5, theta=[0.0], phi=0.0, self_term="closed")  # older spelling, refused value
