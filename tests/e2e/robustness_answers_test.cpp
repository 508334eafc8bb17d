// Bad answers, through the real programs: answers of the wrong type and the end of the
// answer file end the run with a message naming the answer file and its line; answers
// out of range are refused with a message and asked again (or the request is dropped
// with a message); in every case the report written so far stays complete.
#include <gtest/gtest.h>

#include <functional>

#include "e2e/robustness.hpp"
#include "plot/plot_fixtures.hpp"

namespace {

using robustness::end_answers;
using robustness::join;
using robustness::new_matrix_answers;
using robustness::scan_answers;
using test_support::read_text;
using test_support::ScratchDir;

struct Case {
  const char* name;
  std::vector<std::string> answers;
  bool run_ends;             // the run cannot go on: it ends with a non-zero status
  std::string message;       // on the console; for an ending run, its last line
  std::string report_holds;  // a report line written before the fault
  std::function<void(const ScratchDir&)> check = nullptr;  // what else the run must leave
};

void run_cases(const std::vector<Case>& cases, bool saved_matrix = false) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, saved_matrix);
    const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", c.answers);
    robustness::expect_clean_outcome(dir, r, c.run_ends, c.message, c.report_holds);
    if (c.check) c.check(dir);
  }
}

// A listed conical cut of the RHC component at theta 20 over the given phi range.
std::vector<std::string> cut(const std::string& range) { return {"yes", "3", "1", "20", range, "yes"}; }

// An admittance sweep of element `m` in the plane phi = 45, coupled, not listed.
std::vector<std::string> sweep(const std::string& m, const std::string& range) {
  return {"no", "yes", m, "45", range, "yes", "no"};
}

