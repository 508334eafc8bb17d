// The study file: a complete study is read into the plain struct (lattice, element, the
// grid of scan directions in its order, analyses and array analyses, outputs), and every
// refusal names the file, the key and the value found.

#include <gtest/gtest.h>

#include <cmath>
#include <span>
#include <string>

#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "files/fatal_error.hpp"
#include "study/coupling_study.hpp"
#include "study/run_study.hpp"
#include "study/study.hpp"
#include "test_support.hpp"

namespace {

// A valid study; the cases below replace one line of it.
const std::string kValid = R"([array]
rows = 3
columns = 4
dx = 0.6
frequency_ghz = 3.0
taper_x = "taylor:30:4"
jitter = 0.1
seed = 5

[element]
model = "rect_patch"
unit = "cm"
length = 3.0
width = 4.0
points_per_edge = 4

[scan]
theta = [0, 20, 10]
phi = [0, 90, 90]
phase_bits = 3

[analyses]
currents = true
efficiency = "uniform"

[[analyses.cuts]]
type = "great_circle"
fixed = 45
range = [-90, 90, 1]
code = 9
directions = [2, 4]

[analyses.admittance_sweep]
element = 7
theta = [0, 60, 2]

[analyses.active_reflection]
reference = [0.9, -0.1]
elements = [1, 12]
directions = [1, 3]

[analyses.embedded_patterns]
elements = [5]
phi = 90
theta = [-60, 60, 2]
code = 1
element = "cosine"

[analyses.beam_figures]
sidelobe_map = false

[analyses.monte_carlo]
trials = 20
failed = [2, 7]
failed_share = 0.1
amplitude_sd_db = 0.5
phase_sd_deg = 5
seed = 9

[output]
folder = "out"
formats = ["npy", "report"]

[solver]
path = "dense"
residual = 1e-5
max_iterations = 200
tolerance = 1e-4
)";

// Builds a study text that differs from kValid at one place. The newline after `by` is kept, so an
// empty `by` leaves a blank line and thereby drops the key, and a `by` with newlines inside adds
// keys to the same table. `line` may itself span several lines.
std::string replaced(const std::string& line, const std::string& by) {
  std::string text = kValid;
  // The newline in the search ties the match to the end of a line, so "rows = 3" could not hit
  // "rows = 30". The first match wins: a key that stands in several tables, such as directions,
  // must be given with its value. For a text that is not found the failure is recorded here, and
  // replace() then throws std::out_of_range.
  const std::size_t at = text.find(line + "\n");
  EXPECT_NE(at, std::string::npos) << line;
  return text.replace(at, line.size(), by);
}

// A study file with `line` of the valid study replaced `by` another text, and the texts
// its refusal must hold besides the file name it starts with.
struct RefusalCase {
  // `line` must match kValid character for character, spaces and quotes included. `by` may be
  // empty to take the key out, or repeat `line` and add more lines to bring in a key that the
  // valid study lacks.
  std::string line, by;
  // Each text is searched for on its own, anywhere in the message, so the order of the list does
  // not matter and wording between the texts may change without breaking a case.
  std::vector<std::string> said;
};

// Writes each altered study to the same scratch file, reads it and checks the message. The checks
// are non-fatal, so one wrong case does not hide those after it. An exception other than
// StudyError is not caught here and ends the test as a failure.
void expect_each_refused(std::span<const RefusalCase> cases) {
  test_support::ScratchDir dir;
  const std::string file = dir.file("bad.toml");
  for (const RefusalCase& c : cases) {
    test_support::write_text(file, replaced(c.line, c.by));
    try {
      study::read_study(file);
      // Reached when read_study returns normally, which means that the altered study was taken.
      ADD_FAILURE() << "accepted: " << c.by;
    } catch (const study::StudyError& e) {
      const std::string message = e.what();
      // rfind with position 0 can match at index 0 and nowhere else, so this tests that the
      // message starts with the file name and a colon, not merely that it holds them.
      EXPECT_EQ(message.rfind(file + ": ", 0), 0u) << message;
      for (const std::string& s : c.said) EXPECT_NE(message.find(s), std::string::npos) << message << "\nwants: " << s;
    }
  }
}

