// The companion tools as careful and hostile users try them: no input is ever replaced by
// an output, outputs are whole or absent, names that are not plain files are refused
// without hanging, reads stop at what a file can hold, and the run page stays inside its
// folder. Each case checks the files left behind, not only the message.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <string>
#include <vector>

#include "e2e/run_program.hpp"
#include "files/matrix_file.hpp"
#include "files/private_files.hpp"
#include "test_support.hpp"

namespace {

namespace fs = std::filesystem;
using e2e::contains;
using e2e::run_tool;
using test_support::read_text;
using test_support::ScratchDir;
using test_support::write_text;

// A 2 x 2 array, a matrix of 4 elements, a plot file and a pattern file.
void prepare(const ScratchDir& dir) {
  ASSERT_EQ(run_tool(dir.path().string(), "mkarray", {"-o", "quad.znt", "--freq", "10", "--rows", "2", "--cols", "2"}).status, 0);
  numeric::ComplexMatrix ymut, ylu;
  std::vector<int> pivrec = {1, 2, 3, 4};
  for (int j = 1; j <= 4; ++j) ymut(j, j) = ylu(j, j) = {2.0f, 0.0f};
  files::write_matrix_file(dir.file("m.mat"), 4, 1.0f, 1.0f, 1.0f, ymut, ylu, pivrec);
  write_text(dir.file("p.plt"), "IN;SP1;PU0,0;PD1000,1000;PU;\n");
  write_text(dir.file("uv.pat"), "a pattern file\n");
}

void expect_no_temporary_left(const ScratchDir& dir) {
  for (const auto& e : fs::directory_iterator(dir.path())) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

TEST(ToolOutputs, NoInputOrEarlierOutputIsEverReplaced) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::string kept;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"arraydump", {"--touchstone", "m.mat", "m.mat"}, "m.mat", "it is the coupling-matrix file this run reads"},
      {"arraydump", {"--touchstone", "m.mat", "./link.mat"}, "m.mat", "it is the coupling-matrix file this run reads"},
      {"arraydump", {"--touchstone", "m.mat", "quad.znt", "--array", "quad.znt"}, "quad.znt", "it is the array file this run reads"},
      {"mkarray", {"--perturb", "quad.znt", "-o", "quad.znt"}, "quad.znt", "it is the source array file this run reads"},
      {"hpgl2svg", {"p.plt", "-o", "p.plt"}, "p.plt", "it is the plot file this run reads"},
      {"hpgl2svg", {"p.plt", "-o", "p.svg", "--png=p.svg"}, "p.plt", "it is also the SVG file of this run"},
      {"pattern2svg", {"uv.pat", "-o", "uv.pat"}, "uv.pat", "it is the file drawn this run reads"},
      {"arrayscan", {"figures", "--array", "quad.znt", "--matrix", "m.mat", "--csv", "m.mat"}, "m.mat",
       "it is the coupling-matrix file this run reads"},
      {"arrayscan", {"figures", "--array", "quad.znt", "--matrix", "m.mat", "--svg", "./quad.znt"}, "quad.znt",
       "it is the array file this run reads"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
    ScratchDir dir;
    prepare(dir);
    fs::create_symlink("m.mat", dir.file("link.mat"));
    const std::string before = read_text(dir.file(c.kept));
    const e2e::RunResult r = run_tool(dir.path().string(), c.tool, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_EQ(read_text(dir.file(c.kept)), before);
    expect_no_temporary_left(dir);
  }
}

TEST(ToolOutputs, AnOutputIsWholeOrTheEarlierFileStays) {
  ScratchDir dir;
  prepare(dir);
  const std::string folder = dir.path().string();
  // An earlier array of 9 elements: the perturbed copy of 4 keeps none of its records.
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "adj.znt", "--freq", "10", "--rows", "3", "--cols", "3"}).status, 0);
  ASSERT_EQ(run_tool(folder, "mkarray", {"--perturb", "quad.znt", "-o", "adj.znt", "--phase-sd", "5"}).status, 0);
  EXPECT_EQ(fs::file_size(dir.file("adj.znt")), 5u * 68u);

  // A Touchstone file that does not fit on the disk: the earlier one stays, no part of it is left.
  write_text(dir.file("y.s4p"), "an earlier result\n");
  const e2e::RunResult full = e2e::run(
      folder, "arraydump", {.args = {"--touchstone", "m.mat", "y.s4p"}, .output = "tool_output.txt", .file_size_bytes = 400});
  EXPECT_EQ(full.status, 1);
  EXPECT_TRUE(contains(full.err, "Write error on file 'y.s4p' (written through a temporary file in its folder): File too large; "
                                 "the file is left as it was")) << full.err;
  EXPECT_EQ(read_text(dir.file("y.s4p")), "an earlier result\n");
  expect_no_temporary_left(dir);
}

