// Cost of the infinite array: a 0.30 wavelength square patch (10 points per edge, veskan's
// element) on a half-wavelength square lattice at 10 GHz, the lattice sum's window edge 8
// wavelengths (25 716 lattice terms). The preparation computes the mutual admittance at
// every lattice displacement once; then a cut (91 directions, theta 0..90 in one plane)
// and a full map (91 x 361 directions, theta 0..90 by phi 0..360 in steps of 1 degree)
// are phased sums over those terms, with the Floquet modes of every direction.
#include <benchmark/benchmark.h>

#include <vector>

#include "array/infinite_array.hpp"
#include "numeric/constants.hpp"

namespace {

array::InfiniteArrayInput half_wave_lattice(double edge_wavelengths) {
  const double lambda = numeric::kLightSpeed / 10.0;
  array::InfiniteArrayInput in;
  in.element.length_m = static_cast<float>(0.3 * lambda);
  in.element.width_m = in.element.length_m;
  in.element.npts = 10;
  in.element.ratio = 1.0f;
  in.f_file_ghz = 10.0f;
  in.lattice = {0.5 * lambda, 0.5 * lambda, 0.0};
  in.window.edge_wavelengths = edge_wavelengths;
  return in;
}

std::vector<array::ScanAngle> grid(int phi_steps) {
  std::vector<array::ScanAngle> scans;
  for (int p = 0; p < phi_steps; ++p)
    for (int t = 0; t <= 90; ++t) scans.push_back({static_cast<float>(t), static_cast<float>(p)});
  return scans;
}

void BM_Prepare(benchmark::State& state) {
  const array::InfiniteArrayInput in = half_wave_lattice(static_cast<double>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(array::InfiniteArray::prepare(in).terms());
}
BENCHMARK(BM_Prepare)->Arg(8)->Arg(16)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Scan(benchmark::State& state) {
  const array::InfiniteArray a = array::InfiniteArray::prepare(half_wave_lattice(static_cast<double>(state.range(1))));
  const std::vector<array::ScanAngle> scans = grid(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(a.scan(scans).points.data());
  state.counters["directions"] = static_cast<double>(scans.size());
  state.counters["terms"] = static_cast<double>(a.terms());
}
// One cut (phi = 0 only) and the full map, window edges 8 (the default) and 16.
BENCHMARK(BM_Scan)->Args({1, 8})->Args({361, 8})->Args({1, 16})->Args({361, 16})->Unit(benchmark::kMillisecond)->UseRealTime();

// The whole analysis as a front end runs it: preparation and the full map.
void BM_PrepareAndMap(benchmark::State& state) {
  const array::InfiniteArrayInput in = half_wave_lattice(8.0);
  const std::vector<array::ScanAngle> scans = grid(361);
  for (auto _ : state) benchmark::DoNotOptimize(array::InfiniteArray::prepare(in).scan(scans).points.data());
}
BENCHMARK(BM_PrepareAndMap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
