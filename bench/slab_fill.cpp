// The fill of a 1024-element array (32 x 32 at 0.5 wavelength, veskan's 0.30-wavelength
// patch, 4 points per edge) in free space and on a grounded slab, side by side, on a
// regular lattice (entries of equal displacement computed once) and jittered by up to a
// millimetre (every entry its own). On the slab the fill adds the slab's kernel, tabulated
// once (its Sommerfeld integrals, the work that does not grow with the array), and the
// change of every distinct entry from the table.
//   BM_Fill/slab/regular   slab 0 free space, 1 PTFE (eps_r 2.55, h 0.06 lambda),
//                          2 GaAs (eps_r 12.8, h 0.02 lambda, its 0.15-wavelength patch)
//   BM_SlabKernel/slab     the table alone for the 1024-element array's reach
#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "coupling/edge_pair_model.hpp"
#include "coupling/slab_coupling.hpp"
#include "coupling/slab_kernel.hpp"
#include "files/array_file.hpp"
#include "numeric/complex_matrix.hpp"

namespace {

constexpr float kFileGHz = 10.0f;
constexpr double kLambda = 0.299792458 / 10.0;

files::ArrayFile grid_array(int side, bool regular) {
  const float to_radians = static_cast<float>(2.0 * 3.141592653589793 / kLambda);
  std::uint32_t seed = 7u;
  auto jitter = [&]() {
    seed = seed * 1664525u + 1013904223u;
    return regular ? 0.0f : 0.001f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < side * side; ++i) {
    const float x = static_cast<float>((i % side) * 0.5 * kLambda) + jitter();
    const float y = static_cast<float>((i / side) * 0.5 * kLambda) + jitter();
    elements.push_back({x * to_radians, y * to_radians, 0.0f, {1.0f, 0.0f}});
  }
  const std::string name =
      (std::filesystem::temp_directory_path() / ("pa_bench_slab_" + std::string(regular ? "r" : "j") + ".arr")).string();
  files::write_array_file(name, kFileGHz, elements);
  return files::ArrayFile::open(name);
}

struct Board {
  coupling::PatchElement element;
  std::optional<coupling::GroundedSlab> slab;
};
Board board(int which) {
  Board b{{0.30f * static_cast<float>(kLambda), 0.0f, 0.0f, 4, 1.0f, coupling::SelfConductance::radiated}, {}};
  if (which == 1) b.slab = coupling::GroundedSlab{2.55, 0.06 * kLambda, 0.0};
  if (which == 2) {
    b.element.length_m = 0.15f * static_cast<float>(kLambda);
    b.slab = coupling::GroundedSlab{12.8, 0.02 * kLambda, 0.0};
  }
  return b;
}

void BM_Fill(benchmark::State& state) {
  const files::ArrayFile array = grid_array(32, state.range(1) != 0);
  const Board b = board(static_cast<int>(state.range(0)));
  numeric::ComplexMatrix y(array.element_count());
  const std::string scratch = (std::filesystem::temp_directory_path() / "pa_bench_slab_fill.cur").string();
  for (auto _ : state) {
    // The study's fill: the preparation, the slab's kernel and coupling, the matrix.
    coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, b.element, scratch);
    if (b.slab) coupling::attach_slab(fill, *b.slab, 0);
    coupling::fill_prepared_matrix(fill, y, {}, {});
    benchmark::DoNotOptimize(y.data().data());
  }
}
BENCHMARK(BM_Fill)
    ->ArgNames({"slab", "regular"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({2, 1})
    ->Args({0, 0})
    ->Args({1, 0})
    ->Args({2, 0})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_SlabKernel(benchmark::State& state) {
  const Board b = board(static_cast<int>(state.range(0)));
  const double k0 = 2.0 * 3.141592653589793 / kLambda;
  for (auto _ : state) {
    const coupling::SlabKernel kernel(*b.slab, k0, 22.5 * kLambda, 0);
    benchmark::DoNotOptimize(kernel.step_m());
  }
}
BENCHMARK(BM_SlabKernel)->ArgNames({"slab"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