// Follows the sections of kValid in order. Values are mostly chosen to differ between tables, so
// that a key read from the wrong table shows up. ASSERT is used before an optional is dereferenced
// or a list indexed, since going on after a failed check would read what is not there.
TEST(StudyFile, ReadsEverySectionIntoThePlainStudy) {
  test_support::ScratchDir dir;
  const std::string file = dir.file("s.toml");
  test_support::write_text(file, kValid);
  const study::Study s = study::read_study(file);
  EXPECT_EQ(s.array.lattice.rows, 3);
  EXPECT_EQ(s.array.lattice.columns, 4);
  EXPECT_EQ(s.array.lattice.taper_x.kind, layout::taper::Kind::taylor);
  EXPECT_DOUBLE_EQ(s.array.jitter, 0.1);
  EXPECT_EQ(s.element.model, coupling::ElementModelId::rect_patch);
  // The unit is held as a factor to metres: "cm" gives 0.01. The lengths of [element] stay in the
  // file's own unit beside it.
  EXPECT_FLOAT_EQ(s.element.metres_per_unit, 0.01f);
  // The grid: theta fastest, then phi.
  ASSERT_EQ(s.scan.directions.size(), 6u);
  // theta = [0, 20, 10] gives three angles and phi = [0, 90, 90] two, so there are 3 x 2 = 6
  // directions. Entry k has theta number k % 3 and phi number k / 3: k = 4 is theta 10, phi 90.
  const float expected[6][2] = {{0, 0}, {10, 0}, {20, 0}, {0, 90}, {10, 90}, {20, 90}};
  for (std::size_t k = 0; k < 6; ++k) {
    EXPECT_EQ(s.scan.directions[k].theta, expected[k][0]) << k;
    EXPECT_EQ(s.scan.directions[k].phi, expected[k][1]) << k;
  }
  // The mode is held as a number: "uniform" is 1. A study without the key gets 2, as the test of
  // the defaults checks.
  EXPECT_EQ(s.analyses.efficiency_mode, 1);
  ASSERT_EQ(s.analyses.cuts.size(), 1u);
  EXPECT_FALSE(s.analyses.cuts[0].conical);
  EXPECT_EQ(s.analyses.cuts[0].directions, (std::vector<int>{2, 4}));
  // The list holds direction numbers from 1 as the file writes them, while computed_for takes an
  // index from 0. For [2, 4], index 0 is direction 1 and is left out; index 1 is direction 2 and
  // is computed.
  EXPECT_FALSE(study::computed_for(s.analyses.cuts[0].directions, 0));
  EXPECT_TRUE(study::computed_for(s.analyses.cuts[0].directions, 1));
  ASSERT_TRUE(s.analyses.admittance_sweep);
  // The key `element` means two things: here it is an element number, while under
  // embedded_patterns and beam_figures it names the kind of element pattern.
  EXPECT_EQ(s.analyses.admittance_sweep->element, 7);
  ASSERT_TRUE(s.analyses.active_reflection);
  EXPECT_EQ(s.analyses.active_reflection->reference.kind, study::ReflectionReference::Kind::given);
  EXPECT_EQ(s.analyses.active_reflection->reference.value.re, 0.9f);
  EXPECT_EQ(s.analyses.active_reflection->reference.value.im, -0.1f);
  // kValid has no summary key in this table. With elements listed the flag comes out false, and
  // the refusal cases show that summary = true beside such a list is not accepted.
  EXPECT_FALSE(s.analyses.active_reflection->summary);
  EXPECT_EQ(s.analyses.active_reflection->elements, (std::vector<int>{1, 12}));
  EXPECT_EQ(s.analyses.active_reflection->directions, (std::vector<int>{1, 3}));
  ASSERT_TRUE(s.analyses.embedded_patterns);
  EXPECT_EQ(s.analyses.embedded_patterns->elements, (std::vector<int>{5}));
  EXPECT_EQ(s.analyses.embedded_patterns->phi, 90.0f);
  EXPECT_EQ(s.analyses.embedded_patterns->theta.start, -60.0f);
  EXPECT_EQ(s.analyses.embedded_patterns->theta.step, 2.0f);
  EXPECT_EQ(s.analyses.embedded_patterns->code, 1);
  EXPECT_EQ(s.analyses.embedded_patterns->element, study::ElementKind::cosine);
  ASSERT_TRUE(s.analyses.beam_figures);
  EXPECT_FALSE(s.analyses.beam_figures->sidelobe_map);
  // The [analyses.beam_figures] table of kValid does not name an element, so this is the default
  // kind. The cosine given under embedded_patterns must not carry over.
  EXPECT_EQ(s.analyses.beam_figures->element, study::ElementKind::model);
  ASSERT_TRUE(s.analyses.monte_carlo);
  EXPECT_EQ(s.analyses.monte_carlo->trials, 20);
  EXPECT_EQ(s.analyses.monte_carlo->failed, (std::vector<int>{2, 7}));
  EXPECT_DOUBLE_EQ(s.analyses.monte_carlo->failed_share, 0.1);
  EXPECT_DOUBLE_EQ(s.analyses.monte_carlo->amplitude_sd_db, 0.5);
  EXPECT_DOUBLE_EQ(s.analyses.monte_carlo->phase_sd_deg, 5.0);
  // [array] has a seed of its own, 5, so 9 shows that the trials take the seed of their own table.
  EXPECT_EQ(s.analyses.monte_carlo->seed, 9u);
  // Without a directions key the list stays empty; it is not filled with the numbers of the six
  // scan directions.
  EXPECT_TRUE(s.analyses.monte_carlo->directions.empty());
  // Of these, all but the beam figures read the whole matrix.
  EXPECT_EQ(study::whole_matrix_analyses(s.analyses),
            "efficiency, admittance_sweep, active_reflection, embedded_patterns, monte_carlo");
  // Relative names are taken from the study file's folder.
  EXPECT_EQ(s.outputs.folder, dir.file("out"));
  // Formats that the list does not name must stay off, so the three absent ones are checked along
  // with the two that are given.
  EXPECT_TRUE(s.outputs.npy && s.outputs.report && !s.outputs.csv && !s.outputs.svg && !s.outputs.touchstone);
  EXPECT_EQ(s.solver.path, study::SolverKeys::Path::dense);
  EXPECT_DOUBLE_EQ(s.solver.residual, 1e-5);
  EXPECT_EQ(s.solver.max_iterations, 200);
  EXPECT_DOUBLE_EQ(s.solver.tolerance, 1e-4);
}

