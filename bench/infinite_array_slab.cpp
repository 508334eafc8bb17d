// Cost of the infinite array on a grounded slab: veskan's 0.30 wavelength patch (4 points per
// edge) on a half-wavelength square lattice at 10 GHz over a PTFE board (eps_r 2.55, 0.06
// wavelength). The preparation is the free-space infinite array's plus the lone element's
// power and susceptance on the slab; each direction is then the free-space phased sum plus
// the slab's Floquet sum to the spectral reach (120 k0 by default: about 11 000 spectral
// points on this lattice). A cut of 91 directions, at two reaches.
#include <benchmark/benchmark.h>

#include <vector>

#include "array/infinite_array_slab.hpp"
#include "numeric/constants.hpp"

namespace {

array::InfiniteArraySlabInput ptfe_lattice(double reach) {
  const double lambda = numeric::kLightSpeed / 10.0;
  array::InfiniteArraySlabInput in;
  in.array.element.length_m = static_cast<float>(0.3 * lambda);
  in.array.element.width_m = in.array.element.length_m;
  in.array.element.npts = 4;
  in.array.element.ratio = 1.0f;
  in.array.f_file_ghz = 10.0f;
  in.array.lattice = {0.5 * lambda, 0.5 * lambda, 0.0};
  in.slab = {2.55, 0.06 * lambda, 0.0};
  in.spectral_reach = reach;
  return in;
}

void BM_PrepareOnSlab(benchmark::State& state) {
  const array::InfiniteArraySlabInput in = ptfe_lattice(120.0);
  for (auto _ : state) benchmark::DoNotOptimize(array::InfiniteArraySlab::prepare(in).reference());
}
BENCHMARK(BM_PrepareOnSlab)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CutOnSlab(benchmark::State& state) {
  const array::InfiniteArraySlab a = array::InfiniteArraySlab::prepare(ptfe_lattice(static_cast<double>(state.range(0))));
  std::vector<array::ScanAngle> scans;
  for (int t = 0; t <= 90; ++t) scans.push_back({static_cast<float>(t), 0.0f});
  for (auto _ : state) benchmark::DoNotOptimize(a.scan(scans).scan.points.data());
  state.counters["directions"] = static_cast<double>(scans.size());
}
BENCHMARK(BM_CutOnSlab)->Arg(60)->Arg(120)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