TEST(BadAnswers, WrongTypeAndEndOfFileEndTheRunNamingTheAnswerFileAndLine) {
  const std::vector<std::string> setup = new_matrix_answers();  // 13 lines
  run_cases({
      {"letters for an integer", {"x"}, true, "Cannot read 'x' as an integer: answer file 'run.ans', line 1", ""},
      {"a real for an integer", {"3", "2.5"}, true, "Cannot read '2.5' as an integer: answer file 'run.ans', line 2",
       ""},
      {"letters for a real",
       {"3", "2", "0", "quad.znt", "no", "abc"},
       true,
       "Cannot read 'abc' as a real number: answer file 'run.ans', line 6",
       " Array: quad.znt"},
      {"letters among the numbers of a scan direction", join({setup, {"20 north 4"}}), true,
       "Cannot read 'north' as a real number: answer file 'run.ans', line 14", " Normalized Frequency:"},
      {"a number beyond the range of a REAL", join({setup, {"1e39 0 0"}}), true,
       "Cannot read '1e39' as a real number: answer file 'run.ans', line 14", " Normalized Frequency:"},
      {"a number beyond the range of an INTEGER", join({setup, {"20 45 99999999999"}}), true,
       "Cannot read '99999999999' as an integer: answer file 'run.ans', line 14", " Normalized Frequency:"},
      {"an empty answer file", {}, true, "End of file on answer file 'run.ans' after line 0", ""},
      {"end at a yes/no question", {"3", "2", "0", "quad.znt"}, true,
       "End of file on answer file 'run.ans' after line 4", " Array: quad.znt"},
      {"end at a file name",
       {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1.0", "no"},
       true,
       "End of file on answer file 'run.ans' after line 11",
       " Normalized Frequency:"},
      {"end in the middle of the numbers of a question", join({setup, {"20 45"}}), true,
       "End of file on answer file 'run.ans' after line 14", " Normalized Frequency:"},
      // The cut was listed in the report before the answers ran out at the plot question.
      {"end after a listed cut", join({setup, scan_answers(), cut("-90 90 15")}), true,
       "End of file on answer file 'run.ans' after line 21", "  90.00"},
  });
}

// A run that never starts (no answers can be read) ends before it opens its report and
// scratch file: the report of an earlier run stays as it was.
TEST(BadAnswers, TheKeyboardAndTheAnswerFileItself) {
  struct KeyboardCase {
    const char* name;
    std::string keyboard;
    std::string message;
    std::string note = "";  // a line the console shows before the message
  };
  const std::string forty = "answers_of_the_first_run_of_the_quad.ans";
  for (const KeyboardCase& c : {
           KeyboardCase{"nothing typed", "", "End of input on the keyboard (standard input)"},
           KeyboardCase{"letters for the input mode", "file\n",
                        "Cannot read 'file' as an integer: the keyboard (standard input), line 1"},
           KeyboardCase{"an answer file that does not exist", "1\nnothere.ans\n",
                        "Answer file 'nothere.ans' cannot be opened: No such file or directory"},
           KeyboardCase{"no answer-file name", "1\n", "End of input on the keyboard (standard input)"},
           KeyboardCase{"a folder as the answer file", "1\n.\n", "Answer file '.' cannot be opened: Is a directory"},
           KeyboardCase{"an answer-file name cut at 40 characters", "1\n" + forty + "wer\n",
                        "Answer file '" + forty + "' cannot be opened: No such file or directory",
                        " The name is longer than 40 characters: it is cut to '" + forty + "'\n"},
       }) {
    SCOPED_TRACE(c.name);
    for (const char* program : {"veskan", "vorkan"}) {
      ScratchDir dir;
      const std::string report = std::string(program) + ".out";
      test_support::write_text(dir.file(report), " an earlier run\n");
      const e2e::RunResult r = e2e::run(dir.path().string(), program, {.input = c.keyboard});
      robustness::expect_clean_outcome(dir, r, true, c.message, "", report);
      EXPECT_EQ(read_text(dir.file(report)), " an earlier run\n");
      EXPECT_FALSE(std::filesystem::exists(dir.file(program == std::string("veskan") ? "vesjun.cur" : "vorjun.cur")));
      EXPECT_TRUE(e2e::contains(r.out, "\n" + c.note)) << r.out;
      // A missing answer file is not created.
      EXPECT_FALSE(std::filesystem::exists(dir.file("nothere.ans")));
    }
  }
}

// Answers whose messages used to mislead: a NUL byte cut the message short, an empty
// value between commas shifted every later answer by one.
TEST(BadAnswers, MessagesShowTheAnswerAsItIs) {
  using namespace std::string_literals;
  const std::vector<std::string> setup = new_matrix_answers();  // 13 lines
  run_cases({
      {"a NUL byte inside a number", join({setup, {"20 4\0"s "5 4"s}}), true,
       "Cannot read '4\\x005' as a real number: answer file 'run.ans', line 14", " Normalized Frequency:"},
      {"an empty value between commas", join({setup, {"20,,4"}}), true,
       "Cannot read an empty value (a comma with no number before it) as a real number: answer file 'run.ans', line 14",
       " Normalized Frequency:"},
  });
}

// A byte-order mark that an editor put before the first answer changes nothing.
TEST(BadAnswers, AByteOrderMarkBeforeTheFirstAnswerIsSkipped) {
  const std::vector<std::string> answers = join({new_matrix_answers(), scan_answers(), end_answers()});
  std::vector<std::string> marked = answers;
  marked[0] = "\xEF\xBB\xBF" + marked[0];
  ScratchDir plain, with_mark;
  robustness::prepare_folder(plain, false);
  robustness::prepare_folder(with_mark, false);
  const e2e::RunResult a = e2e::run_with_answers(plain, "veskan", answers);
  const e2e::RunResult b = e2e::run_with_answers(with_mark, "veskan", marked);
  EXPECT_EQ(b.status, 0) << b.out;
  EXPECT_EQ(b.out, a.out);
  EXPECT_EQ(read_text(with_mark.file("veskan.out")), read_text(plain.file("veskan.out")));
}

// A computer without the memory for the run's matrices: the run says what it could not
// hold and how much, instead of an internal error.
TEST(BadAnswers, NotEnoughMemoryForTheMatricesIsSaidSo) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than any limit that would show this.
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  ScratchDir dir;
  test_support::write_text(dir.file("veskan.out"), " an earlier run\n");
  const e2e::RunResult r = e2e::run(dir.path().string(), "veskan", {.input = "0\n3\n", .memory_bytes = 12L << 20});
  EXPECT_EQ(r.status, 2);
  EXPECT_EQ(robustness::last_line(r.out),
            " Not enough memory for the run: its two admittance matrices of 1024 x 1024 complex values need 16 MiB");
  EXPECT_EQ(read_text(dir.file("veskan.out")), " an earlier run\n");
}

