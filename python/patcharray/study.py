"""The coupling study of one array: the mutual admittance matrix filled by an element
model, factorised once, and everything the programs compute from it for a scan direction:
coupled currents and efficiency, active admittance and its sweep, and the far field; and
the array analyses of arrayscan (active reflection against scan, embedded element
patterns, beam figures, failures and random errors). The numbers are the programs' own,
bit for bit."""

from __future__ import annotations

import dataclasses
import functools
import os
import tempfile
import warnings
from typing import Callable, Dict, Optional, Sequence, Tuple, Union

import numpy as np

from . import _engine
from . import rules
from .arrays import ArrayDefinition, read_array
from .notebook import Result
from .diagnostics import OverlapWarning, PassivityWarning, SingularMatrixWarning
from .rules import DEFAULT_STUDY

Progress = Optional[Callable[[int, int], None]]
Range = Tuple[float, float, float]

# The names come from the study layer's tables, which every front end shares.

# The units of the patch dimensions, as the programs' opening question offers them:
# label and metres per unit: the programs' single-precision figures, by their shortest
# decimals (0.0254, not 0.025399999...).
UNITS: Dict[str, float] = {name: float(str(np.float32(metres)))
                           for name, (_, metres) in _engine.NAMES["length_units"].items()}
_UNIT_NUMBERS = {number: name for name, (number, _) in _engine.NAMES["length_units"].items()}

# The element models: veskan's (square patches, conductance from a table) and vorkan's
# (rectangular patches, conductance by integration), by model and by program name; the
# value is whether the patch is rectangular.
MODELS: Dict[str, bool] = dict(_engine.NAMES["element_models"])

# The output codes of the pattern requests, by name.
OUTPUTS: Dict[str, int] = dict(_engine.NAMES["outputs"])

# The efficiency modes of the scan stage.
EFFICIENCY: Dict[str, int] = dict(_engine.NAMES["efficiency_modes"])

SURVEYS = tuple(_engine.NAMES["survey_kinds"])

# How each element's self conductance is normalised, as the study file's [element]
# self_conductance names it: "radiated" (power-consistent, the default) or "programs" (the
# models' closed form, veskan's and vorkan's figures; "closed_form" is its older spelling).
SELF_CONDUCTANCES: Tuple[str, ...] = ("radiated", "programs", "closed_form")


# What a PassivityWarning of a filled study adds: the argument that makes the network passive.
_PASSIVITY_FIX = ('Fill with Element(..., self_conductance="radiated") (the default) for the power-consistent '
                  'element.')


# Each table's names as the refusals of every front end list them.
_LISTED: Dict[str, str] = dict(_engine.NAMES["listed"])

# The defaults every front end shares (points per edge, efficiency mode, element pattern,
# reference of the active reflection), from the study layer; DEFAULT_STUDY holds them all.
DEFAULTS: Dict[str, Union[int, str]] = dict(_engine.DEFAULTS)

_ELEMENT = DEFAULT_STUDY["element"]
_ANALYSES = DEFAULT_STUDY["analyses"]
_SCAN = DEFAULT_STUDY["scan"]
_EMBEDDED = _ANALYSES["embedded_patterns"]
_TRIALS = _ANALYSES["monte_carlo"]
_FIGURES = _ANALYSES["beam_figures"]
_EFFICIENCY = str(_ANALYSES["efficiency"])
_COUPLED = bool(_SCAN["coupled"])
_BITS = int(_SCAN["phase_bits"])
_THREADS = int(DEFAULT_STUDY["threads"])  # 0: all cores


def _amplitude_sd_db(amplitude_sd_db: Optional[float], amplitude_sd_relative: Optional[float]) -> float:
    """The amplitude spread in dB, given in dB or as a relative standard deviation of the
    amplitude ratio (exactly one of the two, or neither)."""
    if amplitude_sd_db is not None and amplitude_sd_relative is not None:
        raise ValueError("give the amplitude spread one way: amplitude_sd_db or amplitude_sd_relative, not both")
    if amplitude_sd_relative is not None:
        rules.check("amplitude_sd_relative", amplitude_sd_relative, "standard_deviation")
        return _engine.amplitude_sd_db_of_relative(float(amplitude_sd_relative))
    if amplitude_sd_db is None:
        return float(_TRIALS["amplitude_sd_db"])
    return float(rules.check("amplitude_sd_db", amplitude_sd_db, "standard_deviation"))


def _error_model(failed_share: float, phase_sd_deg: float, seed: int) -> None:
    """Refuses the error model's share, phase spread and seed as the study file does."""
    rules.check("failed_share", failed_share)
    rules.check("phase_sd_deg", phase_sd_deg, "standard_deviation")
    rules.check("seed", seed)


def _code(output: Union[int, str]) -> int:
    if isinstance(output, str):
        if output not in OUTPUTS:
            raise ValueError(f"outputs are {_LISTED['outputs']} (or 1 to 9), not {output!r}")
        return OUTPUTS[output]
    return int(rules.check("output", output))


def _effmode(efficiency: Union[int, str]) -> int:
    if isinstance(efficiency, str):
        if efficiency not in EFFICIENCY:
            raise ValueError(f"efficiency modes are {_LISTED['efficiency_modes']} (or 0, 1, 2), not {efficiency!r}")
        return EFFICIENCY[efficiency]
    return int(efficiency)


def _range(r) -> Range:
    """(start, stop, step) of angles given as that tuple, or as a list or array of evenly
    spaced angles: the way every function takes theta (see _angles)."""
    if not isinstance(r, tuple):
        a = np.asarray(r, dtype=np.float64).ravel()
        step = float(a[1] - a[0]) if a.size > 1 else 1.0
        if a.size == 0 or not np.allclose(np.diff(a), step, atol=1e-6 * max(1.0, abs(step))):
            raise ValueError("angles given as an array must be evenly spaced (or give (start, stop, step))")
        return (float(a[0]), float(a[-1]), step)
    start, stop, step = (float(v) for v in r)
    return (start, stop, step)


def _angles(theta) -> np.ndarray:
    """Angles given as a list or an array (or one value), or as a tuple (start, stop, step)
    counted as a study file counts a range (in single precision): every function of the
    package takes theta (and phi, and a cut's angles) both ways."""
    if isinstance(theta, tuple) and len(theta) == 3:
        start, stop, step = (np.float32(v) for v in theta)
        if step == 0:
            raise ValueError("a range (start, stop, step) needs a step other than 0")
        n = int(np.trunc(np.float32((stop - start) / step) + np.float32(1.4)))
        return (start + np.arange(max(n, 0), dtype=np.float32) * step).astype(np.float32)
    return np.asarray(theta, dtype=np.float32)


