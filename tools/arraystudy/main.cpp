// arraystudy STUDY.toml: a batch study of a planar array of patches with mutual coupling,
// without dialogue and without the programs' element limit.

#include <cstdio>
#include <exception>
#include <optional>
#include <string>

#include "../common/command_line.hpp"
#include "../common/diagnostics.hpp"
#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "numeric/thread_count.hpp"
#include "study/memory_check.hpp"
#include "study/run_study.hpp"
#include "study/study_keys.hpp"
#ifdef PA_WITH_MPI
#include "study/distributed_run.hpp"
#endif

namespace {

// Printed by --help as it stands through fputs, so a percent sign would need no doubling. The
// options, the range of --threads and the exit statuses are written out by hand: a change to
// read_command_line, numeric::kMostThreads or the statuses main returns has to be repeated here.
constexpr const char* kHelp =
    "Usage: arraystudy [options] STUDY.toml\n"
    "\n"
    "Computes the mutual admittance matrix of an array of microstrip patches, factorises it\n"
    "once and solves every scan direction of the study, writing the analyses it asks for\n"
    "(element currents, coupled efficiency, principal cuts, pattern surveys, the active\n"
    "admittance sweep) as CSV, .npy, the programs' report layout and SVG pictures, and the\n"
    "array's own N-port at the operating frequency as a Touchstone file of S-parameters against\n"
    "the element's matched admittance (network.s<N>p).\n"
    "Tables of [analyses] add the array analyses: active_reflection (Gamma of the elements\n"
    "against scan), embedded_patterns (in a great-circle cut), beam_figures (directivity,\n"
    "gain, beamwidths, sidelobes, grating lobes), monte_carlo (failed elements and random\n"
    "excitation errors) and infinite_array (an element of the infinite array on the study's\n"
    "lattice: active admittance, Gamma and the propagating Floquet modes), written as CSV,\n"
    ".npy and SVG.\n"
    "The array is an array definition file or a lattice with a taper, of any size that fits\n"
    "in memory; what a study needs is checked against the available memory before the fill.\n"
    "Progress goes to standard error. examples/study.toml and examples/array_analyses.toml\n"
    "are commented examples; --keys lists every key (docs/study-file.md).\n"
    "\n"
    "Options:\n"
    "  --memory-limit BYTES  take this much memory as available (K, M, G suffixes) instead\n"
    "                        of the system's MemAvailable\n"
    "  -q, --quiet           no progress line\n"
    "  --threads N           threads to use, 1 to 1024, in place of the study's threads key\n"
    "                        (default: the key, else PA_THREADS, else the CPUs this process\n"
    "                        may use: its affinity mask and CPU quota)\n"
    "  --keys                every key of a study file with its type, default, bound and\n"
    "                        meaning, as Markdown (docs/study-file.md), and exit\n"
    "  --help                this text\n"
    "  --version             the name and version of arraystudy\n"
    "\n"
    "Exit status: 0 done, 1 a study or input file refused or not enough memory, 2 wrong command line,\n"
    "3 done, but a solve of the structured path stopped short of its residual (every output is\n"
    "marked; [solver] accept_unconverged = true ends such a study with 0).\n";

// What the command line asks for: the study file and the run's options.
struct CommandLine {
  // Reading the command line sets only memory_limit in here; main adds the diagnostic and progress
  // callbacks afterwards.
  study::RunOptions options;
  std::string file;
  int threads = 0;  // 0: the study's key
  bool quiet = false;
};

// Reads the command line by the tools' conventions (tools::Arguments: --option=value, "--",
// -q/--quiet); throws tools::UsageError.
CommandLine read_command_line(int argc, char** argv) {
  CommandLine c;
  tools::Arguments args(argc, argv);
  // done() also throws what the Arguments constructor put aside, so --quiet=1 is refused here
  // before the first argument is handled.
  while (!args.done()) {
    const std::string arg = args.next();
    if (arg == "--memory-limit") {
      const std::string v = args.value_of(arg);
      // Stored first and tested in place: text that is no size leaves the optional empty and
      // throws. A limit still empty after reading therefore means that the option was not given.
      // "--memory-limit 8G" and "--memory-limit=8G" both arrive here as "8G".
      c.options.memory_limit = study::parse_bytes(v);
      if (!c.options.memory_limit) throw tools::UsageError("--memory-limit: '" + v + "' is not a size in bytes");
    } else if (arg == "--threads") {
      const std::string v = args.value_of(arg);
      // The smallest count accepted is 1, which leaves 0 free to mean "not given" in
      // CommandLine::threads.
      const auto n = numeric::thread_count_of(v.c_str());
      if (!n) {
        throw tools::UsageError("--threads " + v + ": must be a whole number from 1 to " +
                                std::to_string(numeric::kMostThreads));
      }
      c.threads = *n;
    } else if (args.is_option()) {
      // Comes after the known options and before the file name, so a mistyped option is not taken
      // for the study. After "--" is_option() is false, and "-- -x.toml" names the file -x.toml.
      throw tools::UsageError("unknown option '" + arg + "'");
    } else if (c.file.empty()) {
      c.file = arg;
    } else {
      throw tools::UsageError("one study file only: '" + c.file + "' and '" + arg + "'");
    }
  }
  if (c.file.empty()) throw tools::UsageError("name the study file");
  // Arguments takes -q and --quiet out while splitting, so next() does not return them and the
  // loop needs no branch for them.
  c.quiet = args.quiet();
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  // These three options are looked for before the command line is checked, so --help answers even
  // beside an unknown option or without a study file. The first one found from the left wins.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    // What follows "--" is a name: "arraystudy -- --help" goes on to read a study called --help.
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kHelp, stdout);
      return 0;
    }
    if (arg == "--keys") {
      std::fputs(study::study_keys_markdown().c_str(), stdout);
      return 0;
    }
    if (arg == "--version") {
      std::printf("arraystudy %s\n", std::string(pa::kVersion).c_str());
      return 0;
    }
  }
  // An interrupted study (SIGINT, SIGTERM, mpirun ending a job) leaves no partial output.
  files::remove_temporaries_on_signals();
  // Declared outside the try because the references taken below use it until main returns.
  CommandLine command;
  try {
    command = read_command_line(argc, argv);
  } catch (const tools::UsageError& e) {
    std::fprintf(stderr, "arraystudy: %s\nTry 'arraystudy --help'.\n", e.what());
    return tools::kExitUsage;
  }
  study::RunOptions& options = command.options;
  const std::string& file = command.file;
  const int threads = command.threads;
  // The run's notes and warnings, under this program's name.
  options.on_diagnostic = tools::print_diagnostics("arraystudy", command.quiet);
  // Quiet yields an empty progress display, while warnings still pass through on_diagnostic.
  options.progress_display = tools::print_progress("arraystudy", command.quiet);
