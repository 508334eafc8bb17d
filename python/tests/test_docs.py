"""Every public name of the package says what it is, and docs/python.md lists every
function with its arguments and defaults as the code has them now."""

import inspect
import os

import patcharray as pa
from patcharray import api_reference

DOC = os.path.join(os.path.dirname(__file__), "..", "..", "docs", "python.md")


def undocumented():
    missing = []
    for name in pa.__all__:
        obj = getattr(pa, name)
        if not (inspect.isclass(obj) or callable(obj)):
            continue
        if not (inspect.getdoc(obj) or "").strip():
            missing.append(name)
        if inspect.isclass(obj):
            for member_name, member in api_reference.public_members(obj):
                if not (inspect.getdoc(member) or "").strip():
                    missing.append(f"{name}.{member_name}")
    return missing


def test_every_public_name_and_method_has_a_docstring():
    assert undocumented() == []


def test_docs_python_md_lists_every_function_as_the_code_has_it():
    text = open(DOC, encoding="utf-8").read()
    begin, end = text.find(api_reference.BEGIN), text.find(api_reference.END)
    assert begin >= 0 and end > begin, "docs/python.md has no generated reference section"
    shown = text[begin:end + len(api_reference.END)] + "\n"
    assert shown == api_reference.reference(), (
        "docs/python.md's reference is not the package's: regenerate it with "
        "PYTHONPATH=build/python python3 -m patcharray.api_reference")


def test_results_show_themselves_in_a_notebook_with_units_and_axes():
    study = pa.CouplingStudy.fill(pa.lattice(2, 2, frequency_ghz=10.0),
                                  pa.Element(length=0.9, points_per_edge=3, unit="cm")).factorise()
    reflection = study.active_reflection((0, 30, 10), 0)
    page = reflection._repr_html_()
    assert "ActiveReflection" in page and "direction x element" in page and "deg" in page
    assert reflection.units["theta"] == "deg" and list(reflection.elements) == [1, 2, 3, 4]
    figures = study.beam_figures(study.solve(0, 0), sidelobe_map=False)
    assert figures.units["directivity_db"] == "dBi" and figures.units["sidelobe_db"] == "dB" and "BeamFigures" in figures._repr_html_()
    assert "power-consistent" in study._repr_html_()
