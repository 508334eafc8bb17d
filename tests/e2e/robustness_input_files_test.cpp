// Bad input files, through the real programs: missing, truncated, oversized and damaged
// array, coupling-matrix and element-current files, and counts beyond the capacities of
// the data model. Every refusal ends the run with a message naming the file and what is
// wrong with it, and leaves the report written so far complete; data beyond the records
// a file announces is ignored. Also the one fault a computed matrix can carry: a row of
// zeros, which pauses the factorisation and lets the run go on.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <functional>
#include <limits>

#include "driver/program.hpp"
#include "e2e/robustness.hpp"
#include "files/current_file.hpp"

namespace {

using robustness::Bytes;
using robustness::end_answers;
using robustness::join;
using robustness::load_bytes;
using robustness::save_bytes;
using robustness::scan_answers;
using test_support::ScratchDir;

// A damaged copy of one of the files of the prepared folder, saved under `name`.
struct Damage {
  std::string from;  // "quad.znt", "quad.mat" or "quad.cur"
  std::function<void(Bytes&)> change;
};

// Which answer names the file.
enum class Slot { array, matrix, current };

struct Case {
  const char* name;
  Slot slot;
  std::string file;  // the damaged file's name, answered in place of the good one
  Damage damage;
  bool run_ends;
  std::string message;
};

void set_i16(Bytes& b, std::size_t at, int v) { files::store_i16(std::span<std::uint8_t>(b), at, v); }
void set_i32(Bytes& b, std::size_t at, int v) { files::store_i32(std::span<std::uint8_t>(b), at, v); }
void set_f32(Bytes& b, std::size_t at, float v) { files::store_f32(std::span<std::uint8_t>(b), at, v); }
auto cut_to(std::size_t n) {
  return [n](Bytes& b) { b.resize(n); };
}
auto drop_last(std::size_t n) {
  return [n](Bytes& b) { b.resize(b.size() - n); };
}
auto append(std::size_t n) {
  return [n](Bytes& b) { b.insert(b.end(), n, 0x5A); };
}

// Runs each case with the damaged file named where the good one was: the array file in
// a run that computes the matrix, the matrix and current files in a run that reloads
// them. The report must hold what was written before the file was refused.
void run_cases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, true);
    if (c.damage.change) {
      Bytes b = load_bytes(dir.file(c.damage.from));
      c.damage.change(b);
      save_bytes(dir.file(c.file), b);
    }
    std::vector<std::string> answers;
    std::string report_holds;  // the matrix line is written once the matrix is read
    if (c.slot == Slot::array) {
      answers = robustness::new_matrix_answers();
      answers[3] = c.file;
    } else {
      answers = robustness::reuse_answers();
      answers[c.slot == Slot::matrix ? 3 : 4] = c.file;
      if (c.slot == Slot::current) report_holds = " Matrix file: quad.mat";
    }
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", join({answers, scan_answers(), end_answers()}));
    robustness::expect_clean_outcome(dir, r, c.run_ends, c.message, c.run_ends ? report_holds : " Currents on Elements");
  }
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

