"""The engine prints nothing: a run's warnings come back to Python and are issued with
warnings.warn in their own categories, its notes kept in the result."""

import warnings

import pytest

import patcharray as pa

# A 4 x 4 lattice of edge-pair patches of 0.9 cm at half a wavelength, 10 GHz: with the
# programs' closed-form self conductance its network creates power (the network check
# warns); with the radiated self conductance it is passive (no warning).
def lattice_study(conductance: str) -> dict:
    return {
        "array": {"rows": 4, "columns": 4, "dx": 0.5, "dy": 0.5, "unit": "lambda", "frequency_ghz": 10.0},
        "element": {"model": "edge_pair", "unit": "cm", "length": 0.9, "points_per_edge": 3,
                    "self_conductance": conductance},
        "scan": {"directions": [[0, 0]]},
        "analyses": {"efficiency": "tapered"},
    }


def test_a_network_that_creates_power_is_a_passivity_warning():
    with pytest.warns(pa.PassivityWarning, match="not passive") as caught:
        result = pa.run_study(lattice_study("closed_form"))
    assert all(issubclass(w.category, pa.PatcharrayWarning) for w in caught)
    # The network's figures are a note of the run, not a warning.
    assert any(note.startswith("network: smallest over largest eigenvalue") for note in result["notes"])
    assert "diagnostics" not in result


def test_a_passive_network_warns_of_nothing():
    with warnings.catch_warnings():
        warnings.simplefilter("error", pa.PatcharrayWarning)
        result = pa.run_study(lattice_study("radiated"))
    assert any("dense" in note for note in result["notes"])


def test_the_categories_filter_as_their_bases_say():
    # Overlap and singular matrices were RuntimeWarnings before they had categories of their own.
    for category in (pa.OverlapWarning, pa.SingularMatrixWarning):
        assert issubclass(category, RuntimeWarning) and issubclass(category, pa.PatcharrayWarning)
    for category in (pa.PassivityWarning, pa.ConvergenceWarning, pa.FrequencyWarning):
        assert issubclass(category, UserWarning)