// Each case would hang (a FIFO waits for a reader) or fill memory (/dev/zero never ends)
// if the tool opened or read the name as it is.
TEST(ToolOutputs, NamesThatAreNotPlainFilesAreRefusedWithoutHanging) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"mkarray", {"-o", "fifo", "--freq", "10", "--rows", "2", "--cols", "2"}, "Cannot write the array file 'fifo': it is not a regular file"},
      {"arraydump", {"--touchstone", "m.mat", "fifo"}, "Cannot write the Touchstone file 'fifo': it is not a regular file"},
      {"hpgl2svg", {"p.plt", "-o", "fifo"}, "Cannot write the SVG file 'fifo': it is not a regular file"},
      {"pattern2svg", {"uv.pat", "-o", "folder"}, "Cannot write the SVG file 'folder': it is not a regular file"},
      {"arraydump", {"/dev/zero"}, "'/dev/zero' is not recognised"},
      {"mkarray", {"--print", "/dev/zero"}, "Array file '/dev/zero' announces 0 elements"},
      {"hpgl2svg", {"/dev/zero", "-o", "z.svg"}, "'/dev/zero' holds more than 268435456 bytes, more than a plot file can hold"},
      // A FIFO nobody writes, named as an input, reads as empty instead of waiting.
      {"arraydump", {"fifo"}, "'fifo' is not recognised"},
      {"mkarray", {"--print", "fifo"}, "Array file 'fifo' is too short"},
      {"mkarray", {"-o", "t.znt", "--freq", "10", "--table", "fifo"}, "fifo: holds no elements"},
      {"hpgl2svg", {"fifo", "-o", "f.svg"}, "'fifo' holds no HP-GL instruction that can be drawn"},
      {"pattern2svg", {"fifo", "-o", "f.svg"}, "'fifo' is neither a survey pattern file nor a cut listing"},
      {"arrayscan", {"figures", "--array", "quad.znt", "--matrix", "m.mat", "--currents", "fifo"},
       "Element current file 'fifo' is too short"},
      {"mkarray", {"-o", "t.znt", "--freq", "10", "--table", "/dev/zero"},
       "'/dev/zero' holds more than 16777216 bytes, more than a table of elements can hold"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.front());
    ScratchDir dir;
    prepare(dir);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    const e2e::RunResult r = run_tool(dir.path().string(), c.tool, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    expect_no_temporary_left(dir);
  }
}

