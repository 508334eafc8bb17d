"""patcharray: the engine of veskan and vorkan (planar phased arrays of microstrip patches
with mutual coupling) from a script or a notebook.

    import patcharray as pa
    array = pa.lattice(16, 16, frequency_ghz=10.0, dx=0.5, dy=0.5)
    study = pa.CouplingStudy.fill(array, pa.Element(length=1.0, points_per_edge=4, unit="cm"))
    study.factorise()
    scan = study.solve(theta=30, phi=0, phase_bits=4)
    cut = study.cut(scan, "great_circle", fixed=0, angles=(-90, 90, 1))

Files: read_array / write_array (array definition), read_matrix / write_matrix
(coupling matrix), read_currents / write_currents (element currents). Open formats:
CSV (.to_csv of results), Touchstone (CouplingStudy.write_touchstone), NumPy arrays.
A whole study file (TOML) runs as arraystudy runs it: run_study_file("study.toml") writes
its output folder; run_study("study.toml") (or run_study of a dict of the
same tables, or of a Study: read_study("study.toml"), or Study() with its parts set)
returns the same outputs as NumPy arrays in a dict and writes nothing.
Warnings of a run in their own categories (PassivityWarning, OverlapWarning, ...,
all PatcharrayWarning). Errors: FileError (an OSError) for a file refused or missing, ValueError for a value
refused, each with the programs' message or the study file's sentence after the
argument's name and value. DEFAULT_STUDY: the defaults every front end shares.
Angles in degrees, positions in radians at the file
frequency, patch dimensions in the Element's units, frequencies in GHz.
"""

from ._engine import FileError, __version__
from .diagnostics import (ConvergenceWarning, FrequencyWarning, OverlapWarning, PassivityWarning, PatcharrayWarning,
                          SingularMatrixWarning)
from .arrays import ArrayDefinition, lattice, read_array, taper_weights, write_array
from .export import touchstone_text, write_currents_csv, write_table_csv, write_touchstone
from .infinite import SELF_TERMS, InfiniteArray, infinite_array
from .shapes import shaped_array
from .files import CurrentModel, MatrixFile, read_currents, read_matrix, write_currents, write_matrix
from .rules import DEFAULT_STUDY
from .study_file import (ActiveReflectionSettings, AdmittanceSweepSettings, BeamFiguresSettings, CutSettings,
                         EmbeddedPatternsSettings, InfiniteArraySettings, MonteCarloSettings, Study, SurveySettings,
                         read_study, run_study, run_study_file, toml_text)
from .study import (EFFICIENCY, MODELS, OUTPUTS, SURVEYS, UNITS, ActiveReflection, AdmittanceSweep, BeamFigures,
                    CouplingStudy, Cut, Element, EmbeddedPatterns, MonteCarlo, ReflectionSummary,
                    SELF_CONDUCTANCES, ScanResult,
                    ScanSweep, Survey, TrialFigures)

__all__ = [
    "__version__", "FileError", "Study", "read_study", "run_study", "run_study_file", "toml_text", "ArrayDefinition", "lattice", "read_array", "taper_weights",
    "write_array",
    "touchstone_text", "write_currents_csv", "write_table_csv", "write_touchstone",
    "CurrentModel", "MatrixFile", "read_currents", "read_matrix", "write_currents", "write_matrix",
    "EFFICIENCY", "MODELS", "OUTPUTS", "SURVEYS", "UNITS", "AdmittanceSweep", "CouplingStudy", "Cut",
    "Element", "ScanResult", "ScanSweep", "Survey", "ActiveReflection", "ReflectionSummary", "EmbeddedPatterns",
    "BeamFigures", "MonteCarlo", "SELF_CONDUCTANCES", "TrialFigures", "SELF_TERMS", "InfiniteArray", "infinite_array", "DEFAULT_STUDY",
    "PatcharrayWarning", "PassivityWarning", "OverlapWarning", "ConvergenceWarning", "FrequencyWarning",
    "SingularMatrixWarning",
    "shaped_array",
    "ActiveReflectionSettings", "AdmittanceSweepSettings", "BeamFiguresSettings", "CutSettings",
    "EmbeddedPatternsSettings", "InfiniteArraySettings", "MonteCarloSettings", "SurveySettings",
]
