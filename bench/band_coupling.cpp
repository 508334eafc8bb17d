// The coupling of a 1024-element jittered array (32 x 32 at half a wavelength of 10 GHz,
// the textbook's 11.9 x 9.1 mm patch, 10 points per edge) over 201 frequencies of a 10 %
// band (9.5 to 10.5 GHz):
//   BM_OneFrequency        one direct fill at 10 GHz (the unit of cost)
//   BM_BandInterpolated/A  A anchor fills and 201 interpolations (3 anchors hold 1e-4 of
//                          the self conductance over a 10 % band)
// The goal: the interpolated band within 5 times one frequency. The CPU column is the
// whole process's processor time (every thread), the fair measure on a shared machine.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "coupling/band_interpolation.hpp"
#include "coupling/rect_patch_model.hpp"

namespace {

struct Grid {
  std::vector<float> x, y;
};

Grid jittered(int side) {
  Grid g;
  std::uint32_t seed = 7u;
  const auto jitter = [&] {
    seed = seed * 1664525u + 1013904223u;
    return 0.001f * static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < side * side; ++i) {
    g.x.push_back(static_cast<float>(i % side) * 0.015f + jitter());
    g.y.push_back(static_cast<float>(i / side) * 0.015f + jitter());
  }
  return g;
}

coupling::EdgeModel patch() {
  coupling::EdgeModel m;
  m.steps = &coupling::rect_patch::model_steps();
  m.length_m = 0.00906f;
  m.width_m = 0.01186f;
  m.npts = 10;
  return m;
}

constexpr int kFrequencies = 201;

void BM_OneFrequency(benchmark::State& state) {
  const Grid g = jittered(32);
  numeric::ComplexMatrix y(1024);
  for (auto _ : state) {
    coupling::fill_mutual_siemens(y, patch(), 10.0f, g.x, g.y);
    benchmark::DoNotOptimize(y.data().data());
  }
}
BENCHMARK(BM_OneFrequency)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

void BM_BandInterpolated(benchmark::State& state) {
  const Grid g = jittered(32);
  numeric::ComplexMatrix y(1024);
  for (auto _ : state) {
    const coupling::BandCoupling band(patch(), g.x, g.y, 9.5, 10.5, static_cast<int>(state.range(0)));
    band.sweep(9.5, 0.005, kFrequencies, y, [](int, double, const numeric::ComplexMatrix& m) {
      benchmark::DoNotOptimize(m.data().data());
    });
  }
  // The error against direct fills at the band's edge, between anchors and at its centre,
  // over the self conductance (outside the timing).
  const coupling::BandCoupling band(patch(), g.x, g.y, 9.5, 10.5, static_cast<int>(state.range(0)));
  numeric::ComplexMatrix direct(1024);
  double worst = 0.0;
  for (const double f : {9.5, 9.77, 10.0, 10.5}) {
    band.mutual_at(f, y);
    coupling::fill_mutual_siemens(direct, patch(), static_cast<float>(f), g.x, g.y);
    const double self = coupling::mode_radiation_conductance(patch(), static_cast<float>(f));
    for (std::size_t k = 0; k < direct.data().size(); ++k) {
      const numeric::Complex a = direct.data()[k], b = y.data()[k];
      worst = std::max(worst, std::hypot(static_cast<double>(a.re) - b.re, static_cast<double>(a.im) - b.im) / self);
    }
  }
  state.counters["error_over_G"] = worst;
}
BENCHMARK(BM_BandInterpolated)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond)->Iterations(3)->MeasureProcessCPUTime()->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