TEST(StudyFile, DefaultsAreTheOnesEveryFrontEndTakes) {
  // Without points_per_edge and efficiency the study takes arrayscan's and Python's
  // defaults; a relative amplitude spread s stands for the dB spread whose amplitude ratio
  // has that standard deviation (8.69 s dB for small s: 20 log10(e) s).
  test_support::ScratchDir dir;
  // The text is changed in three places, so `replaced` makes the first change on kValid and `swap`
  // makes the others on the result; calling `replaced` again would start from kValid and lose the
  // earlier change.
  const std::string file = dir.file("s.toml");
  std::string text = replaced("points_per_edge = 4", "");
  const auto swap = [&text](const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
  };
  // The newline goes with the key, so the whole line vanishes. The [analyses] header and its
  // currents key remain, which makes this a missing key in a table that is present.
  swap("efficiency = \"uniform\"\n", "");
  // The dB key is replaced and not kept beside the relative one, because a study giving the spread
  // both ways is refused.
  swap("amplitude_sd_db = 0.5", "amplitude_sd_relative = 0.001");
  test_support::write_text(file, text);
  const study::Study s = study::read_study(file);
  EXPECT_EQ(s.element.points_per_edge, 10);
  EXPECT_EQ(s.element.conductance, coupling::SelfConductance::radiated);  // the power-consistent element
  EXPECT_EQ(s.analyses.efficiency_mode, 2);
  ASSERT_TRUE(s.analyses.monte_carlo);
  // 20 / ln 10 is about 8.686, so a relative spread of 0.001 stands for about 0.008686 dB. The
  // tolerance of 1e-7 is roughly one part in 87000 of that, tight enough to catch a wrong factor.
  EXPECT_NEAR(s.analyses.monte_carlo->amplitude_sd_db, 20.0 / std::log(10.0) * 0.001, 1e-7);
}

