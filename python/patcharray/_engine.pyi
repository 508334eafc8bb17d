"""Type stub of the extension module patcharray._engine (use the patcharray package).

Units: angles in degrees; element positions in radians of free-space phase at the array
file's frequency; patch lengths in the unit given by metres_per_unit; frequencies in GHz;
admittances dimensionless (normalised to the element's conductance)."""

from typing import Any, Callable, Dict, List, Optional, Tuple

import numpy as np

Progress = Optional[Callable[[int, int], None]]
Range = Tuple[float, float, float]

__version__: str  # the version of the programs and tools this engine was built with

class FileError(OSError):
    """A file refused by the programs' readers (missing, short, out of range); the message
    names the file and the problem."""

def read_array(path: str) -> Tuple[float, np.ndarray, np.ndarray, np.ndarray, np.ndarray]:
    """(file frequency GHz, x, y, z radians float32, coefficients complex64)."""
def write_array(path: str, frequency_ghz: float, x: np.ndarray, y: np.ndarray, z: np.ndarray,
                coefficients: np.ndarray) -> None: ...
def read_matrix(path: str) -> Tuple[int, float, float, np.ndarray, np.ndarray, np.ndarray]:
    """(NEL, GNORM, FNORM, YMUT (N, N) complex64, YLU (N, N), PIVREC (N,) int32 1-based)."""
def write_matrix(path: str, gnorm: float, fnorm: float, pivsgn: float, ymut: np.ndarray, ylu: np.ndarray,
                 pivrec: np.ndarray) -> None: ...
def read_currents(path: str) -> Tuple[int, float, np.ndarray, np.ndarray, np.ndarray]:
    """(mode, k rad/m, positions m (n, 3) float32, J (n, 3) complex64, M (n, 3) complex64)."""
def write_currents(path: str, mode: int, k: float, position: np.ndarray, electric: np.ndarray,
                   magnetic: np.ndarray) -> None: ...
def write_text(path: str, text: str) -> None:
    """Writes a text file whole, through a private temporary file renamed into place."""
def lattice(rows: int, columns: int, dx: float, dy: float, z: float, lattice: str, unit: str,
            frequency_ghz: float, taper_x: str, taper_y: str,
            steer: Optional[Tuple[float, float]]) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, str]:
    """mkarray's lattice: (x, y, z radians, coefficients, description)."""
def shaped(keys: dict, dx: float, dy: float, z: float, lattice: str, unit: str, frequency_ghz: float, taper_x: str,
           taper_y: str, steer: Optional[Tuple[float, float]]) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, str]:
    """A shaped array from the study file's [array] shape keys: (x, y, z radians, coefficients, description)."""
def taper_weights(taper: str, n: int) -> np.ndarray: ...
def pmagc(values: np.ndarray) -> Tuple[np.ndarray, np.ndarray]:
    """(dB, degrees) of each value; modulus <= 1e-12 gives (-240, 0)."""
NAMES: dict  # survey_kinds, element_patterns (lists), efficiency_modes (name: EFFMODE): the study layer's tables
DEFAULTS: dict  # points_per_edge, efficiency, element_pattern, reference, embedded_output: the defaults every front end shares
def amplitude_sd_db_of_relative(relative: float) -> float: ...
def run_study(path: str, memory_limit: Optional[int] = None, threads: int = 0) -> dict:
    """Runs a study file (TOML) and returns its outputs as NumPy arrays, writing no file:
    currents (directions, N), efficiency, cuts and surveys (each: directions, values),
    admittance, beam_figures, active_reflection, embedded_patterns, monte_carlo,
    infinite_array, as the study asks; the shapes of arraystudy's .npy files; "diagnostics",
    the run's notes and warnings as (kind, topic, text)."""
def run_study_text(text: str, name: str, memory_limit: Optional[int] = None, threads: int = 0) -> dict: ...
def run_study_tables(tables: Dict[str, Any], name: str, memory_limit: Optional[int] = None,
                     threads: int = 0) -> dict:
    """The same from a dict of the study file's tables (no text in between)."""