TEST(BadAnswers, OutOfRangeAnswersAreRefusedAndAskedAgain) {
  const std::vector<std::string> setup = new_matrix_answers();
  const std::vector<std::string> params = {"0.9", "-1", "3", "1.5", "1.0"};
  run_cases({
      {"units 0 and 5", join({{"0", "5"}, setup, scan_answers(), end_answers()}), false,
       " Enter input: 0 keyboard, 1 file  Enter file  Enter units: 1 in., 2 ft., 3 cm, 4 m  0\n"
       " Units must be 1, 2, 3 or 4; got 0\n"
       " Enter units: 1 in., 2 ft., 3 cm, 4 m  5\n Units must be 1, 2, 3 or 4; got 5\n",
       " Coupled Elements Efficiency dB:"},
      {"points per edge 0 and 5001 (above 20000 current points)",
       {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "0", "5001", "3", "1.5", "1.0", "no", "q.mat", "q.cur", "0 0 0",
        "yes", "no", "no", "no", "no"},
       false,
       " Enter points in edge integrals  5001\n Points in edge integrals must be 1 to 5000\n",
       " Points in mutual imped. integral:       3"},
      {"normalized frequency 0 and -2",
       {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "0", "-2", "1", "no", "q.mat", "q.cur", "0 0 0",
        "yes", "no", "no", "no", "no"},
       false,
       " Enter normalized frequency  -2.0\n The normalized frequency must be positive\n",
       " Normalized Frequency:              1.0000"},
      {"phase bits 17", join({setup, {"20 45 17"}, scan_answers(), end_answers()}), false,
       " Phase shifters of more than 16 bits are not taken\n", " Phase Shifter bits:  4"},
      {"distribution only with no matrix in memory",
       join({{"3", "2", "0", "quad.znt", "yes"}, params, {"no", "q.mat", "q.cur"}, scan_answers(), end_answers()}),
       false, " No matrix of    4 elements in memory: it is computed.\n", " Coupled Elements Efficiency dB:"},
      {"element number 0 and 5",
       join({setup, scan_answers(), {"no", "yes", "0", "5", "1", "45", "0 60 15", "yes", "no"}, {"no", "no"},
             {"no", "no"}}),
       false, " Enter element number \n Element numbers are 1 to 4\n Enter element number \n", " Array Admittance of Element:   1"},
      {"survey types 0 and 8", join({setup, scan_answers(), {"yes", "3", "0", "yes", "3", "8"}, end_answers()}), false,
       " Pattern types are 1 to 7\n", " Coupled Elements Efficiency dB:"},
  });
}

