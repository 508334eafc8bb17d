"""Array definitions: the elements' positions and feeding coefficients, read from and
written to the array definition file, or built as mkarray builds them."""

from __future__ import annotations

import dataclasses
import os
from typing import Optional, Tuple

import numpy as np

from . import _engine, rules
from .rules import DEFAULT_STUDY
from .notebook import Result

_LATTICE = DEFAULT_STUDY["array"]


@dataclasses.dataclass(eq=False)
class ArrayDefinition(Result):
    """An array of patch elements as the array definition file holds it.

    frequency_ghz   the file frequency, GHz
    x, y, z         element positions (float32), radians of free-space phase at the file
                    frequency (2 pi d / lambda)
    coefficients    complex feeding coefficients (complex64)
    description     a line saying how the array was made (not stored in the file)
    """

    frequency_ghz: float
    x: np.ndarray
    y: np.ndarray
    z: np.ndarray
    coefficients: np.ndarray
    description: str = ""

    def __post_init__(self) -> None:
        self.x = np.ascontiguousarray(self.x, dtype=np.float32)
        self.y = np.ascontiguousarray(self.y, dtype=np.float32)
        self.z = np.ascontiguousarray(self.z, dtype=np.float32)
        self.coefficients = np.ascontiguousarray(self.coefficients, dtype=np.complex64)

    @property
    def n(self) -> int:
        """The number of elements."""
        return int(self.x.size)

    def positions_wavelengths(self) -> np.ndarray:
        """(N, 3) positions in wavelengths at the file frequency."""
        return np.stack([self.x, self.y, self.z], axis=1).astype(np.float64) / (2.0 * np.pi)

    def write(self, path: str | os.PathLike) -> None:
        """Writes the array definition file `path` (68-byte records; unused bytes zero)."""
        write_array(path, self)

    def __repr__(self) -> str:
        text = f"ArrayDefinition({self.n} elements at {self.frequency_ghz:g} GHz"
        if self.description:
            text += f": {self.description}"
        return text + ")"


def read_array(path: str | os.PathLike) -> ArrayDefinition:
    """Reads an array definition file. Raises FileError with the programs' message when the
    file is missing, too short or its header is out of range."""
    frequency, x, y, z, c = _engine.read_array(os.fspath(path))
    return ArrayDefinition(float(frequency), x, y, z, c, description=f"read from {os.fspath(path)}")


def write_array(path: str | os.PathLike, array: ArrayDefinition) -> None:
    """Writes `array` as an array definition file."""
    _engine.write_array(os.fspath(path), array.frequency_ghz, array.x, array.y, array.z, array.coefficients)


def lattice(
    rows: int,
    cols: int,
    frequency_ghz: float,
    dx: float = float(_LATTICE["dx"]),
    dy: float = float(_LATTICE["dy"]),
    z: float = float(_LATTICE["z"]),
    lattice: str = "tri" if _LATTICE["triangular"] else "rect",
    unit: str = str(_LATTICE["unit"]),
    taper: str = "uniform",
    taper_x: Optional[str] = None,
    taper_y: Optional[str] = None,
    steer: Optional[Tuple[float, float]] = None,
) -> ArrayDefinition:
    """A planar lattice of elements, exactly as `mkarray` builds it.

    rows, cols        elements along y and along x (rows * cols <= 1024)
    frequency_ghz     file frequency, GHz
    dx, dy, z         column and row spacing and the height of every element, in `unit`
    lattice           "rect" or "tri" (every other row shifted by dx/2)
    unit              "lambda" (wavelengths), "rad", "m", "cm", "mm" or "in"
    taper             amplitude taper of both axes: "uniform", "cosine[:PEDESTAL_DB]",
                      "taylor:SLL_DB[:NBAR]", "chebyshev:SLL_DB"; taper_x / taper_y per axis
    steer             (theta, phi) degrees: phase the coefficients for a beam there

    Elements row by row from the lowest y, x increasing within a row; largest amplitude 1.
    Raises ValueError for a frequency, spacing or height the study file's [array] refuses
    (naming the argument), and with mkarray's message for a lattice that cannot be built.
    """
    rules.check("frequency_ghz", frequency_ghz)
    rules.check("dx", dx, "length")
    rules.check("dy", dy, "length")
    rules.finite("z", z)
    x, y, zz, c, description = _engine.lattice(
        rows, cols, dx, dy, z, lattice, unit, frequency_ghz,
        taper_x or taper, taper_y or taper, tuple(steer) if steer is not None else None)
    return ArrayDefinition(float(np.float32(frequency_ghz)), x, y, zz, c, description=description)


def taper_weights(taper: str, n: int) -> np.ndarray:
    """The weights of `taper` (as for `lattice`) along one axis of n equally spaced elements."""
    return _engine.taper_weights(taper, n)
