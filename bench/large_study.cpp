// Large arrays through arraystudy's stages, one iteration each (they take seconds):
// jittered square lattices (half-wavelength spacing, every element moved by up to a tenth
// of the spacing, so every matrix entry is computed), 4 points per edge, the edge-pair
// element, 10 coupled scan directions and one 91 x 181 theta-phi survey.
//   BM_LargeStudy/N   N elements (a square); counters: seconds of the fill, the
//                     factorisation, the 10 solves and the survey, and the whole study
// The fill grows as N^2 and the factorisation as N^3; the 4096-element case is the goal of
// at most 15 s on the 2-core development machine.
//   BM_LatticeStudyFile/S   the user's whole path for an S x S lattice from a study file
//                     as arraystudy runs it: the file read, the tapered lattice built and
//                     checked (coincident and touching elements, the lattice found), the
//                     structured fill, one coupled direction, the tapered efficiency and a
//                     181 x 361 survey written as CSV; counters: seconds of the array, the
//                     fill and the direction with its outputs, and the process's peak
//                     memory so far. 1024 x 1024 is the goal of at most 30 s on 15 cores.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

#include "study/run_study.hpp"

namespace {

study::Study large_study(int n) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(n))));
  study::Study s;
  s.file = "large_study";
  s.array.lattice.rows = side;
  s.array.lattice.columns = side;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = n;
  s.array.jitter = 0.1;
  s.array.seed = 7;
  s.element.length = 0.04f;
  s.element.metres_per_unit = 1.0f;
  s.element.points_per_edge = 4;
  s.element.fnorm = 1.0f;
  for (int k = 0; k < 10; ++k) s.scan.directions.push_back({5.0f * static_cast<float>(k), 0.0f});
  s.analyses.efficiency_mode = 2;
  study::Survey survey;
  survey.kind = pattern::SurveyKind::conic;
  survey.inner = {-90.0f, 90.0f, 1.0f};  // phi, 181 values
  survey.outer = {0.0f, 90.0f, 1.0f};    // theta, 91 values
  survey.code = 9;
  survey.directions = {1};
  s.analyses.surveys.push_back(survey);
  s.outputs.folder = (std::filesystem::temp_directory_path() / "pa_bench_large_study").string();
  s.outputs.csv = false;
  s.outputs.npy = true;
  s.outputs.report = false;
  return s;
}

void BM_LargeStudy(benchmark::State& state) {
  const study::Study s = large_study(static_cast<int>(state.range(0)));
  study::RunOptions options;
  study::StageTimes t;
  for (auto _ : state) {
    t = study::run_study(s, options);
    state.SetIterationTime(t.array + t.fill + t.factorisation + t.directions);
  }
  state.counters["fill_s"] = t.fill;
  state.counters["factorisation_s"] = t.factorisation;
  state.counters["solves_s"] = t.solves;
  state.counters["patterns_s"] = t.patterns;
  state.counters["directions_s"] = t.directions;
}
BENCHMARK(BM_LargeStudy)->Arg(1024)->Arg(2025)->Arg(4096)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

// A study file as a user writes it: a Taylor-tapered square lattice at half a wavelength,
// one scan direction, the tapered efficiency and one 181 x 361 conic survey.
std::string lattice_study_file(int side) {
  const std::filesystem::path folder = std::filesystem::temp_directory_path() / "pa_bench_lattice_study";
  std::filesystem::create_directories(folder);
  const std::string name = (folder / ("lattice" + std::to_string(side) + ".toml")).string();
  std::ofstream(name) << "[array]\nrows = " << side << "\ncolumns = " << side
                      << "\ndx = 0.5\ndy = 0.5\nunit = \"lambda\"\nfrequency_ghz = 3.0\n"
                         "taper_x = \"taylor:30:5\"\ntaper_y = \"taylor:30:5\"\n"
                         "[element]\nmodel = \"edge_pair\"\nunit = \"m\"\nlength = 0.04\npoints_per_edge = 4\n"
                         "[scan]\ndirections = [[20, 30]]\nphase_bits = 0\n"
                         "[analyses]\nefficiency = \"tapered\"\n"
                         "[[analyses.surveys]]\nkind = \"conic\"\ninner = [-180, 180, 1]\nouter = [0, 90, 0.5]\ncode = 9\n"
                         "[output]\nfolder = \"out"
                      << side << "\"\nformats = [\"csv\"]\n";
  return name;
}

void BM_LatticeStudyFile(benchmark::State& state) {
  const std::string file = lattice_study_file(static_cast<int>(state.range(0)));
  study::RunOptions options;
  study::StageTimes t;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    t = study::run_study(study::read_study(file), options);
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  state.counters["elements"] = static_cast<double>(state.range(0) * state.range(0));
  state.counters["array_s"] = t.array;
  state.counters["fill_s"] = t.fill;
  state.counters["directions_s"] = t.directions;
  state.counters["peak_GB"] = static_cast<double>(usage.ru_maxrss) / (1024.0 * 1024.0);
}
BENCHMARK(BM_LatticeStudyFile)->Arg(256)->Arg(512)->Arg(1024)->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