TEST(BadAnswers, RangesWithoutAnglesOrBeyondTheTablesComputeNothing) {
  const std::vector<std::string> setup = join({new_matrix_answers(), scan_answers()});
  const std::string no_angles = " The range gives no angles: nothing to compute or plot\n";
  run_cases({
      {"a cut with a zero step", join({setup, cut("-90 90 0"), end_answers()}), false, no_angles, " Theta =    20.00"},
      {"a cut whose step leads away from its stop", join({setup, cut("-90 90 -15"), end_answers()}), false, no_angles,
       " Theta =    20.00"},
      {"a sweep with a zero step", join({setup, sweep("1", "0 60 0"), {"no", "no"}}), false, no_angles,
       " Array Admittance of Element:   1"},
      {"a cut of more than 2401 angles", join({setup, {"yes", "3", "1", "20", "0 360 0.1"}, end_answers()}), false,
       " A cut of more than 2401 angles is not computed\n Pattern? ", " Coupled Elements Efficiency dB:"},
      {"a sweep of more than 2401 angles", join({setup, sweep("1", "0 60 0.02"), {"no", "no"}}), false,
       " A sweep of more than 2401 angles is not computed\n", " Array Admittance of Element:   1"},
      {"a polar plot of more than 1441 angles",
       join({setup, {"yes", "3", "1", "20", "0 360 0.15", "no", "1", "fine.plt", "1 0", "2", "no"}, end_answers()}),
       false, " Cut thinned to 1201 points for a polar trace: one point every    0.300 degrees\n",
       " Coupled Elements Efficiency dB:",
       [](const ScratchDir& dir) { EXPECT_EQ(plot_test::hp2xx_problems(dir.file("fine.plt")), ""); }},
      // No survey writes a message: a range without points leaves the header line alone.
      {"a survey with a zero step",
       join({setup, {"yes", "3", "3", "zero.pat", "1", "0 90 0", "0 360 5", "yes"}, end_answers()}), false,
       " Enter Phi: start,stop,step     0.00   90.00    0.00\n", " Coupled Elements Efficiency dB:",
       [](const ScratchDir& dir) {
         EXPECT_EQ(read_text(dir.file("zero.pat")), "   Phi    Theta   Amplitude  Phase\n");
       }},
  });
}

// Plots of ranges no page can show end promptly and render: an x axis to 1E+38 marked
// every 30 (ticks on one spot), a cut stepped by 1E+30 degrees, a plotter increment of
// 1E-7 in., a dashed trace of a cut stepped by 1E-9 degrees. (Found by fuzzing: each
// once ran for thousands of millions of steps or overflowed an INTEGER.)
TEST(BadAnswers, PlotsOfRangesBeyondAnyPageEndAndRender) {
  const std::vector<std::string> setup = join({new_matrix_answers(), scan_answers()});
  auto renders = [](const char* file) {
    return [file](const ScratchDir& dir) { EXPECT_EQ(plot_test::hp2xx_problems(dir.file(file)), ""); };
  };
  run_cases({
      {"an axis range of 1E+38",
       join({setup,
             {"yes", "3", "1", "20", "-90 90 15", "no", "2", "-90 1e38 30", "-40 0 1e-30", "huge.plt", "x", "y", "no",
              "no", "0 1", "1", "no"},
             end_answers()}),
       false, "  Number of X-axis labels exceeds 100\n", " Coupled Elements Efficiency dB:", renders("huge.plt")},
      {"a cut stepped by 1E+30 degrees, plotter increment 1E-7 in.",
       join({setup, {"yes", "3", "1", "20", "0 3e30 1e30", "no", "1", "turns.plt", "1 1e-7", "2", "no"},
             end_answers()}),
       false, " Enter Plot Pattern, Plotter Incr (in.)  1 1e-07\n", " Coupled Elements Efficiency dB:",
       renders("turns.plt")},
      {"a dashed trace of a cut stepped by 1E-9 degrees",
       join({setup, {"yes", "3", "1", "20", "0 0.000002 1e-9", "no", "1", "fine.plt", "3 0.05", "2", "no"},
             end_answers()}),
       false, " Cut thinned to ", " Coupled Elements Efficiency dB:",
       renders("fine.plt")},
  });
}

// An array file with two elements at one position is refused when the matrix is to be
// computed, and the name is asked again.
TEST(BadAnswers, CoincidentElementsAreRefusedAndAnotherArrayAsked) {
  ScratchDir dir;
  robustness::prepare_folder(dir, false);
  std::vector<files::ArrayElement> e = e2e::quad_array();
  e[2].x = e[1].x;
  e[2].y = e[1].y;
  files::write_array_file(dir.file("twin.znt"), 10.0f, e);
  std::vector<std::string> answers = new_matrix_answers();
  answers.insert(answers.begin() + 3, "twin.znt");
  const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", join({answers, scan_answers(), end_answers()}));
  robustness::expect_clean_outcome(
      dir, r, false,
      " Elements    2 and    3 of the array file are at the same position;\n their coupling is not defined. "
      "Name another array file.\n Enter Name of ZENTA File quad.znt",
      " Array: quad.znt");
}

