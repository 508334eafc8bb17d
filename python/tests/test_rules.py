"""The one rule table against the Python package: each call refuses what the study file
refuses, with the same sentence (stated here by hand), after the argument's name and value
where the study file names its key; and the defaults every front end shares, stated by
hand. tests/study/validate_test.cpp holds the same rows for the study file and arrayscan."""

import math
import warnings

import numpy as np
import pytest

import patcharray as pa

NAN, INF = float("nan"), float("inf")


def element(**changed):
    return pa.Element(**{"length": 0.9, "points_per_edge": 3, "unit": "cm", **changed})


def study_dict(**tables):
    """A 2 x 2 lattice at 10 GHz of veskan's patches, with `tables` merged in."""
    s = {"array": {"rows": 2, "columns": 2, "frequency_ghz": 10.0},
         "element": {"model": "veskan", "length": 0.9, "unit": "cm", "points_per_edge": 3},
         "scan": {"directions": [[0, 0]]}}
    for table, keys in tables.items():
        s[table] = {**s.get(table, {}), **keys} if isinstance(keys, dict) else keys
    return s


@pytest.fixture(scope="module")
def quad():
    return pa.CouplingStudy.fill(pa.lattice(2, 2, frequency_ghz=10.0), element()).factorise()


# (the Python call, its refusal, the study file's tables, its refusal, the shared sentence)
ROWS = [
    (lambda s: s.monte_carlo(0, 0, trials=0), "trials 0",
     {"analyses": {"monte_carlo": {"trials": 0}}}, "[analyses.monte_carlo] trials", "must be 1 to 1000000"),
    (lambda s: s.monte_carlo(0, 0, trials=3, amplitude_sd_db=1e7), "amplitude_sd_db 1e+07",
     {"analyses": {"monte_carlo": {"amplitude_sd_db": 1e7}}}, "[analyses.monte_carlo] amplitude_sd_db",
     "must be 0 to 1e+06"),
    (lambda s: s.monte_carlo(0, 0, trials=3, phase_sd_deg=-5), "phase_sd_deg -5",
     {"analyses": {"monte_carlo": {"phase_sd_deg": -5}}}, "[analyses.monte_carlo] phase_sd_deg",
     "must be 0 to 1e+06"),
    (lambda s: s.monte_carlo(0, 0, trials=3, failed_share=1.5), "failed_share 1.5",
     {"analyses": {"monte_carlo": {"failed_share": 1.5}}}, "[analyses.monte_carlo] failed_share",
     "must be 0 to 1"),
    (lambda s: s.monte_carlo(0, 0, trials=3, seed=-1), "seed -1",
     {"analyses": {"monte_carlo": {"seed": -1}}}, "[analyses.monte_carlo] seed", "must be 0 to 2147483647"),
    (lambda s: s.solve_many([0], [0], threads=-1), "threads -1", {"threads": -1}, "threads", "must be 0 to 1024"),
    (lambda s: s.solve(0, 0, phase_bits=17), "phase_bits 17", {"scan": {"phase_bits": 17}}, "[scan] phase_bits",
     "must be 0 to 16"),
    (lambda s: s.cut(s.solve(0, 0), "conical", 0, (0, 90, 1), output=10), "output 10",
     {"analyses": {"cuts": [{"type": "conical", "fixed": 0, "range": [0, 90, 1], "code": 10}]}},
     "[[analyses.cuts]] code", "must be 1 to 9"),
    (lambda s: element(points_per_edge=5001), "points_per_edge 5001", {"element": {"points_per_edge": 5001}},
     "[element] points_per_edge", "must be 1 to 5000"),
    (lambda s: element(length=0), "length 0", {"element": {"length": 0}}, "[element] length", "must be above 0"),
    (lambda s: element(length=-0.9), "length -0.9", {"element": {"length": -0.9}}, "[element] length",
     "must be above 0"),
    (lambda s: element(ratio_db=701), "ratio_db 701", {"element": {"ratio_db": 701}}, "[element] ratio_db",
     "must be -700 to 700 dB: the currents of a larger ratio are beyond what a REAL holds"),
    (lambda s: pa.lattice(3, 3, INF), "frequency_ghz inf", {"array": {"frequency_ghz": INF}},
     "[array] frequency_ghz", "must be a finite number"),
    (lambda s: pa.lattice(3, 3, 1e-30), "frequency_ghz 1e-30", {"array": {"frequency_ghz": 1e-30}},
     "[array] frequency_ghz", "must be 1e-06 to 1e+06 GHz"),
    (lambda s: pa.lattice(3, 3, 10.0, dx=0), "dx 0", {"array": {"dx": 0}}, "[array] dx", "must be above 0"),
    (lambda s: pa.infinite_array(element(), 10.0, INF, 0.5, [0], 0), "dx inf", {"array": {"dx": INF}},
     "[array] dx", "must be a finite number"),
    (lambda s: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0], 0, window=0.5), "window 0.5",
     {"analyses": {"infinite_array": {"window": 0.5}}}, "[analyses.infinite_array] window",
     "must be 1 to 64 wavelengths"),
    (lambda s: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0], 0, reference=0), "reference 0",
     {"analyses": {"infinite_array": {"reference": 0}}}, "[analyses.infinite_array] reference", "must not be 0"),
    (lambda s: s.active_reflection([0], [0], reference=0j), "reference 0j",
     {"analyses": {"active_reflection": {"reference": [0.0, 0.0]}}},
     "[analyses.active_reflection] reference", "must not be 0"),
]