def run_study_file(path: str, memory_limit: Optional[int] = None, threads: int = 0) -> dict:
    """Runs a study file (TOML) as arraystudy does, writing its outputs; seconds of each stage,
    "solver_path", the path the coupled solve took and why, and "diagnostics", the run's notes
    and warnings as (kind, topic, text)."""
def read_study(path: str) -> "Study":
    """The Study of a study file (TOML), read as arraystudy reads it."""
def study_of_tables(tables: Dict[str, Any], name: str) -> "Study": ...
def run_study_object(study: "Study", memory_limit: Optional[int] = None, threads: int = 0) -> dict:
    """Runs a Study, checked by the rule table as a study file is; outputs as run_study's."""
def run_study_object_files(study: "Study", memory_limit: Optional[int] = None, threads: int = 0) -> dict:
    """Runs a Study, checked as a study file is, writing its output folder; as run_study_file."""

# study::Study and its parts (bind_study_class.cpp); words where the study file has words.
Range3 = Tuple[float, float, float]
class StudyLattice:
    rows: int
    columns: int
    triangular: bool
    dx: float
    dy: float
    frequency_ghz: float
class StudyArray:
    file: Optional[str]
    lattice: StudyLattice
    jitter: float
    seed: int
class StudyElement:
    model: str  # "edge_pair" or "rect_patch"
    length: float
    width: float
    metres_per_unit: float
    pol: float
    points_per_edge: int
    ratio_db: float
    fnorm: float
    self_conductance: str  # "radiated" or "programs"
class StudyScan:
    directions: List[Tuple[float, float]]
    phase_bits: int
    coupled: bool
class CutSettings:
    def __init__(self) -> None: ...
    conical: bool
    fixed: float
    range: Range3
    code: int
    directions: List[int]
class SurveySettings:
    def __init__(self) -> None: ...
    kind: str
    inner: Range3
    outer: Range3
    code: int
    labels: bool
    directions: List[int]
class ActiveReflectionSettings:
    def __init__(self) -> None: ...
    reference: Any  # "isolated", "broadside" or a complex admittance
    summary: bool
    elements: List[int]
    directions: List[int]
class EmbeddedPatternsSettings:
    def __init__(self) -> None: ...
    elements: List[int]
    phi: float
    theta: Range3
    code: int
    element: str
class BeamFiguresSettings:
    def __init__(self) -> None: ...
    sidelobe_map: bool
    directions: List[int]
    reference: Optional[complex]
    broadside_reference: bool
    element: str
class MonteCarloSettings:
    def __init__(self) -> None: ...
    trials: int
    failed: List[int]
    failed_share: float
    amplitude_sd_db: float
    phase_sd_deg: float
    seed: int
    sidelobe_map: bool
    directions: List[int]
    element: str
class AdmittanceSweepSettings:
    def __init__(self) -> None: ...
    element: int
    phi: float
    theta: Range3
class InfiniteArraySettings:
    def __init__(self) -> None: ...
    programs_self: bool
    window: float
    reference: Optional[complex]
    map: int
    scan_limit: Optional[float]
class StudyAnalyses:
    currents: bool
    efficiency: str  # "none", "uniform" or "tapered"
    cuts: List[CutSettings]
    surveys: List[SurveySettings]
    network_check: Optional[bool]
    admittance_sweep: Optional[AdmittanceSweepSettings]
    active_reflection: Optional[ActiveReflectionSettings]
    embedded_patterns: Optional[EmbeddedPatternsSettings]
    beam_figures: Optional[BeamFiguresSettings]
    monte_carlo: Optional[MonteCarloSettings]
    infinite_array: Optional[InfiniteArraySettings]
class StudyOutputs:
    folder: str
    csv: bool
    npy: bool
    report: bool
    svg: bool
    touchstone: bool
class StudySolver:
    path: str  # "auto", "dense", "structured" or "compressed"
    residual: float
    max_iterations: int
    accept_unconverged: bool