// Currents that are all zero cannot be normalised, and an element without current has
// no active admittance: both are said, and the run goes on.
TEST(BadAnswers, ZeroCurrentsAreReportedNotDividedBy) {
  struct ZeroCase {
    const char* name;
    std::vector<int> silent;  // elements fed with nothing
    std::vector<std::string> after_scan;
    std::string message;
  };
  for (const ZeroCase& c : {
           ZeroCase{"every coefficient zero", {0, 1, 2, 3}, end_answers(),
                    " All element currents are zero: they are listed as they are, not normalised.\n"},
           ZeroCase{"a sweep of an element fed with nothing, without coupling",
                    {0},
                    {"no", "yes", "1", "45", "0 30 15", "no", "yes", "no", "no"},
                    "   0.00  element    1 carries no current: no admittance\n"},
       }) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    robustness::prepare_folder(dir, false);
    std::vector<files::ArrayElement> e = e2e::quad_array();
    for (int i : c.silent) e[static_cast<std::size_t>(i)].coefficient = {0.0f, 0.0f};
    files::write_array_file(dir.file("quad.znt"), 10.0f, e);
    const e2e::RunResult r =
        e2e::run_with_answers(dir, "veskan", join({new_matrix_answers(), {"20 45 4", "no"}, c.after_scan}));
    robustness::expect_clean_outcome(dir, r, false, c.message, c.message.substr(0, c.message.size() - 1));
  }
}

// Control characters typed into plot labels and titles (ETX would end a label and let
// the rest of the text run as plotter commands) reach the plot file as blanks.
TEST(BadAnswers, ControlCharactersInLabelsNeverReachThePlotFile) {
  const std::string nasty = std::string("A\x03") + "SP0;PD;PA 0,0;" + "\x1b.\x07" + "B\tC\x7f" + "D\rE";
  const std::vector<std::string> setup = join({new_matrix_answers(), scan_answers()});
  // Every ETX of a plot file ends a label: it is the last character of its line, or
  // stands before the ';' that ends it.
  auto expect_labels_clean = [](const std::string& path) {
    for (const std::string& line : plot_test::lines_of(read_text(path))) {
      std::string text = line;
      if (text.ends_with("\x03;")) text.resize(text.size() - 2);
      else if (text.ends_with('\x03')) text.pop_back();
      for (char c : text) {
        EXPECT_FALSE(static_cast<unsigned char>(c) < 32 || c == '\x7f')
            << "control character " << static_cast<int>(c) << " in plot line: " << line;
      }
    }
    EXPECT_EQ(plot_test::hp2xx_problems(path), "");
  };
  run_cases({
      {"a polar plot label",
       join({setup, cut("-90 90 15"), {"1", "polar.plt", "1 0", "2", "yes", nasty}, end_answers()}), false,
       " Enter Label: ", " Coupled Elements Efficiency dB:",
       [&](const ScratchDir& dir) {
         const std::string plot = read_text(dir.file("polar.plt"));
         EXPECT_NE(plot.find("LBA SP0;PD;PA 0,0; . B C D E\n\x03;\n"), std::string::npos) << plot;
         expect_labels_clean(dir.file("polar.plt"));
       }},
      {"the titles and trace labels of a rectangular plot",
       join({setup, cut("-90 90 15"),
             {"2", "-90 90 30", "-30 20 10", "rect.plt", nasty, nasty, "yes", nasty, "yes", nasty, "0 1", "1", "yes",
              nasty, nasty},
             end_answers()}),
       false, " Enter Upper Title", " Coupled Elements Efficiency dB:",
       [&](const ScratchDir& dir) { expect_labels_clean(dir.file("rect.plt")); }},
  });
}

}  // namespace