@pytest.mark.parametrize("call, argument, tables, key, sentence", ROWS, ids=[r[1] for r in ROWS])
def test_python_refuses_as_the_study_file_with_the_same_sentence(quad, call, argument, tables, key, sentence):
    with pytest.raises(ValueError) as python:
        call(quad)
    assert str(python.value) == f"{argument}: {sentence}"
    with pytest.raises(ValueError) as study_file:
        pa.run_study(study_dict(**tables))
    # The study file shows the value as TOML writes it (1e-30 as 1.0000000000000001e-30).
    said = str(study_file.value)
    assert said.startswith(f"<study dict>: {key} = ") and f": {sentence}" in said, said


# The values the infinite array took before (NaN or garbage out), refused at the call.
@pytest.mark.parametrize("call, message", [
    (lambda: pa.infinite_array(element(), 10.0, 0.5, 0.5, [NAN], 0), "theta nan must be a finite angle"),
    (lambda: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0], INF), "phi inf must be a finite angle"),
    (lambda: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0, 200], 0),
     r"theta 200 is beyond the hemisphere \(-90 to 90 degrees\), at direction \[1\]"),
    (lambda: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0], 0, reference=NAN), "reference nan: must be a finite"),
    (lambda: pa.infinite_array(element(), 0.0, 0.5, 0.5, [0], 0), r"frequency_ghz 0: must be 1e-06 to 1e\+06 GHz"),
    (lambda: pa.infinite_array(element(), 10.0, 0.5, 0.5, [0], 0, offset=NAN), "offset nan: must be a finite number"),
    (lambda: pa.CouplingStudy.fill(pa.ArrayDefinition(1e-30, [0, 3], [0, 0], [0, 0], [1, 1]), element()),
     r"array.frequency_ghz 1e-30: must be 1e-06 to 1e\+06 GHz"),
    (lambda: pa.CouplingStudy.fill(pa.lattice(2, 2, 10.0), element(width=1.0)),
     "width 1: the edge-pair model's patch is square: give no width"),
    (lambda: pa.CouplingStudy.fill(pa.lattice(2, 2, 10.0), element(), model="rect_patch"), "width 0: must be above 0"),
])
def test_values_the_study_file_refuses_are_refused_at_the_call_that_receives_them(call, message):
    with pytest.raises(ValueError, match=message) as refused:
        call()
    assert "array.znt" not in str(refused.value) and "element.cur" not in str(refused.value)


def test_a_missing_study_file_raises_file_error(tmp_path):
    for run in (pa.run_study, pa.run_study_file):
        with pytest.raises(pa.FileError) as missing:
            run(str(tmp_path / "missing.toml"))
        assert isinstance(missing.value, OSError) and "missing.toml" in str(missing.value)


def test_an_element_without_units_warns_that_a_unit_will_be_required_and_keeps_centimetres():
    with pytest.warns(DeprecationWarning, match="a unit will be required"):
        e = pa.Element(length=0.9)
    assert e.unit == "cm" and e.metres_per_unit == pytest.approx(0.01)
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        pa.Element(length=0.9, unit="cm")


def test_the_defaults_are_the_study_files():
    d = pa.DEFAULT_STUDY
    assert d["element"]["points_per_edge"] == 10
    assert d["analyses"]["efficiency"] == "tapered"
    assert d["analyses"]["cuts"]["code"] == 1 and d["analyses"]["surveys"]["code"] == 9
    assert d["analyses"]["embedded_patterns"]["code"] == 9
    assert tuple(d["analyses"]["embedded_patterns"]["theta"]) == (-90.0, 90.0, 1.0)
    assert d["analyses"]["monte_carlo"]["trials"] == 100 and d["analyses"]["monte_carlo"]["seed"] == 1
    assert d["analyses"]["infinite_array"]["window"] == 8.0 and d["analyses"]["infinite_array"]["self"] == "radiated"
    assert d["array"]["dx"] == 0.5 and d["array"]["unit"] == "lambda"
    with pytest.raises(TypeError):
        d["element"]["points_per_edge"] = 4  # read-only


def test_a_survey_without_an_output_is_the_power_as_in_a_study_file(quad):
    scan = quad.solve(0, 0)
    assert quad.survey(scan, "uv", (-1, 1, 1), (-1, 1, 1)).output == 9
    assert quad.cut(scan, "conical", 0, (0, 90, 45)).output == 1
