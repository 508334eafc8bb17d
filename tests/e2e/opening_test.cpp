// The opening of a run, driven through the real programs with an answer file.
#include <gtest/gtest.h>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

// Each run gets a fresh scratch folder and two keyboard lines, "1" and an answer file name; the
// tests then compare the console text, the exit status and the files left behind.
TEST(Opening, PromptAndEchoShareTheLineAndTheAnswerFileTakesOver) {
  for (const char* program : {"veskan", "vorkan"}) {
    ScratchDir dir;
    test_support::write_text(dir.file("run.ans"), "2, 7\n");
    const e2e::RunResult r = e2e::run(dir.path().string(), program, {.input = "1\nrun.ans\n"});
    // The answer file ends after the units: the next question ends the run, on a new line.
    EXPECT_EQ(r.out,
              " Enter input: 0 keyboard, 1 file  Enter file  Enter units: 1 in., 2 ft., 3 cm, 4 m  2\n"
              " Enter array efficiency: 0 none, 1 uniform, 2 Tapered Distr. \n"
              " End of file on answer file 'run.ans' after line 1: no answer left for this question\n")
        << program;
    EXPECT_EQ(r.status, 2);
    // The .out file must exist even though the run stopped at its second question from the answer
    // file.
    EXPECT_TRUE(std::filesystem::exists(dir.file(std::string(program) + ".out")));
  }
}

TEST(Opening, FailuresEndTheRunWithAMessageNamingTheFile) {
  struct Case {
    const char* answers;
    const char* message;
  };
  for (const Case& c : {Case{"3\nx\n", "Cannot read 'x' as an integer: answer file 'run.ans', line 2"},
                        Case{"3\n", "End of file on answer file 'run.ans' after line 1"}}) {
    ScratchDir dir;
    test_support::write_text(dir.file("run.ans"), c.answers);
    const e2e::RunResult r = e2e::run(dir.path().string(), "veskan", {.input = "1\nrun.ans\n"});
    EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    EXPECT_NE(r.status, 0);
  }
  ScratchDir dir;
  const e2e::RunResult r = e2e::run(dir.path().string(), "veskan", {.input = "1\nnothere.ans\n"});
  EXPECT_NE(r.out.find("Answer file 'nothere.ans' cannot be opened"), std::string::npos) << r.out;
  EXPECT_NE(r.status, 0);
  // Trying to open a missing answer file must not create an empty one.
  EXPECT_FALSE(std::filesystem::exists(dir.file("nothere.ans")));
}

}  // namespace
