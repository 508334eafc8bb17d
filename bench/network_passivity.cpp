// The network's passivity figure beside the fill that makes its matrix: a jittered square
// grid (every entry computed) of the edge-pair element at 4 points per edge, 0.5
// wavelength apart.
//   BM_PassivityFill/N       the fill, for scale (the figure is to cost at most a tenth
//                            of the fill and the factorisation)
//   BM_HermitianProduct/N    one product H v (what each Lanczos step applies to a matrix
//                            that is not symmetric)
//   BM_HermitianProductSymmetric/N   the same for the fill's symmetric matrix, from the
//                            columns above the diagonal (what the estimate applies to it)
//   BM_Passivity/N           the whole figure (every eigenvalue up to 2048 elements,
//                            Lanczos above); counters: steps, the figure
//   BM_FarFieldPower/N/B     the far field's hemisphere integral of the power check (the
//                            rule sized from the array's extent) at broadside: B = 1 the
//                            array sums batched over directions, B = 0 one direction at
//                            a time as before (the same bits); counter: nodes
#include <benchmark/benchmark.h>

#include <complex>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "array/beam_figures.hpp"
#include "array/passivity.hpp"
#include "numeric/parallel.hpp"
#include "coupling/edge_pair_model.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"

namespace {

constexpr float kFileGHz = 3.0f;  // wavelength about 0.1 m
constexpr float kLength = 0.04f;
constexpr float kSpacing = 0.05f;

std::string bench_file(const std::string& name) {
  return (std::filesystem::temp_directory_path() / ("pa_bench_passivity_" + name)).string();
}

files::ArrayFile grid_array(int n) {
  int side = 1;
  while (side * side < n) ++side;
  const float to_radians = 2.0f * 3.1415927f * kFileGHz / 0.299792498f;
  std::uint32_t seed = 7u;
  auto jitter = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return 0.005f * (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f);
  };
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < n; ++i) {
    const float x = static_cast<float>(i % side) * kSpacing + jitter();
    const float y = static_cast<float>(i / side) * kSpacing + jitter();
    elements.push_back({x * to_radians, y * to_radians, 0.0f, {1.0f, 0.0f}});
  }
  return files::ArrayFile::in_memory("grid of " + std::to_string(n), kFileGHz, elements);
}

// One filled matrix per order, kept for the benchmarks that follow.
const numeric::ComplexMatrix& filled(int n) {
  static std::map<int, numeric::ComplexMatrix> made;
  auto found = made.find(n);
  if (found == made.end()) {
    numeric::ComplexMatrix y(n);
    files::CurrentModel model;
    coupling::edge_pair::SPMIMC(y, grid_array(n), 1.0f, {kLength, 0.0f, 0.0f, 4, 1.0f}, bench_file("fill.cur"), model,
                                {});
    found = made.emplace(n, std::move(y)).first;
  }
  return found->second;
}

void BM_PassivityFill(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const files::ArrayFile array = grid_array(n);
  numeric::ComplexMatrix y(n);
  files::CurrentModel model;
  for (auto _ : state)
    coupling::edge_pair::SPMIMC(y, array, 1.0f, {kLength, 0.0f, 0.0f, 4, 1.0f}, bench_file("fill.cur"), model, {});
}

void BM_HermitianProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const numeric::ComplexMatrix& y = filled(n);
  std::vector<std::complex<double>> v(static_cast<std::size_t>(n), {1.0, 0.5}), out(v.size());
  for (auto _ : state) {
    array::hermitian_product(y, n, v, out, 0);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_HermitianProductSymmetric(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const numeric::ComplexMatrix& y = filled(n);
  std::vector<std::complex<double>> v(static_cast<std::size_t>(n), {1.0, 0.5}), out(v.size());
  for (auto _ : state) {
    array::hermitian_product_symmetric(y, n, v, out, 0);
    benchmark::DoNotOptimize(out.data());
  }
}

void BM_Passivity(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const numeric::ComplexMatrix& y = filled(n);
  array::NetworkPassivity p;
  for (auto _ : state) p = array::network_passivity(y, n, 0);
  state.counters["steps"] = p.lanczos_steps;
  state.counters["figure"] = p.figure();
  state.counters["exact"] = p.exact;
}

// The element's current model of the fill (the same for any array size).
const files::CurrentModel& element_model() {
  static const files::CurrentModel model = [] {
    numeric::ComplexMatrix y(4);
    files::CurrentModel m;
    coupling::edge_pair::SPMIMC(y, grid_array(4), 1.0f, {kLength, 0.0f, 0.0f, 4, 1.0f}, bench_file("model.cur"), m, {});
    return m;
  }();
  return model;
}

void BM_FarFieldPower(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const bool batched = state.range(1) != 0;
  const array::ArrayLayout layout = array::ArrayLayout::from_file(grid_array(n), 1.0f);
  const std::vector<numeric::Complex> x = layout.excitation({0.0f, 0.0f});
  const array::RadiatingArray r{&layout, array::ElementPattern::of_model(element_model()), x};
  const array::HemisphereQuadrature q =
      array::hemisphere_quadrature_for_extent(std::max(array::array_extent_wavelengths(layout), 0.5));
  double p = 0.0;
  for (auto _ : state) {
    if (batched) {
      p = array::radiated_power(r, q, 0);
    } else {
      std::vector<double> rows(static_cast<std::size_t>(q.theta_nodes));
      const auto cols = static_cast<std::size_t>(q.phi_nodes);
      numeric::run_parts(rows.size(), 0, [&](std::size_t i) {
        double s = 0.0;
        for (std::size_t j = 0; j < cols; ++j) s += q.weights[i * cols + j] * r.power(q.directions[i * cols + j]);
        rows[i] = s;
      });
      p = 0.0;
      for (double s : rows) p += s;
    }
    benchmark::DoNotOptimize(p);
  }
  state.counters["nodes"] = static_cast<double>(q.directions.size());
  state.counters["power"] = p;
}

BENCHMARK(BM_PassivityFill)->Arg(2048)->Arg(4096)->Arg(8192)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_HermitianProduct)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HermitianProductSymmetric)->Arg(2048)->Arg(4096)->Arg(8192)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Passivity)->Arg(2048)->Arg(4096)->Arg(8192)->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK(BM_FarFieldPower)
    ->ArgsProduct({{8192, 16384}, {0, 1}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
