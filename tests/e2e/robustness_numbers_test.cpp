// Numbers that are not numbers, work without bound and geometry without physical sense,
// through the real programs: values in the files that are not finite or that single
// precision cannot carry are refused naming the file and the value; answers the same,
// naming the value; the level of the coefficients does not change the currents; a
// survey over the cap writes nothing; overlapping patches and a nearly singular matrix
// are computed with a warning.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "e2e/robustness.hpp"
#include "files/byte_order.hpp"

namespace {

using robustness::Bytes;
using robustness::end_answers;
using robustness::join;
using robustness::scan_answers;
using test_support::ScratchDir;

const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

void set_f32(Bytes& b, std::size_t at, float v) { files::store_f32(std::span<std::uint8_t>(b), at, v); }

// A damaged copy of a file of the prepared folder, named in place of the good one.
struct FileCase {
  const char* name;
  std::string from;  // "quad.znt" (computing run), "quad.mat" or "quad.cur" (reloading run)
  std::string file;
  std::function<void(Bytes&)> change;
  std::string message;
};

TEST(BadNumbers, ValuesInTheFilesThatAreNotNumbersEndTheRunNamingFileAndValue) {
  const std::vector<FileCase> cases = {
      {"a position that is not a number", "quad.znt", "xnan.znt", [](Bytes& b) { set_f32(b, 2 * 68 + 0, kNaN); },
       "Array file 'xnan.znt' places element 2 at nan radians; positions are taken up to 1e+09 radians"},
      {"a position beyond the bound", "quad.znt", "far.znt", [](Bytes& b) { set_f32(b, 1 * 68 + 4, -1e30f); },
       "Array file 'far.znt' places element 1 at -1e+30 radians; positions are taken up to 1e+09 radians"},
      {"an infinite coefficient", "quad.znt", "cinf.znt", [](Bytes& b) { set_f32(b, 4 * 68 + 16, kInf); },
       "Array file 'cinf.znt' gives element 4 the coefficient value inf, which is not a finite number"},
      {"an extreme high file frequency", "quad.znt", "fhi.znt", [](Bytes& b) { set_f32(b, 4, 1e30f); },
       "Array file 'fhi.znt' gives the frequency 1e+30 GHz; the programs take 1e-06 to 1e+06 GHz"},
      {"an extreme low file frequency", "quad.znt", "flo.znt", [](Bytes& b) { set_f32(b, 4, 1e-30f); },
       "Array file 'flo.znt' gives the frequency 1e-30 GHz; the programs take 1e-06 to 1e+06 GHz"},
      {"a matrix FNORM of 0", "quad.mat", "f0.mat", [](Bytes& b) { set_f32(b, 12, 0.0f); },
       "Matrix file 'f0.mat' gives the normalized frequency 0; it must be a positive number"},
      {"a matrix FNORM that is not a number", "quad.mat", "fnan.mat", [](Bytes& b) { set_f32(b, 12, kNaN); },
       "Matrix file 'fnan.mat' gives the normalized frequency nan; it must be a positive number"},
      {"a negative matrix FNORM", "quad.mat", "fneg.mat", [](Bytes& b) { set_f32(b, 12, -1.0f); },
       "Matrix file 'fneg.mat' gives the normalized frequency -1; it must be a positive number"},
      {"a current that is not a number", "quad.cur", "jnan.cur", [](Bytes& b) { set_f32(b, 3 * 76 + 28 + 4, kNaN); },
       "Element current file 'jnan.cur' holds the value nan at current point 3, which is not a finite number"},
      {"an infinite current position", "quad.cur", "pinf.cur", [](Bytes& b) { set_f32(b, 1 * 76 + 8, -kInf); },
       "Element current file 'pinf.cur' holds the value -inf at current point 1, which is not a finite number"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, true);
    Bytes b = robustness::load_bytes(dir.file(c.from));
    c.change(b);
    robustness::save_bytes(dir.file(c.file), b);
    std::vector<std::string> answers;
    if (c.from == "quad.znt") {
      answers = robustness::new_matrix_answers();
      answers[3] = c.file;
    } else {
      answers = robustness::reuse_answers();
      answers[c.from == "quad.mat" ? 3 : 4] = c.file;
    }
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", join({answers, scan_answers(), end_answers()}));
    robustness::expect_clean_outcome(dir, r, true, c.message, "");
  }
}

// Answers that single precision cannot carry through the computation are refused and
// asked again, naming the value.
TEST(BadNumbers, AnswersBeyondTheComputableRangeAreAskedAgain) {
  struct AnswerCase {
    const char* name;
    const char* program;
    std::vector<std::string> answers;
    std::string message;
  };
  const std::vector<AnswerCase> cases = {
      {"a normalized frequency of 1e-30", "veskan",
       {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1e-30", "1.0", "no", "q.mat", "q.cur"},
       " The normalized frequency  1.000E-30 gives  1.000E-29 GHz; operating frequencies are  1.0E-06 to  1.0E+06 GHz\n"},
      {"a patch length of 0", "veskan",
       {"3", "2", "0", "quad.znt", "no", "0", "0.9", "-1", "3", "1.5", "1.0", "no", "q.mat", "q.cur"},
       " The patch length must be positive; got  0.000E+00\n"},
      {"a vorkan width of 0", "vorkan",
       {"3", "2", "0", "quad.znt", "no", "0.9 0", "0.9 0.7", "-1", "3", "1.5", "1.0", "no", "q.mat", "q.cur"},
       " The patch length and width must be positive; got  9.000E-01, 0.000E+00\n"},
  };
  for (const AnswerCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, false);
    const e2e::RunResult r = e2e::run_with_answers(dir, c.program, join({c.answers, scan_answers(), end_answers()}));
    robustness::expect_clean_outcome(dir, r, false, c.message, " Coupled Elements Efficiency dB:",
                                     std::string(c.program) + ".out");
  }
}

// The report of a run whose array has the 2 x 2 coefficients times `scale`.
std::string report_at_scale(float scale, bool coupled) {
  ScratchDir dir;
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array(scale));
  const e2e::RunResult r = e2e::run_with_answers(
      dir, "veskan",
      join({robustness::new_matrix_answers(), {"20 45 4", coupled ? "yes" : "no"}, end_answers()}));
  EXPECT_EQ(r.status, 0) << r.out;
  return test_support::read_text(dir.file("veskan.out"));
}

