"""A study run with its outputs returned as NumPy arrays or written as arraystudy writes
them: from a TOML file, a dict of the same tables, or the engine's own Study built or
changed in Python."""

import json
import math
import os
import re
from collections.abc import Mapping
from typing import Optional, Union

from . import _engine, rules
from .diagnostics import issue

_BARE_KEY = re.compile(r"^[A-Za-z0-9_-]+$")


def _key(key: str) -> str:
    return key if _BARE_KEY.match(key) else json.dumps(key)


def _value(v) -> str:
    if isinstance(v, bool):
        return "true" if v else "false"
    if isinstance(v, int) or type(v).__name__.startswith(("int", "uint")):
        return str(int(v))
    if isinstance(v, float) or type(v).__name__.startswith("float"):
        f = float(v)
        if math.isnan(f):
            return "nan"
        if math.isinf(f):
            return "inf" if f > 0 else "-inf"
        return repr(f)
    if isinstance(v, str):
        return json.dumps(v)  # a TOML basic string: JSON's escapes are TOML's
    if isinstance(v, (list, tuple)):
        return "[" + ", ".join(_value(x) for x in v) + "]"
    raise TypeError(f"a study value must be a number, a string, a boolean or a list of them, not {v!r}")


def toml_text(study: Mapping, prefix: str = "") -> str:
    """The study file's text of `study`: keys and values first, then its tables and arrays
    of tables, each under its dotted name. (For writing a study file; run_study reads a
    dict's tables directly.)"""
    lines, tables = [], []
    for key, v in study.items():
        name = f"{prefix}.{_key(key)}" if prefix else _key(key)
        if isinstance(v, Mapping):
            tables.append((name, [v], False))
        elif isinstance(v, (list, tuple)) and v and all(isinstance(t, Mapping) for t in v):
            tables.append((name, v, True))
        else:
            lines.append(f"{_key(key)} = {_value(v)}")
    text = "".join(line + "\n" for line in lines)
    for name, items, many in tables:
        for t in items:
            text += f"\n[[{name}]]\n" if many else f"\n[{name}]\n"
            text += toml_text(t, name)
    return text


# The engine's own study (study::Study), its parts changed in place:
# s = Study(); s.element.length = 0.009; s.analyses.monte_carlo = MonteCarloSettings().
Study = _engine.Study
# The settings of each analysis, assigned to a Study's analyses to ask for it.
ActiveReflectionSettings = _engine.ActiveReflectionSettings
EmbeddedPatternsSettings = _engine.EmbeddedPatternsSettings
BeamFiguresSettings = _engine.BeamFiguresSettings
MonteCarloSettings = _engine.MonteCarloSettings
AdmittanceSweepSettings = _engine.AdmittanceSweepSettings
InfiniteArraySettings = _engine.InfiniteArraySettings
CutSettings = _engine.CutSettings
SurveySettings = _engine.SurveySettings

StudyLike = Union[str, os.PathLike, Mapping, _engine.Study]


def read_study(study: Union[str, os.PathLike, Mapping]) -> _engine.Study:
    """The Study of a study file (TOML) or of a dict of its tables, read as arraystudy reads
    it, to be changed and run (run_study, run_study_file)."""
    if isinstance(study, Mapping):
        return _engine.study_of_tables(study, "<study dict>")
    return _engine.read_study(os.fspath(study))


def run_study(study: StudyLike, memory_limit: Optional[int] = None, threads: int = 0) -> dict:
    """Runs a study and returns its outputs as NumPy arrays in a dict, writing no file.

    `study` is a study file (TOML), a dict of its tables (relative file names then from
    the current folder; messages name it '<study dict>') or a Study, checked by the same
    rules as a study file (messages name it by its `file`, "<Study>"). The dict holds currents
    (directions, N), efficiency, cuts and surveys (each a dict of the directions computed
    and their values), admittance, beam_figures, active_reflection, embedded_patterns,
    monte_carlo and infinite_array as the study asks, in the shapes of arraystudy's .npy
    files, and the run's notes ("notes"); [output] is not used. `threads` (1 to 1024) takes
    the place of the study's own `threads` key; 0 keeps the key, or the CPUs this process may
    use. The run's warnings are issued in their categories (patcharray.PassivityWarning, ...)."""
    threads = rules.threads(threads)
    if isinstance(study, _engine.Study):
        return issue(_engine.run_study_object(study, memory_limit, threads))
    if isinstance(study, Mapping):
        return issue(_engine.run_study_tables(study, "<study dict>", memory_limit, threads))
    return issue(_engine.run_study(os.fspath(study), memory_limit, threads))


def run_study_file(path: Union[str, os.PathLike, _engine.Study], memory_limit: Optional[int] = None,
                   threads: int = 0) -> dict:
    """Runs a study file (TOML), or a Study, as arraystudy does, writing its output folder
    (study.outputs.folder); returns the seconds of each stage, the solver path taken
    ("solver_path") and the run's notes ("notes"). `threads` as run_study's. Its warnings
    are issued in their categories (patcharray.PassivityWarning, OverlapWarning,
    ConvergenceWarning, ...)."""
    if isinstance(path, _engine.Study):
        return issue(_engine.run_study_object_files(path, memory_limit, rules.threads(threads)))
    return issue(_engine.run_study_file(os.fspath(path), memory_limit, rules.threads(threads)))
