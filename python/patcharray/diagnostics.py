"""The warnings of the engine's runs, each in its own category so that a script can
filter them (warnings.simplefilter("error", patcharray.PassivityWarning)). The engine
prints nothing: a run hands back its notes and warnings, and the package issues the
warnings here with warnings.warn."""

import warnings
from typing import Iterable, Tuple


class PatcharrayWarning(UserWarning):
    """A warning of the engine: the run went on, but a figure may mislead."""


class PassivityWarning(PatcharrayWarning):
    """The array's network is not passive: it creates power, and |Gamma| may exceed 1."""


class OverlapWarning(PatcharrayWarning, RuntimeWarning):
    """Patches touch or overlap: their coupling is outside the element model's reach."""


class ConvergenceWarning(PatcharrayWarning):
    """An iterative solve stopped short of its residual: its currents are those reached."""


class FrequencyWarning(PatcharrayWarning):
    """A matrix saved at another normalised frequency than the one used."""


class SingularMatrixWarning(PatcharrayWarning, RuntimeWarning):
    """The admittance matrix is singular or nearly so: the currents are not to be trusted."""


_CATEGORIES = {
    "passivity": PassivityWarning,
    "overlap": OverlapWarning,
    "convergence": ConvergenceWarning,
    "frequency": FrequencyWarning,
    "singular": SingularMatrixWarning,
}


def category(topic: str) -> type:
    """The warning category of an engine diagnostic's topic."""
    return _CATEGORIES.get(topic, PatcharrayWarning)


def issue(result: dict, stacklevel: int = 3) -> dict:
    """Issues the warnings a run handed back in result["diagnostics"] (kind, topic, text)
    and keeps its notes, in order, as result["notes"]."""
    diagnostics: Iterable[Tuple[str, str, str]] = result.pop("diagnostics", ())
    notes = []
    for kind, topic, text in diagnostics:
        if kind == "warning":
            warnings.warn(text, category(topic), stacklevel=stacklevel)
        else:
            notes.append(text)
    result["notes"] = notes
    return result
