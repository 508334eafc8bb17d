// The cost of a whole run of a 1024-element array (32 x 32 at half-wavelength spacing,
// 10 GHz, 4 points per edge): the matrix fill, the factorisation, ten scan directions
// (excitation, coupled solve with two improvement steps, normalisation, efficiency) and
// one 91 x 181 theta-phi survey written to a pattern file.
//   BM_Stages/jitter    the stages run in this process, each timed; counters give the
//                       seconds of each stage and its share of the run
//   BM_Program/jitter/threads   the real program build/veskan driven by an answer file,
//                       on every CPU it may use (threads 0) or with PA_THREADS=1
// jitter 0: a regular lattice (entries with equal element displacements are computed
// once); 1: positions jittered by up to 0.1 mm, so every entry is computed.
#include <benchmark/benchmark.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/dialogue.hpp"
#include "driver/run_state.hpp"
#include "driver/singular_pause.hpp"
#include "driver/survey_dialogue.hpp"
#include "files/array_file.hpp"

namespace {

// Both benchmarks read and write here. array_file() creates the folder, so it has to be called
// before any other file is opened in it.
const std::filesystem::path kFolder = std::filesystem::temp_directory_path() / "pa_bench_e2e";

std::string in_folder(const std::string& name) { return (kFolder / name).string(); }

// The 32 x 32 array file, regular or jittered.
std::string array_file(bool jitter) {
  std::filesystem::create_directories(kFolder);
  // The two variants have separate names so that neither overwrites the other. The name is
  // returned without its folder because BM_Program runs inside kFolder, while BM_Stages adds the
  // path itself.
  const std::string name = jitter ? "a1024j.znt" : "a1024.znt";
  std::vector<files::ArrayElement> elements;
  std::uint32_t seed = 11u;
  auto offset = [&]() {
    // The unsigned product wraps modulo 2^32. The top 24 bits divided by 2^24 give a fraction in
    // [0, 1), and the fixed seed gives the same lattice on every call.
    seed = seed * 1664525u + 1013904223u;
    // up to 0.1 mm at 10 GHz is 0.021 rad
    return jitter ? 0.021f * static_cast<float>(seed >> 8) / 16777216.0f : 0.0f;
  };
  for (int i = 0; i < 1024; ++i) {
    // Positions are phases in radians, pi being half a wavelength. Element 33 is in column 1 of
    // row 1, so it lies at (-15 pi, -15 pi) before jitter.
    const float x = static_cast<float>(i % 32 - 16) * 3.1415927f + offset();
    const float y = static_cast<float>(i / 32 - 16) * 3.1415927f + offset();
    elements.push_back({x, y, 0.0f, {1.0f, 0.0f}});
  }
  files::write_array_file(in_folder(name), 10.0f, elements);
  return name;
}

// Theta, phi and bits, kept as text because BM_Stages parses the strings and BM_Program copies
// them unchanged into its answer file, so both run the same scans.
const char* kScans[10] = {"0 0 4", "10 0 4", "20 0 4", "30 0 4", "40 0 4",
                          "10 90 4", "20 90 4", "30 90 4", "30 45 4", "45 45 4"};

double seconds_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_Stages(benchmark::State& state) {
  const bool jitter = state.range(0) != 0;
  const std::string array_name = in_folder(array_file(jitter));
  std::ofstream(in_folder("survey.ans")) << "1\n0 360 2\n0 90 1\nno\n";
  double fill = 0, factor = 0, scans = 0, survey = 0;
  for (auto _ : state) {
    auto run = std::make_unique<driver::RunState>();
    study::CouplingStudy& study = run->study;
    run->effmode = 2;

    auto t = std::chrono::steady_clock::now();
    study.fill_matrix(files::ArrayFile::open(array_name), array::kEdgePairModel, {0.009f, 0.0f, 0.0f, 4, 0.0f}, 1.0f,
                      1.0f, in_folder("scratch.cur"), {});
    fill += seconds_since(t);

    console::TextOut console = console::TextOut::create(in_folder("console.txt"));
    std::FILE* no_keyboard = std::fopen("/dev/null", "r");
    console::Dialogue dialogue(no_keyboard, console);
    t = std::chrono::steady_clock::now();
    study.factorise(0, driver::singular_row_pause(dialogue));
    factor += seconds_since(t);

    t = std::chrono::steady_clock::now();
    for (const char* scan : kScans) {
      float theta = 0, phi = 0;
      int bits = 0;
      std::sscanf(scan, "%f %f %d", &theta, &phi, &bits);
      const study::ScanSolution solution = study.scan(theta, phi, bits, true, run->effmode);
      run->xcur = solution.currents;
      benchmark::DoNotOptimize(solution.efficiency);
    }
    scans += seconds_since(t);

    t = std::chrono::steady_clock::now();
    dialogue.use_answer_file(console::file_name_answer(in_folder("survey.ans")));
    console::TextOut pattern_file = console::TextOut::create(in_folder("survey.pat"));
    driver::RDPCON(dialogue, pattern_file, study.current_model(), study.excitation_of(run->xcur), 1);
    survey += seconds_since(t);
    std::fclose(no_keyboard);
  }
  const double total = fill + factor + scans + survey;
  const double runs = static_cast<double>(state.iterations());
  state.counters["fill_s"] = fill / runs;
  state.counters["factor_s"] = factor / runs;
  state.counters["scans_s"] = scans / runs;
  state.counters["survey_s"] = survey / runs;
  state.counters["fill_%"] = 100.0 * fill / total;
  state.counters["factor_%"] = 100.0 * factor / total;
  state.counters["scans_%"] = 100.0 * scans / total;
  state.counters["survey_%"] = 100.0 * survey / total;
}
BENCHMARK(BM_Stages)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);

void BM_Program(benchmark::State& state) {
  const bool jitter = state.range(0) != 0;
  const std::string array_name = array_file(jitter);
  std::ofstream answers(in_folder("run.ans"));
  answers << "3\n2\n0\n" << array_name << "\nno\n0.9\n0\n4\n0\n1.0\nno\nm.mat\nm.cur\n";
  for (int k = 0; k < 10; ++k) {
    answers << kScans[k] << "\nyes\n";
    if (k == 9) answers << "yes\n1\n3\nsurvey.pat\n1\n0 360 2\n0 90 1\nno\n";
    answers << "no\nno\n" << (k < 9 ? "yes\n" : "no\nno\n");
  }
  answers.close();
  std::ofstream(in_folder("keyboard.txt")) << "1\nrun.ans\n";
  const std::string threads = state.range(1) > 0 ? "PA_THREADS=" + std::to_string(state.range(1)) + " " : "";
  const std::string command = "cd '" + kFolder.string() + "' && " + threads + "'" + PA_BUILD_DIR +
                              "/veskan' < keyboard.txt > program_console.txt";
  for (auto _ : state) {
    const int status = std::system(command.c_str());
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("veskan did not complete the run");
  }
}
BENCHMARK(BM_Program)
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