def _db(power_ratio: Optional[float]) -> Optional[float]:
    if power_ratio is None or not power_ratio > 0:
        return None
    return float(10.0 * np.log10(np.float32(power_ratio)))


def _deprecated(old: str, new: str) -> None:
    warnings.warn(f"{old} is now {new}, as the study file and the command lines name it", DeprecationWarning,
                  stacklevel=3)


def _renamed(**old_to_new: str):
    """Takes each older keyword `old=` of the decorated function as `new=`, with a
    DeprecationWarning naming the new spelling."""
    def wrap(function):
        @functools.wraps(function)
        def call(*args, **kwargs):
            for old, new in old_to_new.items():
                if old in kwargs:
                    if new in kwargs:
                        raise TypeError(f"{function.__name__}() takes {new}= (or the older {old}=), not both")
                    _deprecated(f"{old}=", f"{new}=")
                    kwargs[new] = kwargs.pop(old)
            return function(*args, **kwargs)
        return call
    return wrap


@dataclasses.dataclass(eq=False, init=False)
class Element:
    """The element parameters the programs ask for, by the study file's [element] names.

    length     effective patch length, in `unit`
    width      effective patch width, in `unit` (vorkan's model only; veskan's is square)
    pol        polarisation: 0 linear, -1 RHC, +1 LHC, 2 H-plane
    points_per_edge  points per edge in the edge integrals, 1..5000 (default 10, as
               arrayscan and arraystudy: DEFAULT_STUDY["element"]["points_per_edge"])
    ratio_db   ratio of the currents on opposite edges, dB
    unit       "in", "ft", "cm" or "m" (or the programs' answers 1..4). Not given, it is
               taken as "cm" with a DeprecationWarning: a unit will be required, as the
               study file's [element] unit and arrayscan's --units are
    self_conductance  "radiated" (the default): each element's self conductance from the
               power its sampled edge currents radiate, a power-consistent element whose
               network is passive; or "programs" (also "closed_form"): the model's own
               closed form, what veskan and vorkan compute

    The older keywords npts= and units= are taken with a DeprecationWarning.
    """

    length: float
    width: float = 0.0
    pol: float = float(_ELEMENT["pol"])
    points_per_edge: int = int(_ELEMENT["points_per_edge"])
    ratio_db: float = float(_ELEMENT["ratio_db"])
    unit: Union[str, int, None] = None
    self_conductance: str = str(_ELEMENT["self_conductance"])

    def __init__(self, length: float, width: float = 0.0, pol: float = float(_ELEMENT["pol"]),
                 points_per_edge: Optional[int] = None, ratio_db: float = float(_ELEMENT["ratio_db"]),
                 unit: Union[str, int, None] = None, self_conductance: str = str(_ELEMENT["self_conductance"]),
                 *, npts: Optional[int] = None, units: Union[str, int, None] = None) -> None:
        if npts is not None:
            if points_per_edge is not None:
                raise TypeError("Element() takes points_per_edge= (or the older npts=), not both")
            _deprecated("npts=", "points_per_edge=")
            points_per_edge = npts
        if units is not None:
            if unit is not None:
                raise TypeError("Element() takes unit= (or the older units=), not both")
            _deprecated("units=", "unit=")
            unit = units
        self.length, self.width, self.pol, self.ratio_db = length, width, pol, ratio_db
        self.points_per_edge = int(_ELEMENT["points_per_edge"]) if points_per_edge is None else points_per_edge
        self.self_conductance = self_conductance
        if unit is None:
            warnings.warn("Element without unit: the lengths are taken in centimetres; a unit will be required "
                          "(unit=\"cm\", as the study file's [element] unit)", DeprecationWarning, stacklevel=2)
            unit = "cm"
        self.unit = unit
        self.check()

    @property
    def npts(self) -> int:
        """The older name of points_per_edge (DeprecationWarning)."""
        _deprecated("Element.npts", "Element.points_per_edge")
        return self.points_per_edge

    @property
    def units(self) -> Union[str, int]:
        """The older name of unit (DeprecationWarning)."""
        _deprecated("Element.units", "Element.unit")
        return self.unit

    def check(self, rect_patch: Optional[bool] = None) -> "Element":
        """Refuses what the study file's [element] refuses, naming the field and the value;
        with rect_patch, the width the model asks for (above 0) or does not (0)."""
        rules.check("length", self.length)
        width = rules.finite("width", self.width)
        if rect_patch is False and width != 0:
            raise rules.refused("width", self.width, "the edge-pair model's patch is square: give no width")
        if rect_patch or width != 0:
            rules.check("width", width, "length")
        rules.finite("pol", self.pol)
        if isinstance(self.points_per_edge, bool) or int(self.points_per_edge) != self.points_per_edge:
            raise rules.refused("points_per_edge", self.points_per_edge, "must be a whole number")
        rules.check("points_per_edge", self.points_per_edge)
        rules.check("ratio_db", self.ratio_db)
        self.metres_per_unit
        if self.self_conductance not in SELF_CONDUCTANCES:
            raise rules.refused("self_conductance", self.self_conductance,
                                "must be \"radiated\" (power-consistent, the default) or \"programs\" (the models' "
                                "closed form, as veskan and vorkan; also spelt \"closed_form\")")
        return self

    @property
    def metres_per_unit(self) -> float:
        """Metres per unit of length and width (0.01 for "cm")."""
        unit = _UNIT_NUMBERS.get(self.unit, self.unit) if isinstance(self.unit, int) else self.unit
        if unit not in UNITS:
            raise ValueError(f"units are {_LISTED['length_units']} (or 1 to 4), not {self.unit!r}")
        return UNITS[unit]


@dataclasses.dataclass(eq=False)
class ScanResult(Result):
    """The scan stage's result for one direction.

    theta, phi   scan direction, degrees;  phase_bits: phase-shifter bits (0 none)
    coupled      whether the currents were solved with the mutual coupling
    excitation   (N,) complex64 free excitation, steering phase quantised
    currents     (N,) complex64 element currents normalised to unit total power
    power        (N,) |current|^2 before normalising
    efficiency   coupled efficiency as a power ratio (None where undefined; 1 without a mode)
    """
    AXES = {"excitation": ("element",), "currents": ("element",), "power": ("element",)}
    UNITS = {"efficiency": "power ratio"}

    theta: float
    phi: float
    phase_bits: int
    coupled: bool
    excitation: np.ndarray
    currents: np.ndarray
    power: np.ndarray
    efficiency: Optional[float]
    normalised: bool = True

    @property
    def bits(self) -> int:
        """The older name of phase_bits (DeprecationWarning)."""
        _deprecated("bits", "phase_bits")
        return self.phase_bits

    @property
    def efficiency_db(self) -> Optional[float]:
        """The coupled efficiency in dB, as the programs list it (None where undefined)."""
        return _db(self.efficiency)

    @property
    def radiating_currents(self) -> np.ndarray:
        """The currents the pattern stage radiates: the normalised currents times the
        square root of the efficiency (1 where it is undefined)."""
        eff = np.float32(1.0 if self.efficiency is None else self.efficiency)
        return (self.currents * np.sqrt(eff)).astype(np.complex64)

    def currents_db(self) -> Tuple[np.ndarray, np.ndarray]:
        """Amplitude (dB) and phase (degrees) of each normalised current, as listed."""
        return _pmagc(self.currents)

    def to_csv(self, path: str | os.PathLike) -> None:
        """Writes the currents as CSV with a header row."""
        from .export import write_currents_csv
        write_currents_csv(path, self)

    def __repr__(self) -> str:
        eff = self.efficiency_db
        eff_text = "undefined" if eff is None else f"{eff:.2f} dB"
        return (f"ScanResult(theta {self.theta:g}, phi {self.phi:g} deg, {self.phase_bits} bits, "
                f"{'coupled' if self.coupled else 'uncoupled'}, {self.currents.size} elements, "
                f"efficiency {eff_text})")