// Only the ratios of the coefficients matter: scaled by a power of two, however far,
// the report is the same to the byte (the scaling is exact); by powers of ten near the
// ends of the REAL range, coupled or not, the currents and the efficiency stay as they
// are to the digits listed.
TEST(BadNumbers, TheLevelOfTheCoefficientsDoesNotChangeTheCurrents) {
  for (const bool coupled : {true, false}) {
    SCOPED_TRACE(coupled ? "coupled" : "not coupled");
    const std::string reference = report_at_scale(1.0f, coupled);
    ASSERT_NE(reference.find(" Currents on Elements"), std::string::npos);
    for (const float scale : {std::ldexp(1.0f, -120), std::ldexp(1.0f, 120), std::ldexp(1.0f, -60)}) {
      SCOPED_TRACE(scale);
      EXPECT_EQ(report_at_scale(scale, coupled), reference);
    }
    const std::string listing = reference.substr(reference.find(" Currents on Elements"));
    for (const float scale : {1e-30f, 1e30f, 1e37f}) {
      SCOPED_TRACE(scale);
      const std::string r = report_at_scale(scale, coupled);
      const std::string scaled_listing = r.substr(r.find(" Currents on Elements"));
      // dB and phase columns, and the efficiency line.
      const auto lines = [](const std::string& t) {
        std::vector<std::string> out;
        std::size_t at = 0;
        while (at < t.size()) {
          const std::size_t nl = t.find('\n', at);
          const std::string line = t.substr(at, nl - at);
          out.push_back(line.size() > 28 ? line.substr(28) : line);
          at = nl == std::string::npos ? t.size() : nl + 1;
        }
        return out;
      };
      EXPECT_EQ(lines(scaled_listing), lines(listing));
    }
  }
}

// A survey is capped as a cut is: a step of 0.01 degree over 90 degrees would be 9001
// points along one coordinate; nothing is written and the run goes on.
TEST(BadNumbers, ASurveyBeyondTheCapWritesNothing) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  const e2e::RunResult r = e2e::run_with_answers(
      dir, "veskan",
      join({robustness::new_matrix_answers(), scan_answers(),
            {"yes", "3", "3", "tiny.pat", "1", "0 90 0.01", "0 360 5"}, end_answers()}));
  robustness::expect_clean_outcome(dir, r, false,
                                   " A survey of more than 2401 points along a coordinate is not computed\n Pattern? ",
                                   " Coupled Elements Efficiency dB:");
  EXPECT_EQ(test_support::read_text(dir.file("tiny.pat")), "");
}

// Patches closer than their size overlap (0.9 cm patches 0.5 cm apart at 10 GHz, or
// 1e-6 radians apart): the matrix is computed, with a warning. (The warning of a tiny
// pivot is held by the solver tests, on a matrix known to be nearly singular.)
TEST(BadNumbers, OverlappingPatchesAreWarnedOf) {
  struct GeometryCase {
    const char* name;
    float spacing_rad;
  };
  const std::string overlap =
      " Elements    1 and    2 are closer than the patch size: their patches overlap\n"
      " and the coupling computed for them has no physical meaning.\n";
  const std::vector<GeometryCase> cases = {
      // 0.5 cm at 10 GHz is 2 pi 0.5 / 2.998 radians.
      {"0.5 cm apart", 2.0f * 3.1415927f * 0.5f / 2.9979f},
      {"1e-6 radians apart", 1e-6f},
  };
  for (const GeometryCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    files::write_array_file(dir.file("quad.znt"), 10.0f,
                            std::vector<files::ArrayElement>{{0.0f, 0.0f, 0.0f, {1.0f, 0.0f}},
                                                             {c.spacing_rad, 0.0f, 0.0f, {1.0f, 0.0f}}});
    const e2e::RunResult r =
        e2e::run_with_answers(dir, "veskan", join({robustness::new_matrix_answers(), scan_answers(), end_answers()}));
    robustness::expect_clean_outcome(dir, r, false, overlap, " Currents on Elements");
  }
  // Patches one spacing of the 2 x 2 array apart draw no warning.
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  const e2e::RunResult r =
      e2e::run_with_answers(dir, "veskan", join({robustness::new_matrix_answers(), scan_answers(), end_answers()}));
  EXPECT_EQ(r.out.find("overlap"), std::string::npos);
  EXPECT_EQ(r.out.find("nearly singular"), std::string::npos);
}

}  // namespace