TEST(BadInputFiles, ArrayFilesAreCheckedAgainstTheDataModel) {
  run_cases({
      {"missing", Slot::array, "nothere.znt", {}, true, "File not found: 'nothere.znt'"},
      {"shorter than its header", Slot::array, "short.znt", {"quad.znt", cut_to(40)}, true,
       "Array file 'short.znt' is too short: it holds no complete header record of 68 bytes"},
      {"no elements", Slot::array, "none.znt", {"quad.znt", [](Bytes& b) { set_i16(b, 0, 0); }}, true,
       "Array file 'none.znt' announces 0 elements; the programs take 1 to 1024"},
      {"a negative element count", Slot::array, "neg.znt", {"quad.znt", [](Bytes& b) { set_i16(b, 0, -5); }}, true,
       "Array file 'neg.znt' announces -5 elements; the programs take 1 to 1024"},
      {"more than 1024 elements", Slot::array, "big.znt", {"quad.znt", [](Bytes& b) { set_i16(b, 0, 1025); }}, true,
       "Array file 'big.znt' announces 1025 elements; the programs take 1 to 1024"},
      {"truncated", Slot::array, "cut.znt", {"quad.znt", drop_last(30)}, true,
       "Array file 'cut.znt' is truncated: its header announces 4 elements (340 bytes) but it holds 310 bytes"},
      {"a zero frequency", Slot::array, "f0.znt", {"quad.znt", [](Bytes& b) { set_f32(b, 4, 0.0f); }}, true,
       "Array file 'f0.znt' gives no positive frequency in its header"},
      {"a frequency that is not a number", Slot::array, "fnan.znt", {"quad.znt", [](Bytes& b) { set_f32(b, 4, kNaN); }}, true,
       "Array file 'fnan.znt' gives no positive frequency in its header"},
      // A coupling-matrix file named as the array: its header has no frequency.
      {"a matrix file named as the array", Slot::array, "quad.mat", {}, true,
       "Array file 'quad.mat' gives no positive frequency in its header"},
      {"a folder", Slot::array, ".", {}, true, "Read error on file '.': Is a directory"},
      {"longer than its records (ignored)", Slot::array, "long.znt", {"quad.znt", append(100)}, false,
       " Enter Name of ZENTA File long.znt"},
  });
}

TEST(BadInputFiles, MatrixFilesAreCheckedBeforeTheSolvesUseThem) {
  const std::size_t last_record = 16 * 18;  // column 4, row 4: its PIVREC is the one kept
  run_cases({
      {"missing", Slot::matrix, "nothere.mat", {}, true, "File not found: 'nothere.mat'"},
      {"shorter than its header", Slot::matrix, "short.mat", {"quad.mat", cut_to(10)}, true,
       "Matrix file 'short.mat' is too short: it holds no complete header record of 18 bytes"},
      {"more than 1024 elements", Slot::matrix, "big.mat", {"quad.mat", [](Bytes& b) { set_i16(b, 0, 1025); }}, true,
       "Matrix file 'big.mat' announces 1025 elements; the programs take 1 to 1024"},
      {"no elements", Slot::matrix, "none.mat", {"quad.mat", [](Bytes& b) { set_i16(b, 0, 0); }}, true,
       "Matrix file 'none.mat' announces 0 elements; the programs take 1 to 1024"},
      {"truncated", Slot::matrix, "cut.mat", {"quad.mat", drop_last(5)}, true,
       "Matrix file 'cut.mat' is truncated: its header announces 4 elements (306 bytes) but it holds 301 bytes"},
      {"a row interchange beyond the matrix", Slot::matrix, "piv.mat",
       {"quad.mat", [last_record](Bytes& b) { set_i16(b, last_record + 16, 30000); }}, true,
       "Matrix file 'piv.mat' is damaged: its row interchange 4 names row 30000 of a matrix of 4 rows"},
      {"a row interchange of row 0", Slot::matrix, "piv0.mat",
       {"quad.mat", [](Bytes& b) { set_i16(b, 13 * 18 + 16, 0); }}, true,
       "Matrix file 'piv0.mat' is damaged: its row interchange 1 names row 0 of a matrix of 4 rows"},
      {"longer than its records (ignored)", Slot::matrix, "long.mat", {"quad.mat", append(18 * 20)}, false,
       " Enter matrix file long.mat"},
  });
}