ANALYSES: Dict[str, Any]  # each analysis module of the registry by its [analyses] key: its settings class
class Study:
    """A study as study::run takes it; Study() holds the defaults of every front end."""
    def __init__(self) -> None: ...
    file: str
    array: StudyArray
    element: StudyElement
    scan: StudyScan
    analyses: StudyAnalyses
    outputs: StudyOutputs
    solver: StudySolver
    threads: int
def touchstone_text(ymut: np.ndarray, fnorm: float, frequency_ghz: Optional[float], source: str,
                    form: str = "s") -> str: ...

def infinite_array(model: str, length: float, width: float, pol: float, npts: int, ratio_db: float,
                   metres_per_unit: float, frequency_ghz: float, fnorm: float, dx_m: float, dy_m: float,
                   offset_m: float, theta: np.ndarray, phi: np.ndarray, programs_self: bool, window: float,
                   reference: Optional[complex] = ..., threads: int = ...) -> Dict[str, Any]: ...
def slab_surface_waves(permittivity: float, thickness_m: float, loss_tangent: float,
                       frequency_ghz: float) -> List[Dict[str, Any]]: ...
def slab_cutoff_thickness(kind: str, order: int, permittivity: float, frequency_ghz: float) -> float: ...
def lone_element_on_slab(model: str, length: float, width: float, pol: float, npts: int, ratio_db: float,
                         metres_per_unit: float, frequency_ghz: float, fnorm: float, permittivity: float,
                         thickness_m: float) -> Dict[str, Any]: ...
def slab_conductance(model: str, length: float, width: float, pol: float, npts: int, ratio_db: float,
                     metres_per_unit: float, frequency_ghz: float, fnorm: float, x_m: List[float], y_m: List[float],
                     permittivity: float, thickness_m: float) -> Dict[str, Any]: ...
def infinite_array_slab(model: str, length: float, width: float, pol: float, npts: int, ratio_db: float,
                        metres_per_unit: float, frequency_ghz: float, fnorm: float, dx_m: float, dy_m: float,
                        offset_m: float, permittivity: float, thickness_m: float, loss_tangent: float,
                        theta: np.ndarray, phi: np.ndarray, reach: float = ...,
                        reference: Optional[complex] = ..., threads: int = ...) -> Dict[str, Any]: ...