def _pmagc(values: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    return _engine.pmagc(np.ascontiguousarray(values, dtype=np.complex64))


@dataclasses.dataclass(eq=False)
class ScanSweep(Result):
    """Many scan directions solved at once.

    theta, phi    (D,) scan directions, degrees;  phase_bits: phase-shifter bits (0 none)
    currents      (D, N) normalised currents of each direction
    efficiency    (D,) coupled efficiency, power ratio (NaN where undefined)
    """
    AXES = {"currents": ("direction", "element")}
    UNITS = {"efficiency": "power ratio"}

    theta: np.ndarray
    phi: np.ndarray
    phase_bits: int
    coupled: bool
    currents: np.ndarray
    efficiency: np.ndarray

    @property
    def bits(self) -> int:
        """The older name of phase_bits (DeprecationWarning)."""
        _deprecated("bits", "phase_bits")
        return self.phase_bits

    @property
    def efficiency_db(self) -> np.ndarray:
        """(D,) coupled efficiency in dB (NaN where undefined)."""
        with np.errstate(divide="ignore", invalid="ignore"):
            return (10.0 * np.log10(self.efficiency.astype(np.float32))).astype(np.float64)

    def __repr__(self) -> str:
        return (f"ScanSweep({self.theta.size} directions, {self.currents.shape[1]} elements, "
                f"{self.phase_bits} bits, {'coupled' if self.coupled else 'uncoupled'})")


@dataclasses.dataclass(eq=False)
class AdmittanceSweep(Result):
    """The active admittance of one element against the scan angle theta in a plane phi.

    theta        (M,) degrees
    admittance   (M,) complex64 normalised active admittance (NaN where the element
                 carries no current); .real the conductance, .imag the susceptance
    """
    AXES = {}
    UNITS = {"admittance": "normalised (uncoupled element 1)"}

    element: int
    phi: float
    coupled: bool
    theta: np.ndarray
    admittance: np.ndarray

    def to_csv(self, path: str | os.PathLike) -> None:
        """Writes the result as CSV with a header row naming each column and its unit."""
        from .export import write_table_csv
        write_table_csv(path, ["theta_deg", "conductance", "susceptance"],
                        [self.theta, self.admittance.real, self.admittance.imag])

    def __repr__(self) -> str:
        return (f"AdmittanceSweep(element {self.element}, phi {self.phi:g} deg, {self.theta.size} angles, "
                f"{'coupled' if self.coupled else 'uncoupled'})")


@dataclasses.dataclass(eq=False)
class Cut(Result):
    """A principal cut: `angle` (degrees) stepped, the other angle `fixed`.

    kind       "conical" (theta fixed, phi stepped) or "great_circle" (phi fixed, theta stepped)
    output     output code 1..9
    angle      (M,) degrees;  db: (M,) level, dB;  degrees: (M,) phase, degrees
    """
    AXES = {}
    UNITS = {"fixed": "deg", "db": "dB"}

    kind: str
    output: int
    fixed: float
    angle: np.ndarray
    db: np.ndarray
    degrees: np.ndarray

    @property
    def peak_db(self) -> float:
        """The highest level of the cut, dB."""
        return float(self.db.max()) if self.db.size else float("nan")

    def to_csv(self, path: str | os.PathLike) -> None:
        """Writes the result as CSV with a header row naming each column and its unit."""
        from .export import write_table_csv
        name = "phi_deg" if self.kind == "conical" else "theta_deg"
        write_table_csv(path, [name, "amplitude_db", "phase_deg"], [self.angle, self.db, self.degrees])

    def __repr__(self) -> str:
        fixed = "theta" if self.kind == "conical" else "phi"
        return (f"Cut({self.kind}, {fixed} = {self.fixed:g} deg, output {self.output}, "
                f"{self.angle.size} angles, peak {self.peak_db:.2f} dB)")


@dataclasses.dataclass(eq=False)
class Survey(Result):
    """A pattern survey over a grid of directions.

    kind      "conic", "great_circle", "az_over_el", "el_over_az", "az_and_el" or "uv"
    inner     (I,) inner coordinate (degrees, or u for "uv")
    outer     (O,) outer coordinate (degrees, or v for "uv")
    db        (O, I) level, dB (-240 outside the unit circle of a u-v survey)
    degrees   (O, I) phase, degrees
    """
    AXES = {"db": ("outer", "inner"), "degrees": ("outer", "inner")}
    UNITS = {"db": "dB"}

    kind: str
    output: int
    inner: np.ndarray
    outer: np.ndarray
    db: np.ndarray
    degrees: np.ndarray

    def to_csv(self, path: str | os.PathLike) -> None:
        """One row per grid point, inner coordinate fastest, as the pattern file."""
        from .export import write_table_csv
        inner, outer = np.meshgrid(self.inner, self.outer)
        write_table_csv(path, ["inner", "outer", "amplitude_db", "phase_deg"],
                        [inner.ravel(), outer.ravel(), self.db.ravel(), self.degrees.ravel()])

    def __repr__(self) -> str:
        return f"Survey({self.kind}, output {self.output}, {self.outer.size} x {self.inner.size} points)"


CurrentsLike = Union[ScanResult, np.ndarray, Sequence[complex]]


def _vswr(gamma_magnitude: np.ndarray) -> np.ndarray:
    """(1 + |Gamma|)/(1 - |Gamma|), infinite for |Gamma| of 1 or more."""
    g = np.asarray(gamma_magnitude, dtype=np.float32)
    with np.errstate(divide="ignore", invalid="ignore"):
        return np.where(g < 1, (1 + g) / (1 - g), np.float32(np.inf)).astype(np.float32)


def _scans(theta, phi) -> Tuple[np.ndarray, np.ndarray]:
    th, ph = np.broadcast_arrays(_angles(theta), _angles(phi))
    return th.ravel().copy(), ph.ravel().copy()


@dataclasses.dataclass(eq=False)
class ActiveReflection(Result):
    """Active reflection of every element against scan: gamma[s, m-1] is element m's
    Gamma = (Yref - Yact)/(Yref + Yact) with the beam steered to (theta[s], phi[s])."""
    AXES = {"gamma": ("direction", "element")}
    UNITS = {}
    theta: np.ndarray   # scan theta, degrees
    phi: np.ndarray     # scan phi, degrees
    gamma: np.ndarray   # (directions, elements) complex64

    @property
    def elements(self) -> np.ndarray:
        """The element numbers (1-based) along gamma's second axis."""
        return np.arange(1, self.gamma.shape[1] + 1)

    @property
    def abs_gamma(self) -> np.ndarray:
        """|Gamma|, (directions, elements)."""
        return np.abs(self.gamma)

    @property
    def vswr(self) -> np.ndarray:
        """VSWR = (1 + |Gamma|)/(1 - |Gamma|), (directions, elements)."""
        return _vswr(self.abs_gamma)

    def __repr__(self) -> str:
        return (f"ActiveReflection({self.gamma.shape[0]} directions x {self.gamma.shape[1]} elements, "
                f"worst |Gamma| {self.abs_gamma.max(initial=0):.3f})")


@dataclasses.dataclass(eq=False)
class ReflectionSummary(Result):
    """Active reflection per scan direction over the elements: the largest |Gamma| and its
    element, |Gamma| of the centre element, the mean |Gamma|."""
    AXES = {}
    UNITS = {}
    theta: np.ndarray
    phi: np.ndarray
    worst: np.ndarray
    worst_element: np.ndarray  # 1-based
    centre: np.ndarray
    average: np.ndarray
    centre_element: int

    @property
    def worst_vswr(self) -> np.ndarray:
        """VSWR of the worst element of each direction."""
        return _vswr(self.worst)

    def __repr__(self) -> str:
        return (f"ReflectionSummary({self.worst.size} directions, centre element {self.centre_element}, "
                f"worst |Gamma| {self.worst.max(initial=0):.3f})")


@dataclasses.dataclass(eq=False)
class EmbeddedPatterns(Result):
    """Embedded element patterns in a great-circle cut, on one absolute dB scale: each
    driven element alone (the others terminated in their source loads), the power average
    over all elements, and the element isolated; and the same in dBi, as gain (against the
    power the array accepts from the driven source: *_dbi) and realized gain (against the
    source's available power: *_realized_dbi). The isolated element is matched: its gain
    is its realized gain."""
    AXES = {"element_db": ("element", "angle"), "element_dbi": ("element", "angle"),
            "element_realized_dbi": ("element", "angle")}
    UNITS = {"angle": "deg"}
    phi: float
    angle: np.ndarray        # theta, degrees (negative: phi + 180)
    elements: np.ndarray     # the driven elements, 1-based
    element_db: np.ndarray   # (elements, angles)
    average_db: np.ndarray
    isolated_db: np.ndarray
    output: int
    element_dbi: np.ndarray = dataclasses.field(default_factory=lambda: np.empty((0, 0), np.float32))
    element_realized_dbi: np.ndarray = dataclasses.field(default_factory=lambda: np.empty((0, 0), np.float32))
    average_dbi: np.ndarray = dataclasses.field(default_factory=lambda: np.empty(0, np.float32))
    average_realized_dbi: np.ndarray = dataclasses.field(default_factory=lambda: np.empty(0, np.float32))
    isolated_dbi: np.ndarray = dataclasses.field(default_factory=lambda: np.empty(0, np.float32))

    def __repr__(self) -> str:
        return f"EmbeddedPatterns(elements {list(self.elements)}, {self.angle.size} angles at phi {self.phi:g})"


@dataclasses.dataclass(eq=False)
class BeamFigures(Result):
    """Figures of a scanned beam. Levels in dB (sidelobes relative to the beam peak),
    angles in degrees, directivity and efficiency as power ratios; beamwidths and plane
    sidelobes are (plane of scan, plane across it); NaN beamwidth: no half-power point.
    directivity_efficiency_db is D times the programs' coupled efficiency, which ignores the
    current phases and can exceed 1: not a gain. realized_gain_db is D (1 - sum|b|^2/sum|a|^2)
    from the power balance at the ports, accepted_share that share. sidelobe_db counts every lobe
    but the main beam; sidelobe_besides_grating_db sets the grating lobes aside."""
    AXES = {"grating_lobes": ("lobe", "theta, phi")}
    UNITS = {"directivity_db": "dBi", "realized_gain_db": "dBi", "directivity_efficiency_db": "dBi",
             "beamwidth_deg": "deg", "grating_lobes": "deg", "sidelobe_direction": "deg",
             "directivity": "power ratio", "efficiency": "power ratio", "accepted_share": "power ratio"}
    theta: float
    phi: float
    directivity: float
    directivity_db: float
    efficiency: float
    directivity_efficiency_db: float
    beamwidth_deg: np.ndarray
    sidelobe_db: float
    sidelobe_direction: Optional[Tuple[float, float]]  # None: no sidelobe (sidelobe_db -inf)
    plane_sidelobe_db: np.ndarray
    grating_lobes: np.ndarray  # (lobes, 2): theta, phi of each in visible space
    grating_onset_deg: Optional[float]
    nodes: Tuple[int, int]     # of the hemisphere rule, theta x phi
    realized_gain_db: float = float("nan")
    accepted_share: Optional[float] = None
    sidelobe_besides_grating_db: float = float("nan")

    def __repr__(self) -> str:
        return (f"BeamFigures(scan {self.theta:g}/{self.phi:g}: D {self.directivity_db:.2f} dBi, "
                f"realized gain {self.realized_gain_db:.2f} dBi, SLL {self.sidelobe_db:.2f} dB, "
                f"{len(self.grating_lobes)} grating lobes)")


@dataclasses.dataclass(frozen=True)
class TrialFigures(Result):
    """The figures of one Monte-Carlo trial, or of the nominal array: peak sidelobe (dB
    below the beam peak), directivity and realized gain (dBi), coupled efficiency (a
    power ratio)."""
    AXES = {}
    UNITS = {"efficiency": "power ratio", "directivity_db": "dBi", "realized_gain_db": "dBi"}
    sidelobe_db: float
    directivity_db: float
    efficiency: float
    realized_gain_db: float


@dataclasses.dataclass(eq=False)
class MonteCarlo(Result):
    """Trials of failed elements and random excitation errors: the nominal figures and
    each trial's (arrays over the trials). Sidelobe relative to the beam peak, dB; realized
    gain (from the power balance at the ports) and directivity dBi; efficiency the coupled
    efficiency, a power ratio."""
    AXES = {}
    UNITS = {"efficiency": "power ratio", "directivity_db": "dBi", "realized_gain_db": "dBi"}
    theta: float
    phi: float
    nominal: TrialFigures
    sidelobe_db: np.ndarray
    realized_gain_db: np.ndarray
    directivity_db: np.ndarray
    efficiency: np.ndarray

    @property
    def realized_gain_change_db(self) -> np.ndarray:
        """Each trial's realized gain less the nominal array's, dB."""
        return self.realized_gain_db - self.nominal.realized_gain_db

    def __repr__(self) -> str:
        return (f"MonteCarlo({self.realized_gain_db.size} trials at {self.theta:g}/{self.phi:g}: mean SLL "
                f"{self.sidelobe_db.mean():.2f} dB, mean realized gain change "
                f"{self.realized_gain_change_db.mean():+.2f} dB)")


def _noting(plain_repr):
    """The repr `plain_repr` gives, with the element normalisation of the study that
    computed the result named before its closing parenthesis."""
    @functools.wraps(plain_repr)
    def with_note(self) -> str:
        text = plain_repr(self)
        note = getattr(self, "element_note", None)
        return f"{text[:-1]}; {note})" if note and text.endswith(")") else text
    return with_note


# The results whose figures depend on the element normalisation name it in their repr.
for _result in (ScanResult, ScanSweep, ActiveReflection, ReflectionSummary, EmbeddedPatterns, BeamFigures,
                MonteCarlo):
    _result.__repr__ = _noting(_result.__repr__)


def _check_definition(array: ArrayDefinition) -> None:
    """Refuses, in the package's terms, an array the engine would refuse:
    its frequency, positions that are not finite, elements at one place."""
    rules.check("array.frequency_ghz", array.frequency_ghz, "frequency_ghz")
    for name in ("x", "y", "z"):
        values = getattr(array, name)
        bad = np.flatnonzero(~np.isfinite(values))
        if bad.size:
            raise rules.refused(f"array.{name}[{int(bad[0])}]", float(values[bad[0]]), "must be a finite number")
    if not np.all(np.isfinite(array.coefficients)):
        k = int(np.flatnonzero(~np.isfinite(array.coefficients))[0])
        raise rules.refused(f"array.coefficients[{k}]", complex(array.coefficients[k]), "must be a finite number")


class CouplingStudy:
    """One array with its mutual admittance matrix, the element current model and the
    matrix's LU factors; the engine of veskan and vorkan without the dialogue.

    Make one with CouplingStudy.fill (the element model) or CouplingStudy.load (a saved
    matrix file), call factorise() once, then solve scan directions.
    """

    def __init__(self, engine: "_engine.CouplingStudy", array: ArrayDefinition, model: str) -> None:
        self._engine = engine
        self.array = array
        self.model = model
        self.element: Optional[Element] = None  # the parameters of a fill (None for a loaded matrix)

    # ------------------------------------------------------------------ making one
    @classmethod
    @_renamed(fnorm="normalised_frequency")
    def fill(cls, array: ArrayDefinition | str | os.PathLike, element: Element,
             normalised_frequency: float = float(_ELEMENT["normalised_frequency"]),
             model: str = "edge_pair", threads: int = _THREADS, progress: Progress = None,
             memory_limit: Optional[int] = None) -> "CouplingStudy":
        """Fills the mutual admittance matrix with an element model.

        array      the array (an ArrayDefinition or an array definition file)
        element    the element parameters (lengths in element.unit)
        normalised_frequency  operating frequency over the array's file frequency (FNORM;
                   older spelling fnorm=, deprecated)
        model      "edge_pair" (veskan's square patches) or "rect_patch" (vorkan's)
        threads    0: all cores
        progress   progress(done, total), called as the fill goes on (in thousandths);
                   Ctrl-C stops the fill there with KeyboardInterrupt
        memory_limit  bytes to weigh the matrices against instead of the available
                   memory: no element limit but memory, as every study

        Raises ValueError with the programs' refusal (points per edge outside 1..5000,
        normalised_frequency not positive, two elements at one position, an array whose
        matrices do not fit the memory), naming the element's length,
        width or ratio_db when they give no finite current model, or when patches that touch or
        overlap give admittances that are not finite; patches that touch or overlap are
        warned of (RuntimeWarning), as the programs warn.
        """
        if model not in MODELS:
            raise ValueError(f"element models are {_LISTED['element_models']}, not {model!r}")
        element.check(rect_patch=MODELS[model])
        rules.check("normalised_frequency", normalised_frequency, "fnorm")
        definition = array if isinstance(array, ArrayDefinition) else read_array(array)
        _check_definition(definition)
        # The array goes to the engine as it is in memory; only the element current model
        # passes through a scratch file (the programs' fill writes one).
        with tempfile.TemporaryDirectory(prefix="patcharray-") as folder:
            engine = _engine.CouplingStudy.fill_array(
                definition.frequency_ghz, definition.x, definition.y, definition.z, definition.coefficients,
                model, element.length, element.width, element.pol, element.points_per_edge,
                element.ratio_db, normalised_frequency, element.metres_per_unit, os.path.join(folder, "element.cur"),
                rules.threads(threads), progress, element.self_conductance, memory_limit)
        if engine.overlap_warning:
            warnings.warn(engine.overlap_warning, OverlapWarning, stacklevel=2)
        study = cls(engine, definition, "rect_patch" if MODELS[model] else "edge_pair")
        study.element = element
        return study

    @classmethod
    def load(cls, matrix: str | os.PathLike, currents: str | os.PathLike,
             array: ArrayDefinition | str | os.PathLike) -> "CouplingStudy":
        """Loads a saved coupling-matrix file (already factorised) with its element-current
        file, for `array`, which must have as many elements as the matrix."""
        definition = array if isinstance(array, ArrayDefinition) else read_array(array)
        _check_definition(definition)
        engine = _engine.CouplingStudy.load_array(os.fspath(matrix), os.fspath(currents), definition.frequency_ghz,
                                                  definition.x, definition.y, definition.z, definition.coefficients)
        return cls(engine, definition, "saved")

    # ------------------------------------------------------------------ the matrix
    def factorise(self, threads: int = _THREADS, progress: Progress = None) -> "CouplingStudy":
        """LU-factorises the matrix (LUDCMC) once; later calls do nothing. A row of zeros
        gives the programs' warning "singular matrix in ludcmp" (RuntimeWarning)."""
        was_factorised = self.factorised
        if self._engine.factorise(rules.threads(threads), progress):
            warnings.warn("singular matrix in ludcmp", SingularMatrixWarning, stacklevel=2)
        if not was_factorised and self.element is not None and self.element.self_conductance != "radiated":
            # The programs' self conductance: said when the network it gives is not passive.
            d = self._engine.network_power("model", rules.threads(threads))
            if d["warning"]:
                warnings.warn(f"{d['warning']} {_PASSIVITY_FIX}", PassivityWarning, stacklevel=2)
        return self

    @property
    def factorised(self) -> bool:
        """Whether the matrix has been LU-factorised."""
        return self._engine.factorised

    def save(self, matrix: str | os.PathLike, currents: str | os.PathLike) -> None:
        """Writes the coupling-matrix file and the element-current file, as the programs
        save them for a later run (factorise first). Each is written whole under a
        temporary name beside it and renamed when complete: a failure leaves an earlier
        file of that name as it was."""
        self._engine.save(os.fspath(matrix), os.fspath(currents))

    @property
    def n(self) -> int:
        """The number of elements."""
        return self._engine.size

    @property
    def normalised_frequency(self) -> float:
        """FNORM: the operating frequency over the array's file frequency."""
        return self._engine.fnorm

    @property
    def fnorm(self) -> float:
        """The older name of normalised_frequency (DeprecationWarning)."""
        _deprecated("CouplingStudy.fnorm", "CouplingStudy.normalised_frequency")
        return self._engine.fnorm

    @property
    def gnorm(self) -> float:
        """The element model's normalisation value (GNORM)."""
        return self._engine.gnorm

    @property
    def frequency_ghz(self) -> float:
        """Operating frequency, GHz: the file frequency times FNORM (in single precision)."""
        return float(np.float32(self._engine.frequency_ghz) * np.float32(self.normalised_frequency))

    @property
    def ymut(self) -> np.ndarray:
        """(N, N) complex64 mutual admittance matrix, dimensionless: admittances normalised
        to the element's conductance, 2.0 on the diagonal (a copy)."""
        return self._engine.ymut

    @property
    def ylu(self) -> np.ndarray:
        """(N, N) LU factors of the row-permuted matrix (a copy)."""
        return self._engine.ylu

    @property
    def pivrec(self) -> np.ndarray:
        """(N,) row interchanges of the factorisation, 1-based."""
        return self._engine.pivrec

    def matrix_file(self):
        """The content of the coupling-matrix file as a MatrixFile."""
        from .files import MatrixFile
        return MatrixFile(self.gnorm, self.normalised_frequency, self.ymut, self.ylu, self.pivrec)

    def write_touchstone(self, path: str | os.PathLike, form: str = "s") -> None:
        """Writes the array as a Touchstone file of N ports (name it .sNp) at the operating
        frequency: form "s" the S-parameters of the array's own ports against the
        element's matched admittance ("# GHZ S RI R 1", a lone element reads S11 = 0),
        form "y" YMUT as the matrix file keeps it ("# GHZ Y RI R 1")."""
        from .export import write_touchstone
        write_touchstone(path, self, form)

    # ------------------------------------------------------------------ scan directions
    @_renamed(bits="phase_bits")
    def solve(self, theta: float, phi: float, phase_bits: int = _BITS, coupled: bool = _COUPLED,
              efficiency: Union[int, str] = _EFFICIENCY) -> ScanResult:
        """The scan stage for one direction.

        theta, phi   scan direction, degrees
        phase_bits   phase-shifter bits, 0 (none) to 16 (older spelling bits=, deprecated)
        coupled      solve with the mutual coupling (else the free excitation)
        efficiency   "none" (0), "uniform" (1) or "tapered" (2), as the programs' EFFMODE
        """
        rules.check("phase_bits", phase_bits)
        r = self._engine.scan(theta, phi, phase_bits, coupled, _effmode(efficiency))
        result = ScanResult(float(np.float32(theta)), float(np.float32(phi)), phase_bits, coupled, r["excitation"],
                            r["currents"], r["power"], r["efficiency"], r["normalised"])
        return self._noted(result)

    @_renamed(bits="phase_bits")
    def solve_many(self, theta: Sequence[float] | np.ndarray, phi: Sequence[float] | np.ndarray | float,
                   phase_bits: int = _BITS, coupled: bool = _COUPLED,
                   efficiency: Union[int, str] = _EFFICIENCY, threads: int = _THREADS,
                   progress: Progress = None) -> ScanSweep:
        """Many scan directions at once (theta and phi in degrees, broadcast together);
        each direction gives the same numbers as solve(). progress(done, total) after every
        group of directions."""
        th, ph = np.broadcast_arrays(_angles(theta), _angles(phi))
        th, ph = th.ravel().copy(), ph.ravel().copy()
        rules.check("phase_bits", phase_bits)
        x, eff = self._engine.scan_many(th, ph, phase_bits, coupled, _effmode(efficiency), rules.threads(threads),
                                        progress)
        result = ScanSweep(th, ph, phase_bits, coupled, x, eff)
        return self._noted(result)

    def write_adjusted_array(self, scan: ScanResult, path: str | os.PathLike) -> None:
        """Writes a copy of the array file with the scan's coupled currents as coefficients,
        whole (a temporary name beside it, renamed when complete)."""
        self._engine.write_adjusted_array(scan.currents, os.fspath(path))

    # ------------------------------------------------------------------ active admittance
    def active_admittance(self, currents: CurrentsLike, element: int) -> Optional[complex]:
        """The normalised active admittance of `element` (1..N) under the normalised
        currents (a ScanResult uses its .currents); None when the element carries none."""
        x = currents.currents if isinstance(currents, ScanResult) else currents
        return self._engine.active_admittance(np.asarray(x, dtype=np.complex64), element)

    def admittance_sweep(self, element: int, phi: float, theta: Sequence[float],
                         coupled: bool = _COUPLED) -> AdmittanceSweep:
        """The active admittance of `element` (1..N) against theta = (start, stop, step)
        degrees in the plane phi (degrees), without phase shifters."""
        angle, y = self._engine.admittance_sweep(element, phi, _range(theta), coupled)
        return AdmittanceSweep(element, phi, coupled, angle, y)

    # ------------------------------------------------------------------ far field
    @staticmethod
    def _radiating(currents: CurrentsLike) -> np.ndarray:
        if isinstance(currents, ScanResult):
            return currents.radiating_currents
        return np.ascontiguousarray(currents, dtype=np.complex64)

    def cut(self, currents: CurrentsLike, kind: str, fixed: float, angles: Sequence[float],
            output: Union[int, str] = int(_ANALYSES["cuts"]["code"]), threads: int = _THREADS) -> Cut:
        """A principal cut of the array field, as the pattern stage computes it.

        currents   a ScanResult (its currents times the root of its efficiency, as the
                   programs radiate them) or the element currents themselves
        kind       "conical" (theta = fixed, phi over `angles`) or "great_circle"
                   (phi = fixed, theta over `angles`)
        angles     (start, stop, step) degrees, at most 2401 angles
        output     "etheta" .. "power" or the code 1..9
        """
        if kind not in ("conical", "great_circle"):
            raise ValueError(f"cuts are conical or great_circle, not {kind!r}")
        code = _code(output)
        angle, _, db, degrees = self._engine.cut(self._radiating(currents), code, kind == "conical", fixed,
                                                 _range(angles), rules.threads(threads))
        return Cut(kind, code, float(fixed), angle, db, degrees)

    def survey(self, currents: CurrentsLike, kind: str, inner: Sequence[float], outer: Sequence[float],
               output: Union[int, str] = int(_ANALYSES["surveys"]["code"]), threads: int = _THREADS,
               progress: Progress = None) -> Survey:
        """A pattern survey over a grid (inner and outer as (start, stop, step)):
        "conic" (inner phi, outer theta), "great_circle" (inner theta, outer phi),
        "az_over_el", "el_over_az", "az_and_el" (degrees) or "uv" (direction cosines).
        output: by default the power (code 9), as a study file's survey.
        progress(done, total) in points, after every batch."""
        code = _code(output)
        i, o, db, degrees = self._engine.survey(self._radiating(currents), code, kind, _range(inner),
                                                _range(outer), rules.threads(threads), progress)
        shape = (o.size, i.size)
        return Survey(kind, code, i, o, db.reshape(shape), degrees.reshape(shape))

    def pattern(self, currents: CurrentsLike, theta: np.ndarray | Sequence[float] | float,
                phi: np.ndarray | Sequence[float] | float, output: Union[int, str] = 1,
                threads: int = _THREADS) -> Tuple[np.ndarray, np.ndarray]:
        """The output in any directions (theta, phi degrees, broadcast together), as a cut
        computes it: (dB, degrees) arrays of the broadcast shape."""
        th, ph = np.broadcast_arrays(_angles(theta), _angles(phi))
        db, degrees = self._engine.directions(self._radiating(currents), _code(output), th.ravel().copy(),
                                              ph.ravel().copy(), rules.threads(threads))
        return db.reshape(th.shape), degrees.reshape(th.shape)

    def polarisations(self, currents: CurrentsLike, theta: np.ndarray | Sequence[float] | float,
                      phi: np.ndarray | Sequence[float] | float) -> Dict[str, Tuple[np.ndarray, np.ndarray]]:
        """All nine polarisation outputs in the directions: {name: (dB, degrees)}."""
        return {name: self.pattern(currents, theta, phi, code) for name, code in OUTPUTS.items()}

    def field(self, currents: CurrentsLike, theta: float, phi: float) -> Tuple[complex, complex]:
        """(E theta, E phi) of the array field in one direction (degrees)."""
        return self._engine.field(self._radiating(currents), theta, phi)

    # ------------------------------------------------------------------ array analyses
    @_renamed(bits="phase_bits")
    def active_reflection(self, theta, phi, phase_bits: int = _BITS, reference: Optional[complex] = None,
                          threads: int = _THREADS, coupled: bool = _COUPLED) -> ActiveReflection:
        """Gamma of every element with the beam steered to each (theta, phi) (degrees,
        broadcast together). reference: the admittance Gamma is measured against (default
        each element's isolated self admittance, so an element alone reads 0). coupled
        False: the elements alone with their matched sources, as every analysis takes it."""
        th, ph = _scans(theta, phi)
        rules.check("phase_bits", phase_bits)
        g = self._engine.active_reflection(th, ph, phase_bits, rules.admittance("reference", reference),
                                           rules.threads(threads), coupled)
        result = ActiveReflection(th, ph, g)
        return self._noted(result)

    @_renamed(bits="phase_bits")
    def active_reflection_summary(self, theta, phi, phase_bits: int = _BITS,
                                  reference: Optional[complex] = None,
                                  threads: int = _THREADS, coupled: bool = _COUPLED) -> ReflectionSummary:
        """Worst, centre-element and average |Gamma| per scan direction, without keeping
        every element's Gamma (for maps over many directions)."""
        th, ph = _scans(theta, phi)
        rules.check("phase_bits", phase_bits)
        r = self._engine.active_reflection_summary(th, ph, phase_bits, rules.admittance("reference", reference),
                                                   rules.threads(threads), coupled)
        result = ReflectionSummary(th, ph, r["worst"], r["worst_element"], r["centre"], r["average"],
                                   r["centre_element"])
        return self._noted(result)

    def embedded_patterns(self, elements: Sequence[int], phi: float = float(_EMBEDDED["phi"]),
                          theta: Sequence[float] = tuple(_EMBEDDED["theta"]),
                          output: Union[int, str] = int(_EMBEDDED["code"]),
                          element: str = str(_EMBEDDED["element"]), threads: int = _THREADS,
                          coupled: bool = _COUPLED) -> EmbeddedPatterns:
        """Embedded patterns of `elements` (1..N; none: the centre element, as a study file's
        [analyses.embedded_patterns]) in the great circle at phi, theta =
        (start, stop, step) degrees; output by default the power (code 9,
        DEFAULTS["embedded_output"]), as arrayscan and arraystudy give it; element: "model"
        (the element current model), "isotropic" or "cosine". The average costs N solves."""
        code = _code(output)
        angle, each, average, isolated, dbi = self._engine.embedded_patterns(
            [int(e) for e in elements], phi, _range(theta), code, element, rules.threads(threads), coupled)
        driven = dbi.pop("elements")
        result = EmbeddedPatterns(float(phi), angle, np.asarray(driven, dtype=np.int32), each, average, isolated,
                                  code, **dbi)
        return self._noted(result)

    def network_power(self, element: str = "model", threads: int = _THREADS) -> dict:
        """The power bookkeeping of the array's network: "passivity", the smallest over the
        largest eigenvalue of the Hermitian part of its own admittance (YMUT minus the
        sources; negative: the network creates power), "smallest", "largest", "exact"
        (False: Lanczos estimates, above 256 elements), "passive", "warning" (the text
        naming the cause, or None) and "far_field_over_network_db", the power the far
        field carries over the hemisphere against the power the network accepts, with the
        beam at broadside (0 dB for a consistent element). A network that is not passive
        is also warned of (PassivityWarning, naming the argument that fixes it)."""
        d = self._engine.network_power(element, rules.threads(threads))
        if d["warning"]:
            warnings.warn(f"{d['warning']} {_PASSIVITY_FIX}", PassivityWarning, stacklevel=2)
        return d

    def beam_figures(self, currents: CurrentsLike, theta: Optional[float] = None, phi: Optional[float] = None,
                     efficiency: Optional[float] = None,
                     element: str = str(_FIGURES["element"]), nodes: Tuple[int, int] = (0, 0),
                     sidelobe_map: bool = bool(_FIGURES["sidelobe_map"]),
                     threads: int = _THREADS, coupled: bool = _COUPLED,
                     reference: Optional[complex] = None) -> BeamFigures:
        """Directivity, realized gain, beamwidths, peak sidelobe and grating lobes of the beam that
        `currents` radiate towards (theta, phi) degrees. A ScanResult gives its normalised
        currents, its efficiency and its direction (theta and phi need not be given; given,
        they must be its own); `efficiency` (power ratio) overrides its efficiency (default 1
        for bare currents, which need theta and phi).
        nodes: the hemisphere rule (0, 0: sized from the array). reference: the source
        admittance behind each port for the realized gain, normalised like YMUT, as
        active_reflection takes it (default each element's isolated self admittance)."""
        if isinstance(currents, ScanResult):
            x = currents.currents
            eff = efficiency if efficiency is not None else (currents.efficiency or 0.0)
            for name, given, own in (("theta", theta, currents.theta), ("phi", phi, currents.phi)):
                if given is not None and np.float32(given) != np.float32(own):
                    raise rules.refused(name, given,
                                        f"differs from the ScanResult's own {own:g}: give it or leave it out")
            theta, phi = currents.theta, currents.phi
        else:
            x = np.ascontiguousarray(currents, dtype=np.complex64)
            eff = 1.0 if efficiency is None else efficiency
            if theta is None or phi is None:
                raise TypeError("beam_figures of bare currents needs theta and phi (a ScanResult carries its own)")
        if not (rules.finite("efficiency", eff) >= 0):
            raise rules.refused("efficiency", eff, "must be 0 or more (a power ratio)")
        d = self._engine.beam_figures(x, theta, phi, eff, element, nodes[0], nodes[1], sidelobe_map,
                                      rules.threads(threads), coupled,
                                      rules.admittance("reference", reference))
        lobes = np.array(d["grating_lobes"], dtype=np.float32).reshape(-1, 2)
        side = d["sidelobe"]
        result = BeamFigures(float(theta), float(phi), d["directivity"], d["directivity_db"], d["efficiency"],
                             d["directivity_efficiency_db"], np.array(d["beamwidth_deg"]), side["level_db"],
                             side["direction"],
                             np.array([p["level_db"] for p in d["plane_sidelobe"]]), lobes, d["grating_onset_deg"],
                             tuple(d["nodes"]), d["realized_gain_db"], d["accepted_share"],
                             d["sidelobe_besides_grating"]["level_db"])
        return self._noted(result)

    @_renamed(bits="phase_bits")
    def monte_carlo(self, theta: float, phi: float, trials: int = int(_TRIALS["trials"]), failed: Sequence[int] = (),
                    failed_share: float = float(_TRIALS["failed_share"]), amplitude_sd_db: Optional[float] = None,
                    phase_sd_deg: float = float(_TRIALS["phase_sd_deg"]), seed: int = int(_TRIALS["seed"]),
                    phase_bits: int = _BITS, efficiency: Union[int, str] = _EFFICIENCY,
                    element: str = str(_TRIALS["element"]), sidelobe_map: bool = bool(_TRIALS["sidelobe_map"]),
                    threads: int = _THREADS, amplitude_sd_relative: Optional[float] = None,
                    coupled: bool = _COUPLED) -> MonteCarlo:
        """Trials of the array steered to (theta, phi) degrees with failed elements (listed,
        1-based, plus a random share 0..1 in each trial) and normal amplitude (dB, or
        amplitude_sd_relative: the standard deviation of the amplitude ratio) and phase
        (degrees) errors of the feeds; the same seed gives the same trials everywhere. Each
        trial reports its realized gain, directivity and coupled efficiency."""
        rules.check("trials", trials)
        rules.check("phase_bits", phase_bits)
        _error_model(failed_share, phase_sd_deg, seed)
        sd_db = _amplitude_sd_db(amplitude_sd_db, amplitude_sd_relative)
        r = self._engine.monte_carlo(theta, phi, phase_bits, trials, [int(e) for e in failed], failed_share,
                                     sd_db, phase_sd_deg, seed, _effmode(efficiency), element,
                                     sidelobe_map, rules.threads(threads), coupled)
        result = MonteCarlo(float(theta), float(phi), TrialFigures(**r["nominal"]), r["sidelobe_db"],
                            r["realized_gain_db"],
                            r["directivity_db"], r["efficiency"])
        return self._noted(result)

    def perturbed_coefficients(self, trial: int = 0, failed: Sequence[int] = (),
                               failed_share: float = float(_TRIALS["failed_share"]),
                               amplitude_sd_db: Optional[float] = None,
                               phase_sd_deg: float = float(_TRIALS["phase_sd_deg"]), seed: int = int(_TRIALS["seed"]),
                               amplitude_sd_relative: Optional[float] = None) -> np.ndarray:
        """The array's feeding coefficients as trial `trial` of monte_carlo perturbs them
        (failed elements zero)."""
        _error_model(failed_share, phase_sd_deg, seed)
        return self._engine.perturbed_coefficients(trial, [int(e) for e in failed], failed_share,
                                                   _amplitude_sd_db(amplitude_sd_db, amplitude_sd_relative),
                                                   phase_sd_deg, seed)

    def __repr__(self) -> str:
        state = "factorised" if self.factorised else "not factorised"
        return (f"CouplingStudy({self.n} elements, {self.model} model, {self.self_conductance_note}, "
                f"FNORM {self.normalised_frequency:g}, {self.frequency_ghz:g} GHz, {state})")

    def _noted(self, result):
        """`result`, marked with the element normalisation its figures were computed with."""
        result.element_note = self.self_conductance_note
        return result

    def _repr_html_(self) -> str:
        """The notebook's summary of the study."""
        import html
        return f"<div><p><code>{html.escape(repr(self))}</code></p></div>"

    def to_network(self):
        """The array's N-port at its operating frequency as a scikit-rf Network: the
        S-parameters write_touchstone writes (against each element's matched admittance, so
        a lone element reads S11 = 0). Needs scikit-rf (Debian package python3-scikit-rf)."""
        from .notebook import to_network
        return to_network(self)

    @property
    def self_conductance_note(self) -> str:
        """The element normalisation, as every output names it: "self_conductance radiated
        (power-consistent element)", "... programs (...)" or, for a loaded matrix, the
        saved matrix's."""
        if self.element is None:
            return "the saved matrix's self conductance"
        if self.element.self_conductance == "radiated":
            return "self_conductance radiated (power-consistent element)"
        return "self_conductance programs (the models' closed form, not power-consistent)"