TEST(RunPage, StaysInsideItsFolder) {
  ScratchDir dir, elsewhere;
  write_text(elsewhere.file("secret.txt"), "SECRET TEXT\n");
  write_text(dir.file("cut.plt"), "IN;\n");
  fs::create_symlink(elsewhere.file("secret.txt"), dir.file("veskan.out"));  // a report that is not the run's
  fs::create_symlink("cut.plt", dir.file("latest.plt"));                     // a link inside stays listed
  const std::string folder = dir.path().string();
  const e2e::RunResult r = run_tool(folder, "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));
  EXPECT_FALSE(contains(page, "SECRET TEXT"));
  EXPECT_TRUE(contains(page, "Links that lead out of the folder, not shown: veskan.out.")) << page;
  EXPECT_TRUE(contains(page, "href=\"latest.plt\""));
  expect_no_temporary_left(dir);

  // The page is not written through a link of its name, nor into a FIFO of its name.
  fs::remove(dir.file("index.html"));
  write_text(elsewhere.file("target.html"), "kept\n");
  fs::create_symlink(elsewhere.file("target.html"), dir.file("index.html"));
  const e2e::RunResult linked = run_tool(folder, "runreport", {"."});
  EXPECT_EQ(linked.status, 1);
  EXPECT_TRUE(contains(linked.err, "is a symbolic link: the page is not written through it")) << linked.err;
  EXPECT_EQ(read_text(elsewhere.file("target.html")), "kept\n");
  fs::remove(dir.file("index.html"));
  ASSERT_EQ(::mkfifo(dir.file("index.html").c_str(), 0600), 0);
  const e2e::RunResult fifo = run_tool(folder, "runreport", {"."});
  EXPECT_EQ(fifo.status, 1);
  EXPECT_TRUE(contains(fifo.err, "it is not a regular file")) << fifo.err;
  EXPECT_TRUE(fs::is_fifo(dir.file("index.html")));
}

// A small study of the 2 x 2 array that fills its matrix, writing `formats` into `folder`.
std::string small_study(const std::string& folder, const std::string& formats) {
  return R"([array]
file = "quad.znt"

[element]
model = "edge_pair"
unit = "cm"
length = 0.9
points_per_edge = 4

[scan]
directions = [[30, 0], [0, 0]]

[analyses]
currents = true
efficiency = "tapered"

[[analyses.cuts]]
type = "conical"
fixed = 30
range = [-90, 90, 1]
code = 1

[output]
folder = ")" + folder + R"("
formats = [)" + formats + "]\n";
}

// A study writes its outputs whole into a folder of its own: never over its own study file,
// never beside a second study writing the same folder, never leaving a partial file or its
// scratch current file there.
TEST(StudyOutputs, AreWholeInAFolderOfTheirOwnAndNeverReplaceTheStudy) {
  ScratchDir dir;
  prepare(dir);
  const std::string folder = dir.path().string();

  // The report of a study in its own folder would be named study.txt, like the study.
  write_text(dir.file("study.txt"), small_study(".", "\"report\""));
  // Both refusals come before the fill (the progress lines name no stage).
  const e2e::RunResult own = run_tool(folder, "arraystudy", {"study.txt"});
  EXPECT_EQ(own.status, 1);
  EXPECT_TRUE(contains(own.err, "it is the study file this run reads")) << own.err;
  EXPECT_FALSE(contains(own.err, "fill:")) << own.err;
  EXPECT_EQ(read_text(dir.file("study.txt")), small_study(".", "\"report\""));

  // A second study while the folder is held is refused before it computes anything.
  write_text(dir.file("s.toml"), small_study("out", "\"csv\", \"npy\""));
  fs::create_directory(dir.file("out"));
  {
    const files::FolderLock held(dir.file("out"));
    const e2e::RunResult second = run_tool(folder, "arraystudy", {"s.toml"});
    EXPECT_EQ(second.status, 1);
    EXPECT_TRUE(contains(second.err, "is being written by another run")) << second.err;
    EXPECT_FALSE(contains(second.err, "fill:")) << second.err;
    EXPECT_TRUE(fs::is_empty(dir.file("out")));
  }

  // A run whose writes fail (a disk that takes 100 bytes) leaves the earlier results as
  // they were, no partial file, no temporary file.
  write_text(dir.file("out/currents.csv"), "earlier\n");
  write_text(dir.file("out/currents.npy"), "earlier\n");
  const e2e::RunResult failed = e2e::run(
      folder, "arraystudy", {.args = {"--quiet", "s.toml"}, .output = "tool_output.txt", .file_size_bytes = 100});
  EXPECT_NE(failed.status, 0);
  EXPECT_EQ(read_text(dir.file("out/currents.csv")), "earlier\n");
  EXPECT_EQ(read_text(dir.file("out/currents.npy")), "earlier\n");
  for (const auto& e : fs::directory_iterator(dir.file("out"))) EXPECT_NE(e.path().extension(), ".part") << e.path();

  // The run that can write replaces them whole, with nothing of its own scratch left.
  const e2e::RunResult ok = run_tool(folder, "arraystudy", {"--quiet", "s.toml"});
  ASSERT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(read_text(dir.file("out/currents.csv")).rfind("# arraystudy", 0), 0u);
  EXPECT_FALSE(fs::exists(dir.file("out/element.cur")));
  for (const auto& e : fs::directory_iterator(dir.file("out"))) EXPECT_NE(e.path().extension(), ".part") << e.path();
}