class CouplingStudy:
    @staticmethod
    def fill(array_path: str, model: str, length: float, width: float, pol: float, npts: int,
             ratio_db: float, fnorm: float, metres_per_unit: float, scratch_file: str, threads: int = 0,
             progress: Progress = None, self_conductance: str = "closed_form") -> "CouplingStudy":
        """The element model's fill: lengths in units of metres_per_unit metres, ratio in dB,
        pol 0 linear / -1 RHC / +1 LHC / 2 H-plane, npts points per edge 1..5000."""
    @staticmethod
    def fill_array(frequency_ghz: float, x: np.ndarray, y: np.ndarray, z: np.ndarray, coefficients: np.ndarray,
                   model: str, length: float, width: float, pol: float, npts: int, ratio_db: float,
                   fnorm: float, metres_per_unit: float, scratch_file: str, threads: int = 0,
                   progress: Progress = None, self_conductance: str = "closed_form",
                   memory_limit: Optional[int] = None) -> "CouplingStudy":
        """The same fill of an array in memory (positions in radians at frequency_ghz): no
        array file, no element limit but memory (memory_limit bytes, or what is available)."""
    @staticmethod
    def load(matrix_path: str, current_path: str, array_path: str) -> "CouplingStudy": ...
    @staticmethod
    def load_array(matrix_path: str, current_path: str, frequency_ghz: float, x: np.ndarray, y: np.ndarray,
                   z: np.ndarray, coefficients: np.ndarray) -> "CouplingStudy":
        """The same for an array in memory (no array file)."""
    def factorise(self, threads: int = 0, progress: Progress = None) -> bool:
        """LUDCMC; True when a row of zeros was met."""
    @property
    def factorised(self) -> bool: ...
    def save(self, matrix_path: str, current_path: str) -> None: ...
    def write_adjusted_array(self, coefficients: np.ndarray, path: str) -> None: ...
    def scan(self, theta: float, phi: float, bits: int, coupled: bool, effmode: int) -> dict:
        """{'excitation', 'currents', 'power', 'normalised', 'efficiency' (power ratio or None)}."""
    def scan_many(self, theta: np.ndarray, phi: np.ndarray, bits: int, coupled: bool, effmode: int,
                  threads: int = 0, progress: Progress = None) -> Tuple[np.ndarray, np.ndarray]:
        """((D, N) currents, (D,) efficiency, NaN where undefined)."""
    def active_admittance(self, currents: np.ndarray, element: int) -> Optional[complex]: ...
    def admittance_sweep(self, element: int, phi: float, theta: Range,
                         coupled: bool) -> Tuple[np.ndarray, np.ndarray]: ...
    def cut(self, currents: np.ndarray, code: int, conical: bool, fixed: float, range: Range,
            threads: int = 0) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]: ...
    def survey(self, currents: np.ndarray, code: int, kind: str, inner: Range, outer: Range, threads: int = 0,
               progress: Progress = None) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray]: ...
    def directions(self, currents: np.ndarray, code: int, theta: np.ndarray, phi: np.ndarray,
                   threads: int = 0) -> Tuple[np.ndarray, np.ndarray]: ...
    def field(self, currents: np.ndarray, theta: float, phi: float) -> Tuple[complex, complex]: ...
    # The array analyses. Each factorises its own copy of YMUT; element is "model" (the
    # element current model), "isotropic" or "cosine" (power pattern cos theta).
    def active_reflection(self, theta: np.ndarray, phi: np.ndarray, bits: int = 0,
                          reference: Optional[complex] = None, threads: int = 0, coupled: bool = True) -> np.ndarray:
        """(D, N) complex64 Gamma = (Yref - Yact)/(Yref + Yact) of every element with the beam
        steered to (theta[d], phi[d]) degrees; reference dimensionless like YMUT (None: each
        element's YMUT(m,m)/2)."""
    def active_reflection_summary(self, theta: np.ndarray, phi: np.ndarray, bits: int = 0,
                                  reference: Optional[complex] = None, threads: int = 0,
                                  coupled: bool = True) -> dict:
        """{'worst', 'worst_element' (1-based), 'centre', 'average'}: |Gamma| per direction,
        and 'centre_element' (1-based)."""
    def embedded_patterns(self, elements: List[int], phi: float, theta: Range, code: int,
                          element: str = "model", threads: int = 0,
                          coupled: bool = True) -> Tuple[np.ndarray, np.ndarray, np.ndarray, np.ndarray, dict]:
        """(theta degrees, (K, D) dB of each driven element, average dB, isolated dB, the same
        in dBi: {'element_dbi', 'element_realized_dbi', 'average_dbi', 'average_realized_dbi',
        'isolated_dbi'}) in the great circle at phi degrees, output code 1..9."""
    def network_power(self, element: str = "model", threads: int = 0) -> dict: ...
    def beam_figures(self, currents: np.ndarray, theta: float, phi: float, efficiency: float,
                     element: str = "model", theta_nodes: int = 0, phi_nodes: int = 0,
                     sidelobe_map: bool = True, threads: int = 0, coupled: bool = True,
                     reference: Optional[complex] = None) -> dict:
        """{'directivity' (power ratio), 'directivity_db' (dBi), 'efficiency' (power ratio),
        'directivity_efficiency_db' (D times the coupled efficiency, dBi; not a gain),
        'realized_gain_db' (dBi), 'accepted_share', 'beamwidth_deg' (scan plane, across), 'sidelobe' and 'plane_sidelobe'
        ({'level_db' below the peak, 'direction' (theta, phi) degrees or None without a sidelobe}), 'grating_lobes' [(theta, phi)
        degrees], 'grating_onset_deg' (or None), 'nodes'} of the beam towards (theta, phi)."""
    def monte_carlo(self, theta: float, phi: float, bits: int, trials: int, failed: List[int],
                    failed_share: float, amplitude_sd_db: float, phase_sd_deg: float, seed: int, effmode: int,
                    element: str = "model", sidelobe_map: bool = True, threads: int = 0,
                    coupled: bool = True) -> dict:
        """{'nominal': {'sidelobe_db', 'directivity_db' (dBi), 'efficiency' (coupled, power
        ratio), 'realized_gain_db' (dBi)}, and the same four as (trials,) float64 arrays}; failed 1-based,
        failed_share 0..1, amplitude errors dB, phase errors degrees (standard deviations)."""
    def perturbed_coefficients(self, trial: int, failed: List[int], failed_share: float,
                               amplitude_sd_db: float, phase_sd_deg: float, seed: int) -> np.ndarray:
        """(N,) complex64: the array file's coefficients as trial `trial` perturbs them."""
    @property
    def overlap_warning(self) -> Optional[str]:
        """The warning of patches that touch or overlap, for a filled matrix."""
    @property
    def size(self) -> int: ...
    @property
    def fnorm(self) -> float: ...
    @property
    def gnorm(self) -> float: ...
    @property
    def pivsgn(self) -> float: ...
    @property
    def frequency_ghz(self) -> float:
        """The array file's frequency, GHz."""
    @property
    def ymut(self) -> np.ndarray: ...
    @property
    def ylu(self) -> np.ndarray: ...
    @property
    def pivrec(self) -> np.ndarray: ...
