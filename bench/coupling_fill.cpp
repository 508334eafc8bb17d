// Speed of the mutual admittance fill, the cost of the whole set-up stage: kernel-pair
// evaluations per second (one current point of one element against one edge point of
// another; N(N-1)/2 entries of (4 NPTS)^2 pairs each, as the one-entry routines count them).
// Arrays are square grids with 0.6-wavelength spacing, either jittered (every element pair
// at its own displacement: every entry is computed) or regular (entries whose
// displacements agree bit for bit are computed once, so the rate counts pairs saved).
//   BM_FillPlain                         256 jittered elements, 8 points per edge, the plain
//                                        one-entry routines (SCUTAL over NFPATR), one thread
//   BM_Fill/N/NPTS/threads/regular       the fast fill; threads 0 = all cores
//   BM_FieldBatch/build                  the field summation alone on one thread, per build:
//                                        1 AVX-512, 2 AVX2, 3 baseline SSE2
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/field_batch.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/parallel.hpp"

namespace {

constexpr float kFileGHz = 3.0f;     // wavelength about 0.1 m
constexpr float kLength = 0.04f;     // 0.4 wavelength
constexpr float kSpacing = 0.06f;    // 0.6 wavelength

std::string bench_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("pa_bench_coupling_" + name)).string();
}

// A square grid of n elements (n a square); jittered by up to a millimetre unless regular.
files::ArrayFile grid_array(int n, bool regular) {
  int side = 1;
  while (side * side < n) ++side;
  const float to_radians = 2.0f * 3.1415927f * kFileGHz / 0.299792498f;
  std::uint32_t seed = 7u;
  auto jitter = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return regular ? 0.0f : 0.001f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side) * kSpacing + jitter();
    const float y = static_cast<float>(i / side) * kSpacing + jitter();
    elements.push_back({x * to_radians, y * to_radians, 0.0f, {1.0f, 0.0f}});
  }
  const std::string name = bench_file("grid" + std::to_string(n) + (regular ? "r" : "j") + ".arr");
  files::write_array_file(name, kFileGHz, elements);
  return files::ArrayFile::open(name);
}

double kernel_pairs(int n, int npts) {
  const double points = 4.0 * npts;
  return static_cast<double>(n) * (n - 1) / 2.0 * points * points;
}

void run_fill(benchmark::State& state, int n, int npts, bool regular, const coupling::FillOptions& options) {
  const files::ArrayFile array = grid_array(n, regular);
  numeric::ComplexMatrix y;
  files::CurrentModel model;
  const std::string scratch = bench_file("fill.cur");
  for (auto _ : state) {
    coupling::edge_pair::SPMIMC(y, array, 1.0f, {kLength, 0.0f, 0.0f, npts, 1.0f}, scratch, model, options);
    benchmark::DoNotOptimize(y.data().data());
  }
  state.counters["pairs_per_s"] = benchmark::Counter(kernel_pairs(n, npts), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = numeric::worker_count(options.threads);
}

void BM_FillPlain(benchmark::State& state) { run_fill(state, 256, 8, false, {.threads = 1, .plain_scalar = true}); }
BENCHMARK(BM_FillPlain)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

void BM_Fill(benchmark::State& state) {
  run_fill(state, static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), state.range(3) != 0,
           {.threads = static_cast<int>(state.range(2))});
}
BENCHMARK(BM_Fill)
    ->ArgNames({"N", "NPTS", "threads", "regular"})
    ->Args({256, 8, 1, 0})
    ->Args({256, 8, 0, 0})
    ->Args({256, 8, 0, 1})
    ->Args({1024, 4, 1, 0})
    ->Args({1024, 4, 0, 0})
    ->Args({1024, 4, 0, 1})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_FieldBatch(benchmark::State& state) {
  const auto units = static_cast<coupling::VectorUnits>(state.range(0));
  if (!coupling::vector_units_available(units)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  // The 32 current points of an element at 8 points per edge against 4096 edge points of
  // other elements.
  files::CurrentModel model;
  model.count = 32;
  model.mode = 2;
  model.k = 62.9f;
  for (int p = 0; p < 32; ++p) {
    model.position.push_back({0.001f * static_cast<float>(p), 0.02f - 0.001f * static_cast<float>(p), 0.0f});
    model.electric.push_back({});
    model.magnetic.push_back({numeric::Complex{0.01f, 0.0f}, numeric::Complex{0.2f, 0.01f}, numeric::Complex{}});
  }
  std::vector<numeric::Vec3> points;
  for (int i = 0; i < 4096; ++i)
    points.push_back({0.06f + 0.0003f * static_cast<float>(i % 97), 0.0005f * static_cast<float>(i / 97), 0.0f});
  std::vector<numeric::CVec3> h(points.size());
  for (auto _ : state) {
    coupling::magnetic_field_at(model, {0.0f, 0.0f, 0.0f}, points, h, units);
    benchmark::DoNotOptimize(h.data());
  }
  state.counters["pairs_per_s"] = benchmark::Counter(32.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldBatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