// Two spellings lead to the same closed_form value, so code after the reader has a single case to
// handle for both.
TEST(StudyFile, SelfConductanceIsRadiatedOrTheProgramsByEitherOfItsNames) {
  const struct {
    std::string value;
    coupling::SelfConductance expected;
  } cases[] = {{"radiated", coupling::SelfConductance::radiated},
               {"programs", coupling::SelfConductance::closed_form},
               {"closed_form", coupling::SelfConductance::closed_form}};
  for (const auto& c : cases) {
    test_support::ScratchDir dir;
    const std::string file = dir.file("s.toml");
    // The points_per_edge line is written back with the new key under it. That keeps the key
    // inside [element], since a TOML key belongs to the table header last seen above it.
    test_support::write_text(file, replaced("points_per_edge = 4", "points_per_edge = 4\nself_conductance = \"" +
                                                                        c.value + "\""));
    EXPECT_EQ(study::read_study(file).element.conductance, c.expected) << c.value;
  }
}

TEST(StudyFile, RefusalNamesTheFileTheKeyAndTheValue) {
  // The wanted texts follow the message's own print of a value, not the study's spelling: [0, 20,
  // -10] comes back as [ 0, 20, -10 ], and 1e-7 as 9.9999999999999995e-08. Several rows sit just
  // past a bound, such as phase_bits = 17 against 0 to 16. The cut range of step 0.01 has 180 /
  // 0.01 + 1 = 18001 angles, well over 2401.
  const RefusalCase cases[] = {
      {"rows = 3", "rows = 0", {"[array] rows = 0", "1 to"}},
      {"rows = 3", "rows = '3'", {"[array] rows = '3'", "whole number"}},
      {"dx = 0.6", "dx = 0.6\nspacing = 2", {"[array] spacing = 2", "not a key"}},
      {"frequency_ghz = 3.0", "frequency_ghz = -1.0", {"[array] frequency_ghz = -1.0", "GHz"}},
      {"frequency_ghz = 3.0", "", {"[array] frequency_ghz", "missing"}},
      {"taper_x = \"taylor:30:4\"", "taper_x = 'hamming'", {"[array] taper_x = 'hamming'"}},
      {"jitter = 0.1", "jitter = 0.5", {"[array] jitter = 0.5", "below 0.5"}},
      {"model = \"rect_patch\"", "model = 'dipole'", {"[element] model = 'dipole'", "edge_pair"}},
      {"unit = \"cm\"", "unit = 'mm'", {"[element] unit = 'mm'", "in, ft, cm or m"}},
      {"points_per_edge = 4", "points_per_edge = 5001", {"[element] points_per_edge = 5001", "1 to 5000"}},
      {"width = 4.0", "", {"[element] width", "missing"}},
      {"width = 4.0", "width = 4.0\nself_conductance = 'table'", {"[element] self_conductance = 'table'", "radiated"}},
      {"theta = [0, 20, 10]", "theta = [0, 20, -10]", {"[scan] theta = [ 0, 20, -10 ]", "no values"}},
      {"theta = [0, 20, 10]", "theta = [0, 20]", {"[scan] theta = [ 0, 20 ]", "[start, stop, step]"}},
      {"phase_bits = 3", "phase_bits = 17", {"[scan] phase_bits = 17", "0 to 16"}},
      {"efficiency = \"uniform\"", "efficiency = 'full'", {"[analyses] efficiency = 'full'"}},
      {"amplitude_sd_db = 0.5", "amplitude_sd_db = 0.5\namplitude_sd_relative = 0.1",
       {"[analyses.monte_carlo] amplitude_sd_relative = 0.1", "one way"}},
      {"amplitude_sd_db = 0.5", "amplitude_sd_relative = -0.1", {"[analyses.monte_carlo] amplitude_sd_relative", "0 to 1e+06"}},
      {"code = 9", "code = 10", {"[[analyses.cuts]] code = 10", "1 to 9"}},
      {"range = [-90, 90, 1]", "range = [-90, 90, 0.01]", {"[[analyses.cuts]] range", "2401"}},
      {"directions = [2, 4]", "directions = [2, 7]", {"[[analyses.cuts]] directions: 7", "6 directions"}},
      {"type = \"great_circle\"", "type = 'diagonal'", {"[[analyses.cuts]] type = 'diagonal'"}},
      {"formats = [\"npy\", \"report\"]", "formats = [\"npy\", \"hdf5\"]",
       {"[output] formats = 'hdf5'", "svg, touchstone"}},
      {"[output]", "[outputs]", {"the study outputs", "not a key"}},
      {"reference = [0.9, -0.1]", "reference = 'matched'",
       {"[analyses.active_reflection] reference = 'matched'", "\"isolated\", \"broadside\""}},
      {"reference = [0.9, -0.1]", "reference = [0, 0]",
       {"[analyses.active_reflection] reference = [ 0, 0 ]", "not be 0"}},
      {"directions = [1, 3]", "directions = [1, 3]\nsummary = true",
       {"[analyses.active_reflection] elements = [ 1, 12 ]", "summary = false"}},
      {"directions = [1, 3]", "directions = [1, 9]", {"[analyses.active_reflection] directions: 9", "6 directions"}},
      {"elements = [5]", "elements = [0]", {"[analyses.embedded_patterns] elements = [ 0 ]", "element numbers from 1"}},
      {"theta = [-60, 60, 2]", "theta = [-90, 90, 0.05]", {"[analyses.embedded_patterns] theta", "2401"}},
      {"element = \"cosine\"", "element = 'dipole'",
       {"[analyses.embedded_patterns] element = 'dipole'", "model, isotropic or cosine"}},
      {"element = \"cosine\"", "average_sample = -1", {"[analyses.embedded_patterns] average_sample = -1", "0 to 16777216"}},
      {"element = \"cosine\"", "average_sample = 64.5", {"[analyses.embedded_patterns] average_sample = 64.5", "whole number"}},
      {"sidelobe_map = false", "sidelobe_map = 'no'", {"[analyses.beam_figures] sidelobe_map = 'no'", "true or false"}},
      {"sidelobe_map = false", "directions = [7]", {"[analyses.beam_figures] directions: 7", "6 directions"}},
      {"trials = 20", "trials = 0", {"[analyses.monte_carlo] trials = 0", "1 to 1000000"}},
      {"failed = [2, 7]", "failed = 2", {"[analyses.monte_carlo] failed = 2", "list of element numbers"}},
      {"failed_share = 0.1", "failed_share = 1.5", {"[analyses.monte_carlo] failed_share = 1.5", "0 to 1"}},
      {"phase_sd_deg = 5", "phase_sd_deg = -5", {"[analyses.monte_carlo] phase_sd_deg = -5", "0 to 1e+06"}},
      {"seed = 9", "seed = 9\nsigma = 1", {"[analyses.monte_carlo] sigma = 1", "not a key of [analyses.monte_carlo]"}},
      {"path = \"dense\"", "path = 'fast'", {"[solver] path = 'fast'", "auto, dense, structured"}},
      {"residual = 1e-5", "residual = 1e-9", {"[solver] residual = 1.0", "5e-07 to 0.1"}},
      {"residual = 1e-5", "residual = 1e-7", {"[solver] residual = 9.9999999999999995e-08", "5e-07 to 0.1"}},
      {"max_iterations = 200", "max_iterations = 0", {"[solver] max_iterations = 0", "1 to 100000"}},
      {"tolerance = 1e-4", "tolerance = 0.5", {"[solver] tolerance = 0.5", "1e-07 to 0.01 (single-precision entries"}},
      {"tolerance = 1e-4", "tolerance = 1e-9", {"[solver] tolerance", "1e-07 to 0.01"}},
  };
  expect_each_refused(cases);
}