// A link planted under an output's name (`out/currents.csv -> ../victim.txt`) is refused
// by every tool, naming it: the file it leads to keeps its bytes, the link stays, and no
// temporary file is left.
TEST(ToolOutputs, NoOutputIsWrittenThroughAPlantedLink) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::string link;  // in the scratch folder
  };
  const std::vector<Case> cases = {
      {"arraystudy", {"--quiet", "s.toml"}, "out/currents.csv"},
      {"arrayscan", {"figures", "--array", "quad.znt", "--matrix", "m.mat", "--csv", "out/currents.csv"},
       "out/currents.csv"},
      {"mkarray", {"-o", "out/currents.csv", "--freq", "10", "--rows", "2", "--cols", "2"}, "out/currents.csv"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tool);
    ScratchDir dir;
    prepare(dir);
    write_text(dir.file("s.toml"), small_study("out", "\"csv\""));
    fs::create_directory(dir.file("out"));
    write_text(dir.file("victim.txt"), "keep me\n");
    fs::create_symlink("../victim.txt", dir.file(c.link));
    const e2e::RunResult r = run_tool(dir.path().string(), c.tool, c.args);
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_TRUE(contains(r.err, "'" + c.link + "': it is a symbolic link to '../victim.txt'")) << r.err;
    EXPECT_EQ(read_text(dir.file("victim.txt")), "keep me\n");
    EXPECT_TRUE(fs::is_symlink(dir.file(c.link)));
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
}

// A study whose structured solves stop short of their residual ends with status 3, naming
// each solve, its outputs marked and its run page warning first; `[solver]
// accept_unconverged = true` ends it with 0, the outputs marked all the same.
TEST(StudyOutputs, AnUnconvergedStudyEndsWithItsOwnStatusUnlessAccepted) {
  const struct {
    const char* accept;
    int status;
  } cases[] = {{"", 3}, {"accept_unconverged = true\n", 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.status);
    ScratchDir dir;
    prepare(dir);
    write_text(dir.file("s.toml"), small_study("out", "\"csv\", \"svg\"") +
                                       "\n[solver]\npath = \"structured\"\nresidual = 1e-6\nmax_iterations = 1\n" + c.accept);
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"--quiet", "s.toml"});
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_TRUE(contains(r.err, "arraystudy: not converged: scan direction 1: GMRES stopped after 1 iterations")) << r.err;
    EXPECT_TRUE(contains(read_text(dir.file("out/currents.csv")), "\n# NOT CONVERGED: scan direction 1: ")) << r.err;
    EXPECT_TRUE(fs::exists(dir.file("out/unconverged.csv")));
    ASSERT_EQ(run_tool(dir.path().string(), "runreport", {"out"}).status, 0);
    EXPECT_TRUE(contains(read_text(dir.file("out/index.html")),
                         "<p class=\"warning\">Not converged: solves of this run stopped short of their residual"));
  }
}

