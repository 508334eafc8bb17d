// Cost of an active-reflection map: a 32 x 32 array (1024 elements, the capacity) scanned
// to 10 000 directions of the visible u-v disk, each element's active reflection in every
// direction, summarised as the worst, centre and average element. One factorisation of
// the mutual admittance matrix, then the 10 000 right-hand sides solved in blocks (LUBKSC
// and the programs' two steps of iterative improvement, MPROVC, on a block of directions),
// the active admittances and Gamma.
// The matrix is synthetic but shaped like a patch array's: diagonal (2, 0), mutual terms
// falling as 1/(k r) with the phase of the distance, so it is well conditioned.
#include <benchmark/benchmark.h>

#include <cmath>

#include "array/active_reflection.hpp"

namespace {

constexpr int kSide = 32;
constexpr int kElements = kSide * kSide;
constexpr int kDirections = 10000;

array::ArrayLayout half_wave_lattice() {
  array::ArrayLayout a;
  const float pi = 3.14159265f;
  for (int r = 0; r < kSide; ++r) {
    for (int c = 0; c < kSide; ++c) {
      a.x.push_back(pi * static_cast<float>(c));
      a.y.push_back(pi * static_cast<float>(r));
      a.z.push_back(0.0f);
      a.coefficient.push_back({1.0f, 0.0f});
    }
  }
  return a;
}

numeric::ComplexMatrix coupled_matrix(const array::ArrayLayout& a) {
  numeric::ComplexMatrix y;
  for (int j = 1; j <= kElements; ++j) {
    for (int i = 1; i <= kElements; ++i) {
      if (i == j) {
        y(i, j) = {2.0f, 0.0f};
        continue;
      }
      const float kr = std::hypot(a.x[static_cast<std::size_t>(i - 1)] - a.x[static_cast<std::size_t>(j - 1)],
                                  a.y[static_cast<std::size_t>(i - 1)] - a.y[static_cast<std::size_t>(j - 1)]);
      y(i, j) = {0.15f * std::cos(kr) / kr, -0.15f * std::sin(kr) / kr};
    }
  }
  return y;
}

// 10 000 directions inside the visible disk, from a grid fine enough to hold them.
std::vector<array::ScanAngle> map_directions() {
  array::UvGrid grid = array::visible_uv_grid(113);
  grid.scans.resize(kDirections);
  return grid.scans;
}

void BM_FactoriseForTheMap(benchmark::State& state) {
  const array::ArrayLayout layout = half_wave_lattice();
  const numeric::ComplexMatrix y = coupled_matrix(layout);
  for (auto _ : state) benchmark::DoNotOptimize(array::CoupledNetwork::factorise(y, kElements).size());
}
BENCHMARK(BM_FactoriseForTheMap)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void BM_ActiveReflectionMap(benchmark::State& state) {
  const array::ArrayLayout layout = half_wave_lattice();
  const array::CoupledNetwork network = array::CoupledNetwork::factorise(coupled_matrix(layout), kElements);
  const std::vector<array::ScanAngle> scans = map_directions();
  const int centre = array::centre_element(layout);
  for (auto _ : state) {
    const auto map = array::active_reflection_summary(layout, network, scans, {}, centre);
    benchmark::DoNotOptimize(map.data());
  }
  state.counters["directions"] = static_cast<double>(scans.size());
}
BENCHMARK(BM_ActiveReflectionMap)->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
