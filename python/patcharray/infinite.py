"""An element of the infinite array: every element of an endless planar lattice excited
with equal amplitude and the phase of a scan direction (docs/analyses.md, "The infinite
array"). Its active admittance is the element's self admittance plus the lattice sum of
the element model's mutual admittance, phased to the scan; beside it Gamma against the
reference, the VSWR and the Floquet modes that propagate."""

from __future__ import annotations

import dataclasses
from typing import List, Optional, Sequence, Tuple, Union

import numpy as np

from . import _engine, rules
from .notebook import Result
from .rules import DEFAULT_STUDY
import warnings

from .study import _LISTED, MODELS, Element, _angles, _renamed

_INFINITE = DEFAULT_STUDY["analyses"]["infinite_array"]
_THREADS = int(DEFAULT_STUDY["threads"])  # 0: all cores

SELF_TERMS = ("radiated", "programs")


@dataclasses.dataclass(eq=False)
class InfiniteArray(Result):
    """The infinite array scanned to the directions (theta, phi), degrees.

    admittance       (S,) complex64 active admittance, normalised as YMUT (isolated element: its self admittance)
    gamma            (S,) complex64 (Yref - Yact) / (Yref + Yact)
    vswr             (S,) float32 (inf where |Gamma| >= 1)
    onset_distance   (S,) distance in u, v from the nearest Floquet mode to the unit circle
    near_onset       (S,) bool: within onset_band of a grating-lobe onset, where the singular
                     sum is shown smoothed (error about 1e-3 at the band's edge, 1e-5 away from it)
    modes            per direction, the propagating modes (p, q, theta_deg, phi_deg), main beam first
    self_admittance  the element's self admittance (radiated power or the programs' 1.0)
    reference        the reference of Gamma
    """

    theta: np.ndarray
    phi: np.ndarray
    admittance: np.ndarray
    gamma: np.ndarray
    vswr: np.ndarray
    onset_distance: np.ndarray
    near_onset: np.ndarray
    modes: List[List[Tuple[int, int, float, float]]]
    self_admittance: complex
    reference: complex
    onset_band: float
    terms: int


@_renamed(fnorm="normalised_frequency")
def infinite_array(element: Element, frequency_ghz: float, dx: float, dy: float, theta: Sequence[float],
                   phi: Union[float, Sequence[float]], offset: float = 0.0, normalised_frequency: float = 1.0,
                   model: str = "edge_pair", self_term: Optional[str] = None,
                   window: float = float(_INFINITE["window"]),
                   reference: Optional[complex] = None, threads: int = _THREADS) -> InfiniteArray:
    """An element of the infinite lattice a1 = (dx, 0), a2 = (offset, dy) scanned to (theta, phi).

    element        the element parameters (lengths in element.unit); its self_conductance
                   is the element's self term: "radiated" (the default) the power the
                   element's own currents radiate, so the network is passive and
                   |Gamma| <= 1; "programs" the programs' closed form, 1.0
    frequency_ghz  the frequency the lattice is laid out at; dx, dy, offset in wavelengths there
                   (a triangular lattice: offset = dx / 2)
    theta, phi     scan directions in degrees (phi may be one value for a cut)
    normalised_frequency  operating frequency over frequency_ghz (older spelling fnorm=)
    model          "edge_pair" (veskan's square patches) or "rect_patch" (vorkan's)
    self_term      the older way to choose the self term, "radiated" or "programs", over the
                   element's self_conductance (DeprecationWarning)
    window         edge of the lattice sum's window, wavelengths (1..64; error falls as a
                   Gaussian in it away from grating-lobe onsets)
    reference      reference admittance of Gamma (default: the self admittance)

    Raises ValueError, naming the argument and the value with the study file's sentence,
    for what the study file refuses: a frequency outside 1e-6..1e6 GHz, spacings that are
    not positive and finite, an offset or angle that is not finite, a theta beyond the
    hemisphere, a window outside 1..64, a reference that is not finite or 0, element
    parameters its [element] refuses; and for patches that touch on the lattice.
    """
    if model not in MODELS:
        raise ValueError(f"element models are {_LISTED['element_models']}, not {model!r}")
    if self_term is None:
        self_term = "radiated" if element.self_conductance == "radiated" else "programs"
    else:
        warnings.warn("self_term= is now the Element's self_conductance, as the study file names it",
                      DeprecationWarning, stacklevel=3)
    if self_term not in SELF_TERMS:
        raise ValueError(f"self terms are {', '.join(SELF_TERMS)}, not {self_term!r}")
    element.check(rect_patch=MODELS[model])
    rules.check("frequency_ghz", frequency_ghz)
    rules.check("dx", dx, "length")
    rules.check("dy", dy, "length")
    rules.finite("offset", offset)
    rules.check("normalised_frequency", normalised_frequency, "fnorm")
    rules.check("window", window)
    reference = rules.admittance("reference", reference)
    th = np.atleast_1d(_angles(theta))
    ph = np.broadcast_to(_angles(phi), th.shape).copy()
    rules.scan_angles(th, ph)
    wavelength = 0.299792498 / frequency_ghz
    r = _engine.infinite_array(model, element.length, element.width, element.pol, element.points_per_edge,
                               element.ratio_db, element.metres_per_unit, frequency_ghz, normalised_frequency,
                               dx * wavelength, dy * wavelength, offset * wavelength, th, ph, self_term == "programs", window,
                               reference, rules.threads(threads))
    return InfiniteArray(th, ph, r["admittance"], r["gamma"], r["vswr"], r["onset_distance"], r["near_onset"],
                         [list(m) for m in r["modes"]], complex(r["self_admittance"]), complex(r["reference"]),
                         float(r["onset_band"]), int(r["terms"]))
