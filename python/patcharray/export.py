"""Open formats: CSV with a header row for currents, cuts, sweeps and surveys; Touchstone
for the admittance matrix (the same writer as `arraydump --touchstone`). NumPy's own
np.save / np.load take any of the arrays as they are. Every file is written whole, as the
other front ends write theirs: under a private temporary name in its folder, renamed into
place when complete; a FIFO, a device or a folder of the name is refused."""

from __future__ import annotations

import csv
import io
import os
from typing import Sequence

import numpy as np

from . import _engine


def write_table_csv(path: str | os.PathLike, header: Sequence[str], columns: Sequence[np.ndarray]) -> None:
    """Writes columns of equal length as CSV with `header` as the first row; floats in
    the shortest text that reads back to the same single-precision value."""
    columns = [np.asarray(c) for c in columns]
    text = io.StringIO(newline="")
    out = csv.writer(text)
    out.writerow(header)
    for row in zip(*columns):
        out.writerow([_text(v) for v in row])
    _engine.write_text(os.fspath(path), text.getvalue())


def _text(v) -> str:
    if isinstance(v, (np.floating, float)):
        return np.format_float_positional(np.float32(v), unique=True, trim="-") if np.isfinite(v) else str(v)
    return str(v)


def write_currents_csv(path: str | os.PathLike, scan) -> None:
    """The currents of a ScanResult: element, real, imaginary, dB and phase (degrees), as
    the programs list them, and the excitation they were solved from."""
    db, degrees = _engine.pmagc(scan.currents)
    n = scan.currents.size
    write_table_csv(path, ["element", "current_re", "current_im", "amplitude_db", "phase_deg",
                           "excitation_re", "excitation_im"],
                    [np.arange(1, n + 1), scan.currents.real, scan.currents.imag, db, degrees,
                     scan.excitation.real, scan.excitation.imag])


def touchstone_text(study, form: str = "s") -> str:
    """The Touchstone text of a study's array at its operating frequency (form "s" or "y",
    as write_touchstone)."""
    return _engine.touchstone_text(study.ymut, study.normalised_frequency, study.frequency_ghz,
                                   f"the {study.model} model (patcharray)", form)


def write_touchstone(path: str | os.PathLike, study, form: str = "s") -> None:
    """Writes the study's array as a Touchstone v1 file of N ports.

    form "s" (default): "# GHZ S RI R 1", the S-parameters of the array's own ports (the
    elements and their coupling, without the sources), each against its matched
    admittance, so that a lone element reads S11 = 0 and scikit-rf's Network reads it
    as the array. form "y": "# GHZ Y RI R 1", YMUT exactly as the coupling-matrix file
    keeps it (the diagonal 2.0 holds the element and its matched source)."""
    _engine.write_text(os.fspath(path), touchstone_text(study, form))
