"""The engine's own Study from Python: built part by part it runs as the study file that
says the same (bit for bit, through the reader as a second path); read from a file or a
dict and changed in place it runs as the changed file; a default-made Study holds the
defaults every keyword of the package takes; a value it refuses is refused with the rule
table's sentence and the study file's key, as a study file's is."""

import tomllib

import numpy as np
import pytest

import patcharray as pa
from patcharray import _engine

# A coupled 2 x 3 lattice of 0.9 cm patches at 10 GHz: beam figures, the active
# reflection against a given reference, embedded patterns and a Monte-Carlo.
STUDY = """
[array]
rows = 2
columns = 3
dx = 0.55
dy = 0.6
frequency_ghz = 10.0
[element]
model = "edge_pair"
unit = "m"
length = 0.009
points_per_edge = 2
[scan]
directions = [[20, 45], [0, 0], [35, 90]]
phase_bits = 4
[analyses]
currents = true
efficiency = "tapered"
[analyses.beam_figures]
element = "isotropic"
sidelobe_map = false
[analyses.active_reflection]
reference = [0.8, -0.3]
[analyses.embedded_patterns]
theta = [-60, 60, 30]
elements = [1, 4]
[analyses.monte_carlo]
element = "isotropic"
trials = 2
failed = [3]
phase_sd_deg = 5
sidelobe_map = false
directions = [2]
"""


def built():
    s = pa.Study()
    s.array.lattice.rows, s.array.lattice.columns = 2, 3
    s.array.lattice.dx, s.array.lattice.dy = 0.55, 0.6
    s.array.lattice.frequency_ghz = 10.0
    s.element.model = "edge_pair"
    s.element.length = 0.009
    s.element.points_per_edge = 2
    s.scan.directions = [(20, 45), (0, 0), (35, 90)]
    s.scan.phase_bits = 4
    s.analyses.currents = True
    s.analyses.efficiency = "tapered"
    s.analyses.beam_figures = pa.BeamFiguresSettings()
    s.analyses.beam_figures.element = "isotropic"
    s.analyses.beam_figures.sidelobe_map = False
    # The study file's beam figures take the active reflection's reference unless they name
    # their own; a Study says it.
    s.analyses.beam_figures.reference = complex(0.8, -0.3)
    s.analyses.active_reflection = pa.ActiveReflectionSettings()
    s.analyses.active_reflection.reference = complex(0.8, -0.3)
    s.analyses.embedded_patterns = pa.EmbeddedPatternsSettings()
    s.analyses.embedded_patterns.theta = (-60, 60, 30)
    s.analyses.embedded_patterns.elements = [1, 4]
    s.analyses.monte_carlo = pa.MonteCarloSettings()
    mc = s.analyses.monte_carlo
    mc.element, mc.trials, mc.failed, mc.phase_sd_deg, mc.sidelobe_map, mc.directions = "isotropic", 2, [3], 5.0, False, [2]
    return s


def equal_outputs(a, b):
    for key in ("currents", "efficiency"):
        assert np.array_equal(a[key], b[key], equal_nan=True), key
    assert np.array_equal(a["beam_figures"]["values"], b["beam_figures"]["values"], equal_nan=True)
    for key in ("gamma", "summary"):
        assert np.array_equal(a["active_reflection"][key], b["active_reflection"][key], equal_nan=True), key
    for key in ("element_db", "average_db", "element_realized_dbi"):
        assert np.array_equal(np.asarray(a["embedded_patterns"][key]), np.asarray(b["embedded_patterns"][key])), key
    for key in ("figures", "trials"):
        assert np.array_equal(a["monte_carlo"][key], b["monte_carlo"][key], equal_nan=True), key


def test_a_study_built_part_by_part_runs_as_the_study_file_saying_the_same(tmp_path):
    (tmp_path / "s.toml").write_text(STUDY)
    equal_outputs(pa.run_study(built()), pa.run_study(str(tmp_path / "s.toml")))


def test_a_study_read_and_changed_in_place_runs_as_the_changed_file(tmp_path):
    tables = tomllib.loads(STUDY)
    s = pa.read_study(tables)
    s.element.length = 0.0095
    s.analyses.monte_carlo.trials = 3  # the analysis's settings, changed where they are
    assert s.analyses.monte_carlo.trials == 3
    tables["element"]["length"] = 0.0095
    tables["analyses"]["monte_carlo"]["trials"] = 3
    equal_outputs(pa.run_study(s), pa.run_study(tables))
    s.analyses.monte_carlo = None  # an analysis no longer asked for
    assert "monte_carlo" not in pa.run_study(s)


