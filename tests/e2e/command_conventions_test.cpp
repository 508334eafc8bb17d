// The command lines of the tools follow the usual conventions, the same on every tool:
// an option's value attached with '=', "--" before a name that starts with '-', -q and -v
// taken everywhere, an attached value on an option that takes none refused as a wrong
// command line (status 2, the pointer to --help), and a hang-up ignored under nohup.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;

struct Convention {
  std::string name;
  std::string tool;
  std::vector<std::string> args;
  int status;
  std::string in_errors;  // a part of standard error, empty: nothing asked
};

// Each tool reads a small array, plot or pattern file made in the folder first.
void make_inputs(const ScratchDir& dir) {
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "a.znt", "--freq", "10", "--rows", "2", "--cols", "2"}).status, 0);
  test_support::write_text(dir.file("p.plt"), "IN;SP1;PU0,0;PD1000,1000;PU;\n");
  test_support::write_text(dir.file("-s.pat"), "   Phi    Theta   Amplitude  Phase\n"
                                               "    0.00    0.00    -1.00     0.00\n    0.00   10.00    -2.00     0.00\n"
                                               "   90.00    0.00    -1.00     0.00\n   90.00   10.00    -2.00     0.00\n");
  test_support::write_text(dir.file("s.toml"), "[array]\nrows = 2\ncolumns = 2\ndx = 0.5\ndy = 0.5\nfrequency_ghz = 10.0\n"
                                             "[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\nlength = 0.9\n"
                                             "[scan]\ndirections = [[0, 0]]\n[output]\nfolder = \"out\"\n");
  std::filesystem::create_directories(dir.path() / "run");
  test_support::write_text(dir.file("run/p.plt"), "IN;SP1;PU0,0;PD1000,1000;PU;\n");
}

TEST(CommandConventions, HoldOnEveryTool) {
  ScratchDir dir;
  make_inputs(dir);
  const std::vector<Convention> cases = {
      {"attached value", "arraydump", {"--head=1", "a.znt"}, 0, ""},
      {"attached value, separate", "arraydump", {"--head", "1", "a.znt"}, 0, ""},
      {"attached value on a flag", "arraydump", {"--summary=yes", "a.znt"}, 2, "option --summary takes no value"},
      {"name after --", "pattern2svg", {"-o", "s.svg", "--", "-s.pat"}, 0, ""},
      {"name that looks like an option", "pattern2svg", {"-o", "s.svg", "-s.pat"}, 2, "unknown option '-s.pat'"},
      {"optional attached value", "pattern2svg", {"--png=s.png", "-o", "s.svg", "--", "-s.pat"}, 0, ""},
      {"quiet, short", "hpgl2svg", {"-q", "p.plt"}, 0, ""},
      {"quiet, long", "hpgl2svg", {"--quiet", "p.plt"}, 0, ""},
      {"verbose", "hpgl2svg", {"-v", "p.plt"}, 0, ""},
      {"attached value", "hpgl2svg", {"--width=400", "p.plt"}, 0, ""},
      {"attached value", "runreport", {"--title=A run", "run"}, 0, ""},
      {"unknown option", "runreport", {"--colour", "run"}, 2, "Try 'runreport --help'"},
      {"attached value", "arrayscan", {"figures", "--array=a.znt", "--scan=10,0"}, 0, ""},
      {"unknown option", "arrayscan", {"figures", "--array", "a.znt", "--colour"}, 2, "Try 'arrayscan --help'"},
      {"attached value, quiet", "mkarray", {"-q", "-o", "b.znt", "--freq=10", "--rows=2", "--cols=2"}, 0, ""},
      {"attached value", "arraystudy", {"-q", "--threads=2", "s.toml"}, 0, ""},
      {"unknown option", "arraystudy", {"--colour", "s.toml"}, 2, "Try 'arraystudy --help'"},
      {"attached value on a flag", "arraystudy", {"--quiet=yes", "s.toml"}, 2, "option --quiet takes no value"},
  };
  for (const Convention& c : cases) {
    const e2e::RunResult r = run_tool(dir.path().string(), c.tool, c.args);
    EXPECT_EQ(r.status, c.status) << c.tool << ", " << c.name << ": " << r.err;
    if (!c.in_errors.empty()) {
      EXPECT_TRUE(contains(r.err, c.in_errors)) << c.tool << ", " << c.name << ": " << r.err;
    }
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "s.png")) << "--png=FILE names the picture";
  // Data to standard output, messages to standard error: what mkarray wrote is a message,
  // which -q leaves out.
  const e2e::RunResult said = run_tool(dir.path().string(), "mkarray", {"-o", "c.znt", "--freq", "10"});
  EXPECT_EQ(said.out, "");
  EXPECT_TRUE(contains(said.err, "mkarray: wrote 1 elements")) << said.err;
  const e2e::RunResult quiet = run_tool(dir.path().string(), "mkarray", {"-q", "-o", "c.znt", "--freq", "10"});
  EXPECT_EQ(quiet.out + quiet.err, "");
}

// A study long enough to be hung up on while it runs (its fill alone takes a good part of
// a second on many cores).
const char* const kLongStudy = "[array]\nrows = 40\ncolumns = 40\ndx = 0.5\ndy = 0.5\nfrequency_ghz = 10.0\n"
                               "[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\nlength = 0.9\npoints_per_edge = 10\n"
                               "[scan]\ntheta = [0, 60, 1]\nphi = [0, 0, 1]\n"
                               "[analyses.active_reflection]\nsummary = true\n"
                               "[output]\nfolder = \"out\"\nformats = [\"csv\"]\n";

// Starts arraystudy on the study with SIGHUP ignored or not, hangs up on it once its
// progress line shows the fill under way, and returns how it ended: its exit status, or
// -signal.
int hung_up_study(const ScratchDir& dir, bool nohup) {
  const std::string progress = dir.file("progress.txt");
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.path().c_str()) != 0) ::_exit(127);
    if (nohup) ::signal(SIGHUP, SIG_IGN);
    const int err = ::open("progress.txt", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0) ::_exit(127);
    ::dup2(err, 2);
    const std::string path = e2e::program_path("arraystudy");
    ::execl(path.c_str(), path.c_str(), "study.toml", static_cast<char*>(nullptr));
    ::_exit(127);
  }
  for (int wait = 0; wait < 3000 && !e2e::contains(test_support::read_text(progress), "fill"); ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ::kill(pid, SIGHUP);
  int raw = 0;
  ::waitpid(pid, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -WTERMSIG(raw);
}

TEST(CommandConventions, AHangUpIsIgnoredUnderNohupAndEndsTheRunOtherwise) {
  ScratchDir dir;
  test_support::write_text(dir.file("study.toml"), kLongStudy);
  EXPECT_EQ(hung_up_study(dir, true), 0) << "nohup's ignored SIGHUP must not end the study";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "out/active_reflection_summary.csv"));
  std::filesystem::remove_all(dir.path() / "out");
  EXPECT_EQ(hung_up_study(dir, false), -SIGHUP);
  for (const auto& e : std::filesystem::recursive_directory_iterator(dir.path()))
    EXPECT_EQ(e.path().string().find(".part"), std::string::npos) << e.path();
}

}  // namespace