// What the programs refuse is refused by the study file too, before anything is computed:
// values that are not finite or lie beyond what single precision carries through the
// element models (these ran to NaN currents and -240 dB cuts), lattice keys that a file
// array would ignore, a study that writes nothing, and ranges of more points than the
// programs take (one of 9e8 points ended in a bare bad_alloc).
TEST(StudyFile, RefusesWhatTheProgramsRefuse) {
  // Five neighbouring lines of kValid as one search text. Replacing them together leaves jitter
  // and seed behind in [array], so a study that names a file still holds a lattice key, and jitter
  // is the one the refusal must name.
  const std::string lattice = "rows = 3\ncolumns = 4\ndx = 0.6\nfrequency_ghz = 3.0\ntaper_x = \"taylor:30:4\"";
  // Where a row adds a whole table, its text ends with the header it replaced, so the keys below
  // that header keep their table. The survey's inner range of step 1e-4 over -1 to 1 gives 2 /
  // 1e-4 + 1 = 20001 points, against the 2401 allowed.
  const RefusalCase cases[] = {
      {"dx = 0.6", "dx = inf", {"[array] dx = inf", "finite"}},
      {"dx = 0.6", "dx = 0", {"[array] dx = 0", "above 0"}},
      {"dx = 0.6", "dx = 1e12", {"[array] dx", "radians of phase"}},
      {"dx = 0.6", "dx = 0.6\nz = nan", {"[array] z = nan", "finite"}},
      {"frequency_ghz = 3.0", "frequency_ghz = 1e-30", {"[array] frequency_ghz", "GHz"}},
      {"frequency_ghz = 3.0", "frequency_ghz = inf", {"[array] frequency_ghz = inf", "must be a finite number"}},
      {"points_per_edge = 4", "points_per_edge = 4\nnormalised_frequency = 1e-30", {"[element] normalised_frequency"}},
      // Within the widest ratio, but 3 GHz x 1e-7 is below the lowest operating frequency.
      {"points_per_edge = 4", "points_per_edge = 4\nnormalised_frequency = 1e-7",
       {"[element] normalised_frequency", "at [array] frequency_ghz"}},
      {"length = 3.0", "length = 0", {"[element] length = 0", "above 0"}},
      {"length = 3.0", "length = -inf", {"[element] length = -inf", "finite"}},
      {"length = 3.0", "length = 3.0\nratio_db = nan", {"[element] ratio_db = nan", "finite"}},
      {"theta = [0, 20, 10]", "theta = [0, nan, 10]", {"[scan] theta", "finite"}},
      {"phase_bits = 3", "phase_bits = 3\ndirections = [[nan, 0]]", {"[scan] directions", "[theta, phi]"}},
      {"theta = [0, 20, 10]", "theta = [0, 90, 1e-7]", {"[scan] theta", "angles; 1 to 2401 are taken"}},
      {"fixed = 45", "fixed = nan", {"[[analyses.cuts]] fixed = nan", "finite"}},
      {"theta = [0, 60, 2]", "theta = [0, 60, 2]\nphi = inf", {"[analyses.admittance_sweep] phi = inf", "finite"}},
      {"[analyses.admittance_sweep]",
       "[[analyses.surveys]]\nkind = 'uv'\ninner = [-1, 1, 1e-4]\nouter = [-1, 1, 0.1]\n\n[analyses.admittance_sweep]",
       {"[[analyses.surveys]] inner", "20001 angles; 1 to 2401"}},
      {"formats = [\"npy\", \"report\"]", "formats = []", {"[output] formats", "names no format"}},
      {lattice, "file = 'a.znt'", {"[array] jitter = 0.1", "lattice"}},
      {lattice, "file = 'a.znt'\nfrequency_ghz = 3.0", {"[array] frequency_ghz = 3.0", "lattice"}},
      {"rows = 3", "rows = 3\nfile = 'a.znt'", {"[array] rows = 3", "lattice"}},
  };
  expect_each_refused(cases);
}

