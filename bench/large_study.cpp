// Large arrays through arraystudy's stages, one iteration each (they take seconds):
// jittered square lattices (half-wavelength spacing, every element moved by up to a tenth
// of the spacing, so every matrix entry is computed), 4 points per edge, the edge-pair
// element, 10 coupled scan directions and one 91 x 181 theta-phi survey.
//   BM_LargeStudy/N   N elements (a square); counters: seconds of the fill, the
//                     factorisation, the 10 solves and the survey, and the whole study
// The fill grows as N^2 and the factorisation as N^3; the 4096-element case is the goal of
// at most 15 s on the 2-core development machine.
#include <benchmark/benchmark.h>

#include <cmath>
#include <filesystem>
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
  options.quiet = true;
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

}  // namespace

BENCHMARK_MAIN();
