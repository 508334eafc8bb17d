"""CouplingStudy.fill hands the array to the engine as it is in memory: no array file in
between, so no element limit but memory (weighed as every study's is), and the same
matrix, bit for bit, as the fill of the array file."""

import os

import numpy as np
import pytest

import patcharray as pa
from patcharray import _engine

PATCH = pa.Element(length=0.9, pol=0, points_per_edge=2, ratio_db=0.0, unit="cm")


def line(n: int, spacing_wavelengths: float = 0.5) -> pa.ArrayDefinition:
    """n elements on a line along x, uniformly fed, at 10 GHz."""
    x = (2.0 * np.pi * spacing_wavelengths * (np.arange(n) - (n - 1) / 2.0)).astype(np.float32)
    zeros = np.zeros(n, dtype=np.float32)
    return pa.ArrayDefinition(10.0, x, zeros, zeros, np.ones(n, dtype=np.complex64), f"{n} on a line")


def test_the_fill_in_memory_is_the_fill_of_the_array_file(tmp_path):
    array = pa.lattice(4, 5, frequency_ghz=10.0, dx=0.55, dy=0.6)
    path = tmp_path / "a.znt"
    array.write(path)
    from_file = _engine.CouplingStudy.fill(str(path), "edge_pair", PATCH.length, PATCH.width, PATCH.pol, PATCH.points_per_edge,
                                           PATCH.ratio_db, 1.0, PATCH.metres_per_unit, str(tmp_path / "f.cur"))
    in_memory = pa.CouplingStudy.fill(array, PATCH)
    np.testing.assert_array_equal(in_memory.ymut, from_file.ymut)


def test_an_array_beyond_1024_elements_fills_and_solves():
    # 1100 elements: beyond the array file's 1024, within memory (two 1100 x 1100 complex
    # matrices, 19 MB). The currents solve YMUT x = b: the residual, summed here in double
    # from the matrix alone, is rounding (single-precision entries, 1100 terms a row).
    study = pa.CouplingStudy.fill(line(1100), PATCH).factorise()
    scan = study.solve(20.0, 0.0, coupled=True)
    y = np.asarray(study.ymut, dtype=np.complex128)
    x = np.asarray(scan.currents, dtype=np.complex128)
    b = np.asarray(scan.excitation, dtype=np.complex128)
    scale = np.linalg.norm(y @ x) or 1.0
    # x is normalised to unit power: the excitation is scaled with it.
    k = np.vdot(y @ x, b) / np.vdot(b, b)
    assert np.linalg.norm(y @ x - k * b) / scale < 1e-4


def test_an_array_beyond_the_memory_is_refused_before_the_fill():
    with pytest.raises(ValueError, match=r"An array of 1100 elements needs .* is available. Nothing was computed"):
        pa.CouplingStudy.fill(line(1100), PATCH, memory_limit=1 << 20)
