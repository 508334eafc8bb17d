"""An irregular array's study on the compressed path from Python, asked for in the dict of
the study's tables, against the same study on the dense path (the exact solve)."""

import numpy as np
import pytest

import patcharray as pa

# A jittered 12 x 12 array (every element moved by up to a tenth of a step: off any
# lattice), scanned twice, with the beam figures and the active reflection summary.
STUDY = {
    "array": {"rows": 12, "columns": 12, "dx": 0.5, "dy": 0.5, "unit": "lambda", "frequency_ghz": 3.0,
              "taper_x": "taylor:-30:4", "taper_y": "taylor:-30:4", "jitter": 0.1, "seed": 5},
    "element": {"model": "edge_pair", "unit": "cm", "length": 3.5, "points_per_edge": 3},
    "scan": {"directions": [[0, 0], [30, 45]]},
    "analyses": {"currents": True, "efficiency": "tapered", "beam_figures": {"sidelobe_map": False},
                 "active_reflection": {"summary": True}},
}


def test_irregular_study_on_the_compressed_path_from_python():
    runs = {}
    for path in ("compressed", "dense"):
        study = dict(STUDY, solver={"path": path})
        runs[path] = pa.run_study(study)
    fast, exact = runs["compressed"], runs["dense"]
    # Currents of unit norm: the compression (about 5e-6 of |Y|) and the residual 1e-6,
    # times the condition of Y (about 10): within 1e-4 of the norm, 1e-5 here per part.
    np.testing.assert_allclose(fast["currents"], exact["currents"], rtol=0, atol=1e-5)
    # Efficiency, directivity, realized gain and the ports' accepted share: quadratic in the
    # currents, within 1e-4 of themselves (1e-3 dB for the gains in dB).
    np.testing.assert_allclose(fast["efficiency"], exact["efficiency"], rtol=1e-4)
    bf, be = fast["beam_figures"]["values"], exact["beam_figures"]["values"]
    columns = fast["beam_figures"]["columns"]
    ratios = [columns.index(c) for c in ("directivity", "coupled_efficiency", "accepted_share")]
    np.testing.assert_allclose(bf[:, ratios], be[:, ratios], rtol=1e-4)
    gain = columns.index("realized_gain_dbi")
    np.testing.assert_allclose(bf[:, gain], be[:, gain], atol=1e-3)
    # Worst, centre and average |Gamma| of the summary (which element is worst is left out:
    # near-equal elements may swap): (Y x)(m) / x(m) over currents the taper keeps above
    # 0.01 of the norm, 2e-3.
    np.testing.assert_allclose(fast["active_reflection"]["summary"][:, [0, 2, 3]],
                               exact["active_reflection"]["summary"][:, [0, 2, 3]], rtol=0, atol=2e-3)
    assert fast["solver_path"].startswith("compressed: 144 elements"), fast["solver_path"]
    assert exact["solver_path"].startswith("dense: asked for"), exact["solver_path"]


def test_the_compression_tolerance_is_a_key_of_the_study():
    """[solver] tolerance reaches the compression: a looser one is said in the run's notes and
    keeps the currents within ten times itself of the exact solve; one beyond the rule table's
    bounds is refused with its sentence."""
    exact = pa.run_study(dict(STUDY, solver={"path": "dense"}))
    loose = pa.run_study(dict(STUDY, solver={"path": "compressed", "tolerance": 1e-3}))
    assert any("compression tolerance 1e-03" in note for note in loose["notes"]), loose["notes"]
    # Currents of unit norm: 1e-3 of each far block, times the condition of Y (about 10).
    np.testing.assert_allclose(loose["currents"], exact["currents"], rtol=0, atol=1e-2)
    with pytest.raises(ValueError, match=r"\[solver\] tolerance.*must be 1e-07 to 0\.01"):
        pa.run_study(dict(STUDY, solver={"path": "compressed", "tolerance": 0.5}))