// An allocation the system refuses (an address space of 1 GB for the 1.6 GB of a
// 10 000-element matrix and its factors, the memory check told of 100 GB) ends the study with a message naming the stage, status 1, no partial output:
// never `terminate called ... std::bad_alloc`.
TEST(StudyOutputs, AnAllocationFailureEndsWithAMessageNamingTheStage) {
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer reserves far more address space than any limit that would show this.
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  ScratchDir dir;
  write_text(dir.file("s.toml"), R"([array]
rows = 100
columns = 100
dx = 0.5
dy = 0.5
unit = "lambda"
frequency_ghz = 3.0
jitter = 0.1

[element]
model = "edge_pair"
unit = "m"
length = 0.04
points_per_edge = 1

[scan]
directions = [[0, 0]]

[analyses]
currents = true

[solver]
path = "dense"

[output]
folder = "out"
formats = ["csv"]
)");
  // OpenBLAS, linked for LAPACK, would start a thread a core in the smaller address space.
  ::setenv("OPENBLAS_NUM_THREADS", "1", 1);
  const e2e::RunResult r = e2e::run(dir.path().string(), "arraystudy",
                                    {.args = {"--quiet", "--memory-limit", "100G", "s.toml"},
                                     .output = "tool_output.txt",
                                     .memory_bytes = 1000L << 20});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(contains(r.err, "arraystudy: Out of memory after the stage 'array': the system refused an allocation"))
      << r.err;
  EXPECT_FALSE(contains(r.err, "terminate")) << r.err;
  EXPECT_FALSE(fs::exists(dir.file("out/currents.csv")));
}

// A file-size limit met with SIGXFSZ at its default (`ulimit -f 1`: 512 bytes): each tool
// ends with its message and status 1, as on a full disk, never killed by the signal
// (status 153), and leaves no temporary file.
TEST(ToolOutputs, AFileSizeLimitEndsWithAMessageAndNoTemporaryFile) {
  const struct {
    const char* tool;
    std::string args;
  } cases[] = {
      {"arraystudy", "--quiet s.toml"},
      {"mkarray", "-o big.znt --freq 10 --rows 30 --cols 30"},
      {"arrayscan", "reflection --array quad.znt --matrix m.mat --map 21 --csv map.csv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.tool);
    ScratchDir dir;
    prepare(dir);
    write_text(dir.file("s.toml"), small_study("out", "\"csv\""));
    const std::string command = "cd '" + dir.path().string() + "' && sh -c 'ulimit -f 1; exec " + e2e::program_path(c.tool) +
                                " " + c.args + "' >out.txt 2>err.txt";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << read_text(dir.file("err.txt"));
    EXPECT_TRUE(contains(read_text(dir.file("err.txt")), "File too large")) << read_text(dir.file("err.txt"));
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      EXPECT_NE(e.path().extension(), ".part") << e.path();
  }
}

// An array on no planar lattice asked for its infinite array is a refusal of the data:
// arrayscan ends with status 1, naming the file and why, without "Try --help"; a study
// refuses it before the fill. --window beyond 1 to 64 is a refusal of the command line
// (status 2) repeating the value.
TEST(ToolBounds, ArraysOnNoPlanarLatticeAndWindowsAreRefusedSayingWhatAndWhy) {
  ScratchDir dir;
  prepare(dir);
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "line.znt", "--freq", "10", "--rows", "1", "--cols", "6"}).status, 0);
  const std::vector<std::string> infinite = {"infinite", "--array", "line.znt", "--model", "veskan", "--length", "0.9",
                                             "--units", "3", "--cut", "0"};
  const e2e::RunResult scan = run_tool(folder, "arrayscan", infinite);
  EXPECT_EQ(scan.status, 1) << scan.err;
  EXPECT_TRUE(contains(scan.err, "line.znt")) << scan.err;
  EXPECT_TRUE(contains(scan.err, "do not lie on a planar lattice: the elements lie on a line")) << scan.err;
  EXPECT_FALSE(contains(scan.err, "--help")) << scan.err;

  std::string study = small_study("out", "\"csv\"");
  study.replace(study.find("quad.znt"), 8, "line.znt");
  write_text(dir.file("s.toml"), study + "\n[analyses.infinite_array]\n");
  const e2e::RunResult refused = run_tool(folder, "arraystudy", {"s.toml"});
  EXPECT_EQ(refused.status, 1) << refused.err;
  EXPECT_TRUE(contains(refused.err, "s.toml: [analyses.infinite_array]: the elements of the array file 'line.znt' do "
                                    "not lie on a planar lattice: the elements lie on a line"))
      << refused.err;
  EXPECT_FALSE(contains(refused.err, "fill")) << refused.err;

  for (const char* window : {"0", "-1", "1e30"}) {
    std::vector<std::string> args = infinite;
    args[2] = "quad.znt";
    args.insert(args.end(), {"--window", window});
    const e2e::RunResult r = run_tool(folder, "arrayscan", args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, "--window " + std::string(std::string(window) == "1e30" ? "1e+30" : window) +
                                    ": must be 1 to 64 wavelengths"))
        << r.err;
  }
}

