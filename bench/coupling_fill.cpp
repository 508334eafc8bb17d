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
//                                        1 AVX-512, 2 AVX2, 3 baseline SSE2; counters: kernel
//                                        pairs per second and the share of the peak below
//                                        (flops per pair as counted in the kernel's source)
//   BM_FieldKernel/build                 the same summation as the fill calls it: the sources
//                                        prepared once and the batch of points kept, each
//                                        iteration one magnetic_field_batch (its fields zeroed,
//                                        the current points summed)
//   BM_PeakFlops/threads                 this machine's single-precision peak, measured: 512-bit
//                                        fused multiply-adds in independent chains (2 flops a
//                                        lane), on 1 thread or all the CPUs the process may use
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/field_batch.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/parallel.hpp"

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

namespace {

constexpr float kFileGHz = 3.0f;     // wavelength about 0.1 m
constexpr float kLength = 0.04f;     // 0.4 wavelength
constexpr float kSpacing = 0.06f;    // 0.6 wavelength
// Floating-point operations per kernel pair (one current point against one observation
// point) of the field kernel (coupling/field_batch.cpp), counted in its source, a square
// root or a division counting as one: the distance and its root 10; GREJC's factors, g
// and C1 + C2, (1, 0) - C2 20; the sine and cosine 38 (in double); the displacement and
// dyad 15; GE 54; T2 72; H 24: 233, rounded to 230.
constexpr double kFlopsPerPair = 230.0;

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
  state.counters["GFlop_per_s"] =
      benchmark::Counter(32.0 * 4096.0 * kFlopsPerPair * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldBatch)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

void BM_FieldKernel(benchmark::State& state) {
  const auto units = static_cast<coupling::VectorUnits>(state.range(0));
  if (!coupling::vector_units_available(units)) {
    state.SkipWithError("this processor lacks the instruction set");
    return;
  }
  // The model and points of BM_FieldBatch.
  files::CurrentModel model;
  model.count = 32;
  model.mode = 2;
  model.k = 62.9f;
  for (int p = 0; p < 32; ++p) {
    model.position.push_back({0.001f * static_cast<float>(p), 0.02f - 0.001f * static_cast<float>(p), 0.0f});
    model.electric.push_back({});
    model.magnetic.push_back({numeric::Complex{0.01f, 0.0f}, numeric::Complex{0.2f, 0.01f}, numeric::Complex{}});
  }
  coupling::FieldSources sources = coupling::prepare_field_sources(model, {0.0f, 0.0f, 0.0f});
  sources.units = units;
  coupling::ObservationBatch batch;
  for (int i = 0; i < 4096; ++i)
    batch.add(0.06f + 0.0003f * static_cast<float>(i % 97), 0.0005f * static_cast<float>(i / 97), 0.0f);
  for (auto _ : state) {
    coupling::magnetic_field_batch(sources, batch);
    benchmark::DoNotOptimize(batch.hxr.data());
  }
  state.counters["pairs_per_s"] = benchmark::Counter(32.0 * 4096.0, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["GFlop_per_s"] =
      benchmark::Counter(32.0 * 4096.0 * kFlopsPerPair * 1e-9, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_FieldKernel)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);

#if defined(__x86_64__) && defined(__GNUC__)
// 12 independent chains of fused multiply-adds (more than the adders' latency times
// their number), held in registers, for `rounds` rounds; returns a sum that depends on
// all of them so none is optimised away.
__attribute__((target("avx512f,fma"), noinline)) float fma_chains(long rounds) {
  const __m512 a = _mm512_set1_ps(0.999999f), b = _mm512_set1_ps(1e-7f);
  __m512 c0 = _mm512_set1_ps(0.0f), c1 = _mm512_set1_ps(0.1f), c2 = _mm512_set1_ps(0.2f), c3 = _mm512_set1_ps(0.3f);
  __m512 c4 = _mm512_set1_ps(0.4f), c5 = _mm512_set1_ps(0.5f), c6 = _mm512_set1_ps(0.6f), c7 = _mm512_set1_ps(0.7f);
  __m512 c8 = _mm512_set1_ps(0.8f), c9 = _mm512_set1_ps(0.9f), c10 = _mm512_set1_ps(1.0f), c11 = _mm512_set1_ps(1.1f);
  for (long r = 0; r < rounds; ++r) {
    c0 = _mm512_fmadd_ps(c0, a, b), c1 = _mm512_fmadd_ps(c1, a, b), c2 = _mm512_fmadd_ps(c2, a, b);
    c3 = _mm512_fmadd_ps(c3, a, b), c4 = _mm512_fmadd_ps(c4, a, b), c5 = _mm512_fmadd_ps(c5, a, b);
    c6 = _mm512_fmadd_ps(c6, a, b), c7 = _mm512_fmadd_ps(c7, a, b), c8 = _mm512_fmadd_ps(c8, a, b);
    c9 = _mm512_fmadd_ps(c9, a, b), c10 = _mm512_fmadd_ps(c10, a, b), c11 = _mm512_fmadd_ps(c11, a, b);
  }
  const __m512 s = _mm512_add_ps(
      _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(c0, c1), _mm512_add_ps(c2, c3)), _mm512_add_ps(c4, c5)),
      _mm512_add_ps(_mm512_add_ps(_mm512_add_ps(c6, c7), _mm512_add_ps(c8, c9)), _mm512_add_ps(c10, c11)));
  alignas(64) float lanes[16];
  _mm512_store_ps(lanes, s);
  float sum = 0.0f;
  for (float v : lanes) sum += v;
  return sum;
}

void BM_PeakFlops(benchmark::State& state) {
  if (!coupling::vector_units_available(coupling::VectorUnits::avx512)) {
    state.SkipWithError("this processor lacks AVX-512");
    return;
  }
  const int threads = numeric::worker_count(static_cast<int>(state.range(0)));
  constexpr long kRounds = 4'000'000;
  std::atomic<float> sink{0.0f};
  for (auto _ : state) {
    numeric::run_parts(static_cast<std::size_t>(threads), threads, [&](std::size_t) {
      const float v = fma_chains(kRounds);
      float old = sink.load();
      while (!sink.compare_exchange_weak(old, old + v)) {
      }
    });
  }
  // 12 chains x 16 lanes x 2 flops per round, on every thread.
  state.counters["GFlop_per_s"] = benchmark::Counter(12.0 * 16.0 * 2.0 * kRounds * threads * 1e-9,
                                                     benchmark::Counter::kIsIterationInvariantRate);
  state.counters["threads"] = threads;
}
BENCHMARK(BM_PeakFlops)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace

BENCHMARK_MAIN();
