"""The coupling-matrix file and the element-current file as NumPy arrays."""

from __future__ import annotations

import dataclasses
import os

import numpy as np

from . import _engine
from .notebook import Result


@dataclasses.dataclass(eq=False)
class MatrixFile(Result):
    """The content of a coupling-matrix file.

    gnorm    the element model's normalisation value
    fnorm    normalised frequency (operating over file frequency) of the matrix
    ymut     (N, N) complex64 mutual admittance matrix, dimensionless: admittances
             normalised to the element's conductance, 2.0 on the diagonal; ymut[i, j] is
             YMUT(i+1, j+1)
    ylu      (N, N) its LU factors (LUDCMC)
    pivrec   (N,) int32 row interchanges, 1-based row numbers
    """

    gnorm: float
    fnorm: float
    ymut: np.ndarray
    ylu: np.ndarray
    pivrec: np.ndarray

    @property
    def n(self) -> int:
        """The size N of the N x N matrix."""
        return int(self.ymut.shape[0])

    @property
    def pivsgn(self) -> float:
        """+1 or -1 for an even or odd number of row exchanges."""
        exchanges = int(np.count_nonzero(self.pivrec != np.arange(1, self.n + 1)))
        return -1.0 if exchanges % 2 else 1.0

    def __repr__(self) -> str:
        return f"MatrixFile({self.n} x {self.n}, FNORM {self.fnorm:g}, GNORM {self.gnorm:g})"


def read_matrix(path: str | os.PathLike) -> MatrixFile:
    """Reads a coupling-matrix file; a refused file raises FileError with the programs' message."""
    _nel, gnorm, fnorm, ymut, ylu, pivrec = _engine.read_matrix(os.fspath(path))
    return MatrixFile(float(gnorm), float(fnorm), ymut, ylu, pivrec)


def write_matrix(path: str | os.PathLike, m: MatrixFile) -> None:
    """Writes a coupling-matrix file (PIVSGN from the row interchanges)."""
    _engine.write_matrix(os.fspath(path), m.gnorm, m.fnorm, m.pivsgn, m.ymut, m.ylu, m.pivrec)


@dataclasses.dataclass(eq=False)
class CurrentModel(Result):
    """The sampled edge currents of one element (an element-current file).

    mode       <= 0 electric and magnetic currents, 1 electric only, >= 2 magnetic only
    k          wave number at the operating frequency, radians per metre
    position   (n, 3) float32 point positions, metres from the element's centre
    electric   (n, 3) complex64 electric current J of each point
    magnetic   (n, 3) complex64 magnetic current M of each point
    """

    mode: int
    k: float
    position: np.ndarray
    electric: np.ndarray
    magnetic: np.ndarray

    @property
    def count(self) -> int:
        """The number of current samples."""
        return int(self.position.shape[0])

    def __repr__(self) -> str:
        return f"CurrentModel({self.count} points, mode {self.mode}, k {self.k:g} rad/m)"


def read_currents(path: str | os.PathLike) -> CurrentModel:
    """Reads an element-current file; a refused file raises FileError."""
    mode, k, position, electric, magnetic = _engine.read_currents(os.fspath(path))
    return CurrentModel(int(mode), float(k), position, electric, magnetic)


def write_currents(path: str | os.PathLike, c: CurrentModel) -> None:
    """Writes an element-current file."""
    _engine.write_currents(os.fspath(path), c.mode, c.k, c.position, c.electric, c.magnetic)