def test_a_default_made_study_holds_every_keyword_default_of_the_package():
    # DEFAULT_STUDY (the package's keyword defaults) against the bound Study's own members.
    s, d = pa.Study(), pa.DEFAULT_STUDY
    assert s.element.points_per_edge == d["element"]["points_per_edge"]
    assert s.element.self_conductance == d["element"]["self_conductance"]
    assert s.scan.phase_bits == d["scan"]["phase_bits"] and s.scan.coupled == d["scan"]["coupled"]
    assert s.threads == d["threads"]
    assert s.analyses.efficiency == d["analyses"]["efficiency"]
    mc = pa.MonteCarloSettings()
    assert (mc.trials, mc.seed, mc.element) == (d["analyses"]["monte_carlo"]["trials"],
                                                d["analyses"]["monte_carlo"]["seed"],
                                                d["analyses"]["monte_carlo"]["element"])
    e = pa.EmbeddedPatternsSettings()
    assert e.theta == tuple(d["analyses"]["embedded_patterns"]["theta"])
    assert e.code == d["analyses"]["embedded_patterns"]["code"]
    assert s.solver.residual == d["solver"]["residual"]


@pytest.mark.parametrize("change, key, rule", [
    (lambda s: setattr(s.analyses.monte_carlo, "trials", 0), r"\[analyses.monte_carlo\] trials", "trials"),
    (lambda s: setattr(s.analyses.monte_carlo, "phase_sd_deg", -5.0), r"\[analyses.monte_carlo\] phase_sd_deg",
     "standard_deviation"),
    (lambda s: setattr(s.element, "points_per_edge", 0), r"\[element\] points_per_edge", "points_per_edge"),
])
def test_a_value_refused_says_the_study_files_key_and_the_rules_sentence(change, key, rule):
    s = built()
    change(s)
    with pytest.raises(ValueError, match="^<Study>: " + key + ": " + _engine.rule_sentence(rule).replace("+", r"\+")):
        pa.run_study(s)


def test_a_word_the_study_file_does_not_take_is_refused_naming_the_words():
    s = pa.Study()
    with pytest.raises(ValueError, match="edge_pair, veskan, rect_patch or vorkan"):
        s.element.model = "dipole"
    with pytest.raises(ValueError, match="none, uniform or tapered"):
        s.analyses.efficiency = "half"
    with pytest.raises(ValueError, match="model, isotropic or cosine"):
        pa.BeamFiguresSettings().element = "dipole"


def test_a_study_written_to_files_writes_the_study_files_outputs(tmp_path):
    # The same bytes as the study file's run, file for file (the files name the study).
    (tmp_path / "s.toml").write_text(STUDY + '[output]\nfolder = "from_file"\n')
    pa.run_study_file(str(tmp_path / "s.toml"))
    s = built()
    s.file = str(tmp_path / "s.toml")
    s.outputs.folder = str(tmp_path / "from_study")
    pa.run_study_file(s)
    written = sorted(p.name for p in (tmp_path / "from_file").iterdir())
    assert "beam_figures.csv" in written and written == sorted(p.name for p in (tmp_path / "from_study").iterdir())
    for name in written:
        if name.endswith(".csv"):
            assert (tmp_path / "from_study" / name).read_bytes() == (tmp_path / "from_file" / name).read_bytes(), name


def test_every_analysis_module_of_the_engine_has_its_settings_and_its_place_in_a_study():
    # The engine's registry of analysis modules, each by its [analyses] key: bound with its
    # settings class, asked for by assigning them, left out again with None.
    assert set(_engine.ANALYSES) >= {"admittance_sweep", "active_reflection", "embedded_patterns", "monte_carlo",
                                     "infinite_array"}
    for key, settings in _engine.ANALYSES.items():
        assert settings is not None, f"the analysis module {key} has no settings class in the binding"
        s = pa.Study()
        assert getattr(s.analyses, key) is None
        setattr(s.analyses, key, settings())
        assert isinstance(getattr(s.analyses, key), settings)
        setattr(s.analyses, key, None)
        assert getattr(s.analyses, key) is None


def test_embedded_patterns_of_no_named_element_are_the_centre_elements_as_a_study_files():
    # A CouplingStudy computes each analysis as the study runner's module does: with no
    # element named, the embedded patterns are the centre element's (element 5, the middle
    # of a 3 x 3 lattice), as [analyses.embedded_patterns] without elements.
    study = pa.CouplingStudy.fill(pa.lattice(3, 3, frequency_ghz=10.0),
                                  pa.Element(length=0.9, points_per_edge=2, unit="cm")).factorise()
    none = study.embedded_patterns([], theta=(-30, 30, 30))
    centre = study.embedded_patterns([5], theta=(-30, 30, 30))
    assert list(none.elements) == [5]
    assert np.array_equal(none.element_db, centre.element_db)


def test_settings_held_in_python_are_a_view_of_the_study_and_outlive_nothing():
    # A view taken from a study sees what is assigned over it; the analysis cannot be left
    # out (None) while the view is held, so the view never shows freed settings.
    s = pa.Study()
    s.analyses.monte_carlo = pa.MonteCarloSettings()
    view = s.analyses.monte_carlo
    view.trials = 7
    assert s.analyses.monte_carlo.trials == 7
    replacement = pa.MonteCarloSettings()
    replacement.trials = 9
    s.analyses.monte_carlo = replacement
    assert view.trials == 9
    with pytest.raises(ValueError, match="monte_carlo cannot be set to None while its settings are held"):
        s.analyses.monte_carlo = None
    del view
    s.analyses.monte_carlo = None
    assert s.analyses.monte_carlo is None