TEST(BadInputFiles, ElementCurrentFilesAreCheckedAgainstTheirHeader) {
  run_cases({
      {"missing", Slot::current, "nothere.cur", {}, true, "File not found: 'nothere.cur'"},
      {"shorter than its header", Slot::current, "short.cur", {"quad.cur", cut_to(50)}, true,
       "Element current file 'short.cur' is too short: it holds no complete header record of 76 bytes"},
      {"more than 20000 current points", Slot::current, "big.cur", {"quad.cur", [](Bytes& b) { set_i32(b, 0, 20001); }}, true,
       "Element current file 'big.cur' announces 20001 current points; an element model holds 0 to 20000"},
      {"a negative point count", Slot::current, "neg.cur", {"quad.cur", [](Bytes& b) { set_i32(b, 0, -1); }}, true,
       "Element current file 'neg.cur' announces -1 current points; an element model holds 0 to 20000"},
      {"truncated", Slot::current, "cut.cur", {"quad.cur", drop_last(76)}, true,
       "Element current file 'cut.cur' is truncated: its header announces 13 records in all but it holds 12 records"},
      {"longer than its records (ignored)", Slot::current, "long.cur", {"quad.cur", append(200)}, false,
       " Enter element current file long.cur"},
  });
}

// A reloaded matrix must belong to the array: a file of 4 elements with a 5-element array
// ends the run.
TEST(BadInputFiles, ArrayAndReloadedMatrixMustAgree) {
  ScratchDir dir;
  robustness::prepare_folder(dir, true);
  files::write_array_file(dir.file("five.znt"), 10.0f, e2e::line_array(5));
  std::vector<std::string> answers = robustness::reuse_answers();
  answers[5] = "five.znt";
  const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", join({answers, scan_answers(), end_answers()}));
  robustness::expect_clean_outcome(dir, r, true, "Array elements    5 do not match matrix:    4",
                                   " Element current file: quad.cur");
}

// The run driver with an element model whose matrix has a row of zeros: the
// factorisation says so, waits for Enter (the keyboard is at its end: it goes on), and
// the run reaches its normal end with its report complete.
TEST(BadInputFiles, AMatrixWithARowOfZerosPausesTheFactorisationAndTheRunGoesOn) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  test_support::write_text(dir.file("run.ans"),
                           e2e::answers(join({robustness::new_matrix_answers(), scan_answers(), end_answers()})));
  test_support::write_text(dir.file("keyboard.txt"), "1\nrun.ans\n");

  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    const int in = ::open(dir.file("keyboard.txt").c_str(), O_RDONLY);
    const int out = ::open(dir.file("console.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || ::chdir(dir.path().c_str()) != 0) ::_exit(127);
    ::dup2(in, 0);
    ::dup2(out, 1);
    driver::ProgramInfo program = driver::veskan();
    program.element_model.fill = [](numeric::ComplexMatrix& y, const files::ArrayFile& array, float,
                                    const coupling::PatchElement&, const std::string& scratch,
                                    files::CurrentModel& currents, const coupling::FillOptions&) {
      const int n = array.element_count();
      for (int j = 1; j <= n; ++j)
        for (int i = 1; i <= n; ++i) y(i, j) = {i == j ? 1.0f : 0.1f, 0.0f};
      for (int j = 1; j <= n; ++j) y(2, j) = {0.0f, 0.0f};  // element 2 couples to nothing, not even itself
      currents = files::CurrentModel{};
      files::write_current_file(scratch, currents);
      return 1.0f;
    };
    const int status = driver::run_program(program);
    std::fflush(stdout);
    ::_exit(status);
  }
  int raw = 0;
  ASSERT_EQ(::waitpid(pid, &raw, 0), pid);
  ASSERT_TRUE(WIFEXITED(raw));
  EXPECT_EQ(WEXITSTATUS(raw), 0);
  const std::string console = test_support::read_text(dir.file("console.txt"));
  EXPECT_NE(console.find("\nsingular matrix in ludcmp\n Press Enter to continue\n"), std::string::npos) << console;
  EXPECT_NE(console.find(" Another array? no"), std::string::npos) << console;
  const std::string report = test_support::read_text(dir.file("veskan.out"));
  EXPECT_NE(report.find(" Currents on Elements"), std::string::npos) << report;
  EXPECT_EQ(report.back(), '\n');
}

}  // namespace