// A study file that names what no study takes is refused as it is read, naming the file,
// the key and the value: a scan direction beyond the hemisphere, an edge ratio whose
// currents no REAL holds (it was reported as a value in the scratch current file), a
// normalised frequency that puts the array file's frequency out of range (it ran), a
// matrix to be saved over a FIFO or a folder (the FIFO was replaced by a regular file) or
// over the study file itself under another name, an output folder that is a file; a
// study file that is a FIFO, a folder or a device that never ends is read no further
// than a study file can hold.
TEST(StudyFile, ValuesNoStudyTakesAreRefusedAsTheFileIsRead) {
  struct Case {
    std::string line, bad;  // a line of the small study and its refused form
    std::string message;
  };
  const std::vector<Case> cases = {
      {"directions = [[30, 0], [0, 0]]", "directions = [[30, 0], [200, 0]]",
       "study.toml: [scan] directions = [ 200, 0 ]: theta 200 is beyond the hemisphere (-90 to 90 degrees)"},
      {"directions = [[30, 0], [0, 0]]", "theta = [0, 100, 10]\nphi = [0, 0, 1]",
       "study.toml: [scan] theta = [ 0, 100, 10 ]: theta 100 is beyond the hemisphere"},
      {"points_per_edge = 4", "ratio_db = 1e30", "study.toml: [element] ratio_db = 1e+30: must be -700 to 700 dB"},
      {"points_per_edge = 4", "normalised_frequency = 1e-10",
       "study.toml: [element] normalised_frequency = 1e-10: gives 1e-09 GHz at the array file's 10 GHz; operating "
       "frequencies must be 1e-06 to 1e+06 GHz"},
      {"[output]", "[matrix]\nsave = \"fifo\"\n\n[output]",
       "study.toml: [matrix] save: Cannot write the matrix file 'fifo': it is not a regular file"},
      {"[output]", "[matrix]\nsave = \"folder\"\n\n[output]",
       "study.toml: [matrix] save: Cannot write the matrix file 'folder': it is not a regular file"},
      {"[output]", "[matrix]\nsave = \"hard.toml\"\n\n[output]",
       "study.toml: [matrix] save: Cannot write the matrix file 'hard.toml': it is the study file this run reads"},
      {"folder = \"out\"", "folder = \"quad.znt\"", "Cannot write the outputs into 'quad.znt': it is not a folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bad);
    ScratchDir dir;
    prepare(dir);
    ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
    fs::create_directory(dir.file("folder"));
    std::string study = small_study("out", "\"csv\"");
    ASSERT_NE(study.find(c.line), std::string::npos);
    study.replace(study.find(c.line), c.line.size(), c.bad);
    write_text(dir.file("study.toml"), study);
    fs::create_hard_link(dir.file("study.toml"), dir.file("hard.toml"));
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {"study.toml"});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_FALSE(contains(r.err, "fill:")) << r.err;
    EXPECT_TRUE(fs::is_fifo(dir.file("fifo")));
    EXPECT_TRUE(fs::is_empty(dir.file("folder")));
    EXPECT_EQ(read_text(dir.file("hard.toml")), study);
    EXPECT_FALSE(fs::exists(dir.file("out")));
  }
  ScratchDir dir;
  ASSERT_EQ(::mkfifo(dir.file("fifo").c_str(), 0600), 0);
  const std::pair<const char*, const char*> files[] = {
      {"fifo", "fifo: [array]: is missing"},
      {".", "Read error on file '.': Is a directory"},
      {"/dev/zero", "'/dev/zero' holds more than 16777216 bytes, more than a study file can hold; it is not read"},
      {"none.toml", "File not found: 'none.toml'"}};
  for (const auto& [file, message] : files) {
    const e2e::RunResult r = run_tool(dir.path().string(), "arraystudy", {file});
    EXPECT_EQ(r.status, 1) << file;
    EXPECT_TRUE(contains(r.err, message)) << r.err;
  }
}