// Element parameters whose current model is not finite are named as the parameter and its
// value, not as a value inside the fill's scratch file 'element.cur'. Whether a length is
// taken depends on the frequency: 1e9 cm is 3.3e8 wavelengths at 10 GHz (finite
// currents) and 3.3e10 at 1000 GHz (not), so the currents themselves are checked.
TEST(ElementParameters, ThoseWithoutFiniteCurrentsAreNamed) {
  // Lengths and widths are in centimetres, through the factor 0.01 passed below, and fnorm
  // multiplies the 10 GHz operating frequency: 100 means 1000 GHz. Accepted rows stand beside
  // refused ones, such as a ratio_db of 700 beside 1e30, so a check that refuses too much fails as
  // well.
  const struct {
    bool rect;
    float length, width, ratio_db, fnorm;
    std::string key;  // empty: taken
    double value;
  } cases[] = {
      {false, 0.9f, 0.0f, 0.0f, 1.0f, "", 0.0},
      {false, 1e9f, 0.0f, 0.0f, 1.0f, "", 0.0},
      {false, 1e9f, 0.0f, 0.0f, 100.0f, "length", 1e9},
      {false, 1e30f, 0.0f, 0.0f, 1.0f, "length", 1e30},
      {false, 0.9f, 0.0f, 1e30f, 1.0f, "ratio_db", 1e30},
      {false, 0.9f, 0.0f, 700.0f, 1.0f, "", 0.0},
      {true, 0.9f, 1.2f, 0.0f, 1.0f, "", 0.0},
      {true, 0.9f, 1e20f, 0.0f, 1.0f, "width", 1e20},
      {true, 1e20f, 1.2f, 0.0f, 1.0f, "length", 1e20},
  };
  for (const auto& c : cases) {
    const array::ElementParameters e{c.length, c.width, 0.0f, 3, c.ratio_db};
    const coupling::ElementModelSteps& steps =
        c.rect ? coupling::rect_patch::model_steps() : coupling::edge_pair::model_steps();
    const std::string label = std::to_string(c.length) + " " + std::to_string(c.width) + " " + std::to_string(c.fnorm);
    try {
      study::check_element_parameters(steps, e, 0.01f, 10.0f, c.fnorm);
      // Returning without an exception is right for rows with an empty key. In the other
      // direction, a refusal of such a row fails in the handler, where the named key is compared
      // with the empty one.
      EXPECT_TRUE(c.key.empty()) << "accepted: " << label;
    } catch (const study::ElementParameterError& x) {
      EXPECT_EQ(x.key(), c.key) << label;
      // Both sides are narrowed to float first. The parameter was stored as a float, and 1e20f
      // widened to double is not the double 1e20, so a comparison in double could fail on rounding
      // alone.
      EXPECT_FLOAT_EQ(static_cast<float>(x.value()), static_cast<float>(c.value)) << label;
      EXPECT_EQ(std::string(x.what()).find("element.cur"), std::string::npos) << x.what();
    }
  }
}

