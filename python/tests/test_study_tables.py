"""A dict of the study file's tables is read by the study file's reader from the tables
themselves, with no TOML text in between: NumPy's numbers are numbers, a table is any
mapping, and a value of no TOML type is refused naming its key."""

import collections
import math

import numpy as np
import pytest

import patcharray as pa


def tables(number=float, integer=int):
    return {
        "array": {"rows": integer(2), "columns": integer(3), "dx": number(0.55), "dy": number(0.6),
                  "unit": "lambda", "frequency_ghz": number(10.0)},
        "element": {"model": "edge_pair", "unit": "cm", "length": number(0.9), "points_per_edge": integer(2)},
        "scan": {"directions": [[number(20), number(45)], (number(0), number(0))], "coupled": True},
        "analyses": {"currents": True, "efficiency": "tapered"},
    }


def test_numpys_numbers_and_any_mapping_read_as_pythons():
    plain = pa.run_study(tables())
    with_numpy = pa.run_study(tables(np.float64, np.int64))
    ordered = collections.OrderedDict(tables())
    for other in (with_numpy, pa.run_study(ordered)):
        assert np.array_equal(other["currents"], plain["currents"])
        assert np.array_equal(other["efficiency"], plain["efficiency"], equal_nan=True)
    # The currents are normalised to unit total power (closed form: each direction's sum is 1).
    assert np.allclose(np.sum(np.abs(plain["currents"]) ** 2, axis=1), 1.0, atol=1e-6)


def test_a_value_of_no_toml_type_is_refused_naming_its_key():
    bad = tables()
    bad["element"]["length"] = object()
    with pytest.raises(TypeError, match=r"element\.length"):
        pa.run_study(bad)


def test_a_refused_value_is_named_as_the_study_files_reader_names_it():
    bad = tables()
    bad["element"]["length"] = math.inf
    with pytest.raises(ValueError, match=r"<study dict>: \[element\] length"):
        pa.run_study(bad)