// What the programs refuse, the tools refuse too, naming the option and the value as the
// user wrote it (not a wrapped-round integer, not a value in a scratch file), before any
// work: each of these ran to the end with NaN currents or wrong figures, or ended in an
// uncaught exception.
TEST(ToolBounds, ValuesTheProgramsRefuseAreRefusedNamingTheOptionAndTheValue) {
  struct Case {
    const char* tool;
    std::vector<std::string> args;
    std::string message;
  };
  const std::vector<std::string> filled = {"--array", "quad.znt", "--model", "veskan", "--units", "3", "--length", "0.9"};
  const auto with = [&](const char* command, std::vector<std::string> more, bool fill = true) {
    std::vector<std::string> a = {command};
    if (fill) a.insert(a.end(), filled.begin(), filled.end());
    else a.insert(a.end(), {"--array", "quad.znt"});
    a.insert(a.end(), more.begin(), more.end());
    return a;
  };
  const std::vector<Case> cases = {
      {"arrayscan", with("figures", {"--fnorm", "1e30"}), "--fnorm 1e+30: must be 1e-12 to 1e+12"},
      {"arrayscan", with("figures", {"--fnorm", "1e6"}),
       "--fnorm 1e+06 gives 1e+07 GHz with the array file's 10 GHz; operating frequencies are 1e-06 to 1e+06 GHz"},
      {"arrayscan", with("figures", {"--scan", "200,0"}), "--scan 200,0: theta 200 is beyond the hemisphere (-90 to 90 degrees)"},
      {"arrayscan", with("montecarlo", {"--phase-sd", "-5"}, false), "--phase-sd -5: must be 0 to 1e+06"},
      {"mkarray", {"--perturb", "quad.znt", "-o", "p.znt", "--amplitude-sd", "-1"}, "option --amplitude-sd: -1 is outside 0 to 1e+06"},
      {"arrayscan", with("figures", {"--elements", "99999999999"}, false),
       "--elements: element 99999999999 is beyond any array (element numbers go up to 16777216)"},
      {"arrayscan", with("montecarlo", {"--trials", "99999999999"}, false), "--trials 99999999999: must be 1 to 1000000"},
      {"arrayscan", with("embedded", {"--theta", "0,1e300,1e-300"}, false),
       "--theta must be start,stop,step of finite numbers, not '0,1e300,1e-300'"},
      {"arrayscan", with("embedded", {"--theta", "0,1e30,1e-5"}, false), "--theta 0,1e30,1e-5: gives 2147483647 angles; 1 to 2401 are taken"},
      {"arraystudy", {"--memory-limit"}, "--memory-limit needs a value"},
      {"mkarray", {"--perturb", "quad.znt", "-o", "p.znt", "--fail", "99999999999"},
       "--fail: element 99999999999 is beyond any array (element numbers go up to 1024)"},
      {"mkarray", {"-o", "p.znt", "--freq", "10", "--steer", "200,0"},
       "--steer 200,0: theta 200 is beyond the hemisphere (-90 to 90 degrees)"},
  };
  ScratchDir dir;
  prepare(dir);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.tool) + " " + c.args.back());
    const e2e::RunResult r = run_tool(dir.path().string(), c.tool, c.args);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, c.message)) << r.err;
    EXPECT_FALSE(fs::exists(dir.file("p.znt")));
  }
}

