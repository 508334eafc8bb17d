"""The defaults and the rules every front end shares, from the study layer.

DEFAULT_STUDY holds the defaults of a default-made study by the study file's tables and
keys (read-only); the package's keyword defaults read it, so that a call without an
argument computes what a study file without the key computes. The checks refuse a value
with the study layer's sentence after the argument's name and value ("trials 0: must be 1
to 1000000"), as the study file refuses it after its key ("[analyses.monte_carlo] trials =
0: must be 1 to 1000000") and arrayscan after its option ("--trials 0: must be 1 to
1000000")."""

from __future__ import annotations

import math
import types
from typing import Any, Mapping, Optional, Sequence

import numpy as np

from . import _engine


def _frozen(d: Mapping) -> Mapping:
    return types.MappingProxyType({k: _frozen(v) if isinstance(v, Mapping) else v for k, v in d.items()})


DEFAULT_STUDY: Mapping[str, Any] = _frozen(_engine.default_study())


def shown(value: Any) -> str:
    """A value as the refusals show it: numbers as the study layer writes them (1e+30)."""
    if isinstance(value, bool) or not isinstance(value, (int, float, np.integer, np.floating)):
        return repr(value)
    if isinstance(value, (int, np.integer)):
        return str(int(value))
    return f"{float(value):g}"


def refused(argument: str, value: Any, sentence: str) -> ValueError:
    """The ValueError of `argument` = `value` refused with the study layer's `sentence`:
    "trials 0: must be 1 to 1000000"."""
    return ValueError(f"{argument} {shown(value)}: {sentence}")


def _number(argument: str, value: Any) -> float:
    try:
        return float(value)
    except (TypeError, ValueError):
        raise ValueError(f"{argument} {value!r}: must be a number") from None


def check(argument: str, value: Any, rule: Optional[str] = None) -> Any:
    """`value` when the rule `rule` (by default the one named `argument`) takes it; else
    ValueError naming the argument, the value and the rule's sentence."""
    why = _engine.refusal(rule or argument, _number(argument, value))
    if why is not None:
        raise refused(argument, value, why)
    return value


def finite(argument: str, value: Any) -> float:
    """`value` as a float when it is a finite number (an angle, a position)."""
    v = _number(argument, value)
    if not math.isfinite(v):
        raise refused(argument, value, "must be a finite number")
    return v


def scan_angles(theta: Any, phi: Any) -> None:
    """Refuses a scan direction (or arrays of them, broadcast together) that is not finite
    or lies beyond the hemisphere, as every call of a CouplingStudy refuses it."""
    th, ph = np.broadcast_arrays(np.atleast_1d(np.asarray(theta, dtype=np.float32)),
                                 np.atleast_1d(np.asarray(phi, dtype=np.float32)))
    many = th.size > 1
    for k, (t, p) in enumerate(zip(th.ravel().tolist(), ph.ravel().tolist())):
        where = f", at direction [{k}]" if many else ""
        for name, v in (("theta", t), ("phi", p)):
            if not math.isfinite(v):
                raise ValueError(f"{name} {v:g} must be a finite angle{where}")
        why = _engine.scan_theta_refusal(t)
        if why is not None:
            raise ValueError(why + where)


def admittance(argument: str, value: Optional[complex]) -> Optional[complex]:
    """A reference admittance (None: the default), refused when it is not finite or 0."""
    if value is None:
        return None
    y = complex(value)
    why = _engine.admittance_refusal(y.real, y.imag)
    if why is not None:
        raise refused(argument, value, why)
    return y


def threads(value: Any) -> int:
    """A thread count as the study file takes it (0: all cores)."""
    return int(check("threads", value))