# The study layer's defaults and rules (bind_rules.cpp).
def default_study() -> dict:
    """The defaults of every front end, by the study file's tables and keys."""
def refusal(name: str, value: float) -> Optional[str]: ...
def rule_sentence(name: str) -> str: ...
def rule_names() -> List[str]: ...
def admittance_refusal(g: float, b: float) -> Optional[str]: ...
def cut_points_refusal(count: int) -> Optional[str]: ...
def scan_theta_refusal(theta: float) -> Optional[str]: ...

# The patch in ohms across a band (bind_band.cpp): lengths in metres, frequencies in GHz.
class PatchInOhms:
    def __init__(self, eps_r: float, height: float, width: float, length: float, tan_delta: float = 0.0,
                 conductivity: float = ..., feed: str = "inset", feed_position: float = 0.0,
                 probe_radius: float = 0.25e-3, port_ohm: float = 50.0, model: str = "rect_patch",
                 points_per_edge: int = 20) -> None: ...
    resonant_frequency_ghz: float
    feed_ratio: float
    port_ohm: float
    radiation_q: float
    total_q: float
    def input_impedance(self, frequency_ghz: np.ndarray) -> np.ndarray: ...
    def reflection(self, frequency_ghz: np.ndarray) -> np.ndarray: ...
    def conductances(self, frequency_ghz: float) -> dict: ...
    def impedance_band(self, lower_ghz: float, upper_ghz: float, vswr: float = 2.0) -> dict: ...
def patch_network(element: PatchInOhms, x: np.ndarray, y: np.ndarray, frequency_ghz: float,
                  form: str = "s") -> np.ndarray: ...
def patch_active_reflection(element: PatchInOhms, x: np.ndarray, y: np.ndarray, frequency_ghz: float,
                            incident: np.ndarray) -> np.ndarray: ...
def write_band_touchstone(path: str, element: PatchInOhms, x: np.ndarray, y: np.ndarray,
                          frequency_ghz: np.ndarray, version: int = 1, block: int = 64, anchors: int = 0) -> None: ...
def design_patch(eps_r: float, height: float, resonant_frequency_ghz: float) -> Tuple[float, float]: ...
def inset_for_resistance(length: float, edge_resistance: float, resistance: float) -> float: ...