// arraystudy names the key of the study file ([element] length) with the value, before any
// output is written.
TEST(ElementParameters, TheStudyRunNamesTheKey) {
  // The study must read without complaint and be refused by the run: read_study_text stands
  // outside the try block, so a refusal already at reading would end the test. A length of 1e10 cm
  // is 1e8 m, about 3.3e9 wavelengths at 10 GHz.
  test_support::ScratchDir dir;
  for (const auto& [element, said] :
       {std::pair<std::string, std::string>{"model = 'veskan'\nlength = 1e10", "[element] length = 1e+10: "},
        {"model = 'vorkan'\nlength = 0.9\nwidth = 1e20", "[element] width = 1e+20: "}}) {
    // The folder is put in single quotes, a TOML literal string, so backslashes in a path are not
    // taken as escapes. It lies in the scratch folder, which lets the last check look for output
    // there.
    const std::string text = "[array]\nrows = 1\ncolumns = 2\nfrequency_ghz = 10\n[element]\n" + element +
                             "\nunit = 'cm'\npoints_per_edge = 3\n[scan]\ndirections = [[0, 0]]\n[output]\nfolder = '" +
                             dir.file("out") + "'\n";
    // The second argument stands in for the file name. The study keeps it, as the message thrown
    // later by run_study must begin with "s.toml: ".
    const study::Study s = study::read_study_text(text, "s.toml");
    study::RunOptions quiet;
    try {
      study::run_study(s, quiet);
      ADD_FAILURE() << "accepted: " << element;
    } catch (const study::StudyError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("s.toml: " + said, 0), 0u) << e.what();
      EXPECT_NE(std::string(e.what()).find("not finite at 10 GHz"), std::string::npos) << e.what();
    }
    // The parameters must be checked before the report is written: a refused run leaves no
    // report.txt that could be mistaken for a result.
    EXPECT_FALSE(std::filesystem::exists(dir.file("out") + "/report.txt"));
  }
}

TEST(StudyFile, ExampleStudiesAreAccepted) {
  for (const char* name :
       {"study.toml", "large_study.toml", "array_analyses.toml", "my_array.toml", "band.toml", "slab_blindness.toml"}) {
    // The path starts from the source tree, so the test does not depend on the folder it is run
    // from.
    const std::string file = std::string(PA_SOURCE_DIR) + "/examples/" + name;
    EXPECT_NO_THROW(study::read_study(file)) << file;
  }
  const study::Study s = study::read_study(std::string(PA_SOURCE_DIR) + "/examples/array_analyses.toml");
  EXPECT_TRUE(s.analyses.active_reflection && s.analyses.embedded_patterns && s.analyses.beam_figures &&
              s.analyses.monte_carlo);
  // [1, [30, 0]]: theta runs 0, 5, ... in the plane phi = 0, so theta 30 is direction 7.
  ASSERT_TRUE(s.analyses.monte_carlo);
  // The study may give a direction as an angle pair as well as by number. The reader turns the
  // pair into its number, counted from 1: 30 / 5 + 1 = 7. Changing the scan grid of the example
  // therefore changes this list.
  EXPECT_EQ(s.analyses.monte_carlo->directions, (std::vector<int>{1, 7}));
}

