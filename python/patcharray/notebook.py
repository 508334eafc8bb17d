"""What a notebook shows of a result, and the array's network as a scikit-rf Network.

Every result class of the package shows itself in a notebook as a small table: its scalar
figures with their units, and for each array its shape and range, so that a result can be
judged at a glance without printing its arrays."""

from __future__ import annotations

import dataclasses
import html
import os
import tempfile

import numpy as np

# The unit of a field, from the ending of its name (the package's own naming).
_UNITS = (("_dbi", "dBi"), ("_db", "dB"), ("_deg", "deg"), ("_ghz", "GHz"), ("theta", "deg"), ("phi", "deg"),
          ("angle", "deg"), ("degrees", "deg"), ("frequency_ghz", "GHz"))


def unit_of(result, name: str) -> str:
    """The unit of field `name` of `result`: its class's UNITS entry, else by the ending of
    the name ("_db" dB, "_dbi" dBi, "theta" deg, ...); "" for a ratio or a count."""
    own = getattr(type(result), "UNITS", {})
    if name in own:
        return own[name]
    for ending, unit in _UNITS:
        if name.endswith(ending):
            return unit
    return ""


class Result:
    """What every result class shares: its fields' units (units), the names of its arrays'
    axes (axes) and a summary table in a notebook (_repr_html_)."""

    UNITS: dict = {}
    AXES: dict = {}  # field: names of its axes, e.g. ("direction", "element")
    element_note = None  # the element normalisation of the study that computed it, if any

    @property
    def units(self) -> dict:
        """{field: unit} of every field that has one (degrees, dB, dBi, GHz)."""
        names = [f.name for f in dataclasses.fields(self)] if dataclasses.is_dataclass(self) else []
        return {n: unit_of(self, n) for n in names if unit_of(self, n)}

    @property
    def axes(self) -> dict:
        """{field: names of its axes} of every array field with more than one meaning per
        axis; a 1-D array along scan directions or angles needs none."""
        return dict(type(self).AXES)

    def _repr_html_(self) -> str:
        """The notebook's summary: the repr, then each field with its shape or value and unit."""
        return html_summary(self)


def _value_html(value) -> str:
    if isinstance(value, np.ndarray):
        if value.size == 0:
            return f"empty {value.dtype} array"
        finite = value[np.isfinite(value)] if np.issubdtype(value.dtype, np.floating) else value
        if np.iscomplexobj(value):
            finite = np.abs(value)
            span = f"|z| {finite.min():.4g} to {finite.max():.4g}"
        elif finite.size:
            span = f"{finite.min():.4g} to {finite.max():.4g}"
        else:
            span = "no finite value"
        return f"{' x '.join(str(s) for s in value.shape)} {value.dtype}: {html.escape(span)}"
    if isinstance(value, float):
        return f"{value:.6g}"
    return html.escape(str(value))


def html_summary(result) -> str:
    """A result as an HTML table: its one-line summary, then each field with its unit."""
    rows = []
    fields = dataclasses.fields(result) if dataclasses.is_dataclass(result) else []
    for f in fields:
        value = getattr(result, f.name)
        unit = unit_of(result, f.name)
        dims = getattr(type(result), "AXES", {}).get(f.name)
        shown = _value_html(value) + (f" ({html.escape(' x '.join(dims))})" if dims else "")
        rows.append(f"<tr><th style='text-align:left'>{html.escape(f.name)}</th><td>{shown}</td>"
                    f"<td>{unit}</td></tr>")
    return (f"<div><p><code>{html.escape(repr(result))}</code></p>"
            f"<table>{''.join(rows)}</table></div>")


def to_network(study):
    """The array's N-port at its operating frequency as a scikit-rf Network (S-parameters,
    as write_touchstone writes them); scikit-rf (Debian package python3-scikit-rf) must be
    installed."""
    try:
        import skrf
    except ImportError as e:
        raise ImportError("to_network needs scikit-rf: install it (Debian package python3-scikit-rf)") from e
    from .export import touchstone_text
    with tempfile.TemporaryDirectory(prefix="patcharray") as folder:
        path = os.path.join(folder, f"array.s{study.n}p")
        with open(path, "w", encoding="ascii") as out:
            out.write(touchstone_text(study, "s"))
        return skrf.Network(path)