// The study file and arrayscan refuse the same bad choices with the same words: the names
// (in the same order) or the bounds after the key or option that carries them.
TEST(ToolBounds, StudyFileAndArrayscanRefuseTheSameValuesAlike) {
  struct Case {
    std::string study_line, study_bad;  // the study file's line and its refused form
    std::vector<std::string> scan_args;  // arrayscan's refused option
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"model = \"edge_pair\"", "model = \"dipole\"", {"--model", "dipole"},
       "must be edge_pair, veskan, rect_patch or vorkan"},
      {"efficiency = \"tapered\"", "efficiency = \"best\"", {"--efficiency", "best"}, "must be none, uniform or tapered"},
      {"[output]", "[analyses.embedded_patterns]\nelement = \"dipole\"\n\n[output]", {"--element", "dipole"},
       "must be model, isotropic or cosine"},
      {"points_per_edge = 4", "points_per_edge = 5001", {"--points", "5001"}, "must be 1 to 5000"},
      {"[analyses]", "phase_bits = 17\n\n[analyses]", {"--bits", "17"}, "must be 0 to 16"},
      // Angles counted alike, in single precision: 2400.6 steps and the 1.4 of the count
      // make 2402 (a count in double would have taken 2401).
      {"[output]", "[analyses.embedded_patterns]\ntheta = [0, 2400.6, 1]\n\n[output]", {"--theta", "0,2400.6,1"},
       "gives 2402 angles; 1 to 2401 are taken"},
      {"[output]", "[analyses.embedded_patterns]\ntheta = [0, 3000, 1]\n\n[output]", {"--theta", "0,3000,1"},
       "gives 3001 angles; 1 to 2401 are taken"},
      {"[output]", "[analyses.monte_carlo]\ntrials = 0\n\n[output]", {"--trials", "0"}, "must be 1 to 1000000"},
      {"[output]", "[analyses.infinite_array]\nmap = 2\n\n[output]", {"--map", "2"}, "must be 3 to 401"},
  };
  ScratchDir dir;
  prepare(dir);
  const std::string folder = dir.path().string();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::string study = small_study(".", "\"csv\"");
    ASSERT_NE(study.find(c.study_line), std::string::npos);
    study.replace(study.find(c.study_line), c.study_line.size(), c.study_bad);
    write_text(dir.file("bad.toml"), study);
    const e2e::RunResult from_file = run_tool(folder, "arraystudy", {"--quiet", "bad.toml"});
    EXPECT_NE(from_file.status, 0);
    EXPECT_TRUE(contains(from_file.err, c.refusal)) << from_file.err;

    std::vector<std::string> args = {"figures", "--array", "quad.znt", "--model", "veskan", "--units", "3", "--length", "0.9"};
    args.insert(args.end(), c.scan_args.begin(), c.scan_args.end());
    const e2e::RunResult from_line = run_tool(folder, "arrayscan", args);
    EXPECT_EQ(from_line.status, 2);
    // A name not in a table is refused after the option; a value beyond a rule's bound
    // after the option and the value.
    const bool named = c.refusal.find(" or ") != std::string::npos;
    const std::string spelled = c.scan_args.front() + " " + (named ? "" : c.scan_args.back() + ": ");
    EXPECT_TRUE(contains(from_line.err, spelled + c.refusal)) << from_line.err;
  }
}

}  // namespace