#ifdef PA_WITH_MPI
  // Both outcomes of this branch return, so the single-process path below runs only when
  // several_processes() is false or the build has no MPI.
  if (study::distributed::several_processes()) {
    // The study file is read by process 0 alone, and the study handed to the job whole.
    const auto end = study::distributed::run_on_all_processes([&file] { return study::read_study(file); }, options,
                                                              {"arraystudy", tools::kExitBadInput});
    // Any end other than done carries its reason in refusal, which is printed under the program's
    // name and ends with status 1.
    if (end.end == study::distributed::JobEnd::done) return tools::kExitOk;
    std::fprintf(stderr, "arraystudy: %s\n", end.refusal.c_str());
    return tools::kExitBadInput;
  }
#endif
  try {
    study::Study s = study::read_study(file);
    // Has to come before run_study, which receives the study with its final thread count. With 0
    // the study's own value stands: a study asking for 4 keeps 4, and --threads 8 makes it 8.
    if (threads > 0) s.threads = threads;
    const study::StageTimes t = study::run_study(s, options);
    if (!command.quiet) {
      std::fprintf(stderr, "arraystudy: fill %.2f s, factorisation %.2f s, network check %.2f s, scan directions %.2f s\n",
                   t.fill, t.factorisation, t.network_check, t.directions);
    }
    // Reached after run_study has returned, so the run is complete and only its status is in
    // question. These lines are printed even with --quiet.
    if (!t.unconverged.empty()) {
      for (const study::UnconvergedSolve& u : t.unconverged)
        std::fprintf(stderr, "arraystudy: not converged: %s\n", study::unconverged_line(u).c_str());
      std::fprintf(stderr, "arraystudy: %zu solve%s short of the residual: every output is marked so (unconverged.csv)%s\n",
                   t.unconverged.size(), t.unconverged.size() == 1 ? "" : "s",
                   s.solver.accept_unconverged ? "; accepted ([solver] accept_unconverged = true)" : "");
      // The messages come first in either case; accepting unconverged solves changes the status,
      // not the report. Two such solves give status 3 without accept_unconverged and 0 with it.
      if (!s.solver.accept_unconverged) return study::kUnconvergedStatus;
    }
    return 0;
  } catch (const std::exception& e) {
    // Reading and running share this handler, so a refused study, a failed write and a failed
    // allocation (std::bad_alloc) all end as one message and status 1.
    std::fprintf(stderr, "arraystudy: %s\n", e.what());
    return tools::kExitBadInput;
  }
}