TEST(StudyFile, SyntaxErrorGivesTheFileAndTheLine) {
  test_support::ScratchDir dir;
  const std::string file = dir.file("broken.toml");
  // The doubled equals sign is on the third line of the text, and that is the line number the
  // message must give.
  test_support::write_text(file, "[array]\nrows = 3\ncolumns = = 4\n");
  try {
    study::read_study(file);
    ADD_FAILURE() << "accepted";
  } catch (const study::StudyError& e) {
    EXPECT_NE(std::string(e.what()).find(file + ": line 3"), std::string::npos) << e.what();
  }
}

}  // namespace

namespace {

// The infinite array's own `self` key wins in both directions; without it the choice made in
// [element] is passed on. The four rows cover neither key, the element's alone, both in conflict,
// and `self` alone.
TEST(StudyFile, TheInfiniteArraysSelfTermIsTheElementsSelfConductanceUnlessItNamesItsOwn) {
  const struct {
    std::string element, self;
    bool programs_self;
  } cases[] = {{"", "", false}, {"self_conductance = \"programs\"\n", "", true},
               {"self_conductance = \"programs\"\n", "self = \"radiated\"\n", false},
               {"", "self = \"programs\"\n", true}};
  for (const auto& c : cases) {
    test_support::ScratchDir dir;
    const std::string file = dir.file("s.toml");
    // The position of the two inserts matters: c.element follows length, before the [scan] header,
    // and c.self ends the text under [analyses.infinite_array]. Each must stay in its own table,
    // and an empty string leaves the key out.
    test_support::write_text(file, "[array]\nrows = 3\ncolumns = 3\nfrequency_ghz = 10.0\n\n[element]\nmodel = "
                                   "\"edge_pair\"\nunit = \"cm\"\nlength = 0.9\n" + c.element +
                                       "\n[scan]\ndirections = [[0, 0]]\n\n[analyses.infinite_array]\n" + c.self);
    const study::Study s = study::read_study(file);
    ASSERT_TRUE(s.analyses.infinite_array);
    EXPECT_EQ(s.analyses.infinite_array->programs_self, c.programs_self) << c.element << c.self;
  }
}

}  // namespace

namespace {

// The design's scan limit is a ring on the infinite array's u-v map: above 0 to 90 degrees
// from broadside, refused otherwise naming the key.
TEST(StudyFile, TheInfiniteArraysScanLimitIsAnAngleFromBroadside) {
  // The given line comes last and so falls under [analyses.infinite_array]. With an empty line the
  // same study has no scan limit.
  const auto study_with = [](const std::string& line) {
    return "[array]\nrows = 3\ncolumns = 3\nfrequency_ghz = 10.0\n\n[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\n"
           "length = 0.9\n\n[scan]\ndirections = [[0, 0]]\n\n[analyses.infinite_array]\nmap = 11\n" + line;
  };
  const study::Study s = study::read_study_text(study_with("scan_limit = 45\n"), "s.toml");
  // Two optionals are nested here, the analysis and the limit inside it, and both must be set
  // before the value is read on the next line.
  ASSERT_TRUE(s.analyses.infinite_array && s.analyses.infinite_array->scan_limit);
  EXPECT_EQ(*s.analyses.infinite_array->scan_limit, 45.0);
  // A missing key leaves the limit unset and does not put in a default angle, so code can tell "no
  // limit given" from a limit of 90.
  EXPECT_FALSE(study::read_study_text(study_with(""), "s.toml").analyses.infinite_array->scan_limit);
  // The range is open at 0 and closed at 90. The three values are the excluded lower end itself,
  // one above the upper end and one below zero.
  for (const char* bad : {"scan_limit = 0\n", "scan_limit = 95\n", "scan_limit = -10\n"}) {
    try {
      (void)study::read_study_text(study_with(bad), "s.toml");
      ADD_FAILURE() << bad << " was taken";
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("[analyses.infinite_array] scan_limit"), std::string::npos) << e.what();
      EXPECT_NE(std::string(e.what()).find("must be above 0 and at most 90 degrees"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
