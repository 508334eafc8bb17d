// --help and --version of every program and tool. The programs are a dialogue: these two
// answer and end before the dialogue starts, so nothing is read from the keyboard and no
// file of a run is written; any other argument is refused. The version printed is the
// project's VERSION, read here from CMakeLists.txt on its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

const char* const kEveryProgram[] = {"veskan",  "vorkan",   "arraydump",   "arrayscan", "arraystudy",
                                     "hpgl2svg", "mkarray", "pattern2svg", "runreport"};

std::string project_version() {
  std::ifstream in(std::string(PA_SOURCE_DIR) + "/CMakeLists.txt");
  const std::regex project_line(R"(^project\(\S+ VERSION ([0-9.]+))");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, project_line)) return m[1];
  return "";
}

// The files in `dir` besides those the test harness itself writes.
std::set<std::string> files_left(const ScratchDir& dir) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(dir.path())) {
    const std::string name = e.path().filename().string();
    if (name != "keyboard.txt" && name != "errors.txt" && name != "tool_output.txt") names.insert(name);
  }
  return names;
}

TEST(CommandLine, VersionAndHelpAnswerAndEndWithoutStartingTheRun) {
  const std::string version = project_version();
  ASSERT_FALSE(version.empty()) << "no VERSION in CMakeLists.txt's project() line";
  for (const std::string program : kEveryProgram) {
    ScratchDir dir;
    // A keyboard that would start a run from an answer file, were the dialogue started.
    test_support::write_text(dir.file("run.ans"), "3\n2\n");
    const e2e::RunResult v = e2e::run_tool(dir.path().string(), program, {"--version"}, "1\nrun.ans\n");
    EXPECT_EQ(v.status, 0) << program;
    EXPECT_EQ(v.out, program + " " + version + "\n");
    EXPECT_EQ(v.err, "") << program;
    const e2e::RunResult h = e2e::run_tool(dir.path().string(), program, {"--help"}, "1\nrun.ans\n");
    EXPECT_EQ(h.status, 0) << program;
    EXPECT_TRUE(e2e::contains(h.out, program)) << h.out;
    EXPECT_TRUE(e2e::contains(h.out, "--version")) << program << " --help does not name --version:\n" << h.out;
    EXPECT_EQ(h.err, "") << program;
    EXPECT_EQ(files_left(dir), std::set<std::string>{"run.ans"}) << program << " wrote files";
  }
}

TEST(CommandLine, TheProgramsRefuseAnyOtherArgumentBeforeTheDialogue) {
  struct Case {
    std::vector<std::string> args;
    std::string refused;
  };
  const Case cases[] = {{{"-x"}, "-x"}, {{"run.ans"}, "run.ans"}, {{"--version", "extra"}, "extra"}};
  for (const char* program : {"veskan", "vorkan"}) {
    for (const Case& c : cases) {
      ScratchDir dir;
      test_support::write_text(dir.file("run.ans"), "3\n2\n");
      const e2e::RunResult r = e2e::run_tool(dir.path().string(), program, c.args, "1\nrun.ans\n");
      EXPECT_EQ(r.status, 2) << program << " " << c.refused;
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, std::string(program) + ": takes no arguments besides --help or --version, not '" + c.refused +
                           "'\nTry '" + program + " --help'.\n");
      EXPECT_EQ(files_left(dir), std::set<std::string>{"run.ans"});
    }
  }
}

}  // namespace
