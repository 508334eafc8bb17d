// The beam figures of a circular aperture on a lattice, their pattern values summed over
// the elements (the dense path) and from one FFT of the lattice currents (the structured
// path): seconds per direction of each, and the differences of the figures as counters
// (directivity in dB, beamwidths in degrees, peak sidelobe in dB).
//   BM_BeamFigures/N   N about 4096 and 16 384 elements: circles of radius 18 and 36
//                      wavelengths at half a wavelength, circular Taylor 30 dB n-bar 5,
//                      steered to (30, 45) degrees, the cosine element, no sidelobe map.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <string>

#include "array/beam_figures.hpp"
#include "files/array_file.hpp"
#include "layout/shaped_array.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/lattice_sites.hpp"

namespace {

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

void BM_BeamFigures(benchmark::State& state) {
  layout::ShapedLayout s;
  s.base.frequency_ghz = 10.0;
  s.base.max_elements = 1 << 30;
  s.outline = layout::parse_outline("circle:" + std::to_string(state.range(0)));
  s.circular_taper = layout::parse_circular_taper("circular_taylor:30:5");
  s.base.steer_theta_deg = 30.0;
  s.base.steer_phi_deg = 45.0;
  std::vector<files::ArrayElement> e;
  for (const auto& p : layout::build_shaped(s)) e.push_back(p.element);
  const files::ArrayFile file = files::ArrayFile::in_memory("aperture", 10.0f, e);
  const array::ArrayLayout layout = array::ArrayLayout::from_file(file, 1.0f);
  std::vector<float> x(e.size()), y(e.size());
  std::vector<numeric::Complex> currents(e.size());
  for (std::size_t i = 0; i < e.size(); ++i) x[i] = e[i].x, y[i] = e[i].y, currents[i] = e[i].coefficient;
  const structured::LatticeSites lattice = structured::find_lattice_sites(x, y);
  array::FigureOptions options;
  options.sidelobe_map = false;
  const array::ScanAngle scan{30.0f, 45.0f};
  const array::RadiatingArray dense{&layout, array::ElementPattern::cosine(), currents};
  for (auto _ : state) {
    auto t0 = std::chrono::steady_clock::now();
    const array::BeamFigures a = array::beam_figures(dense, scan, 1.0f, options);
    const double dense_s = seconds_since(t0);
    t0 = std::chrono::steady_clock::now();
    const structured::LatticeSpectrum spectrum(lattice, currents, 1.0);
    array::RadiatingArray fft = dense;
    fft.array_sum = [&](const pattern::Direction& d) { return spectrum.sum(d.u, d.v); };
    const array::BeamFigures b = array::beam_figures(fft, scan, 1.0f, options);
    const double fft_s = seconds_since(t0);
    state.counters["elements"] = static_cast<double>(e.size());
    state.counters["dense_s"] = dense_s;
    state.counters["fft_s"] = fft_s;
    state.counters["directivity_dbi"] = b.directivity_db;
    state.counters["directivity_diff_db"] = b.directivity_db - a.directivity_db;
    state.counters["beamwidth_diff_deg"] = std::fabs(b.beamwidth_deg[0] - a.beamwidth_deg[0]) +
                                           std::fabs(b.beamwidth_deg[1] - a.beamwidth_deg[1]);
    state.counters["sidelobe_diff_db"] = b.sidelobe.level_db - a.sidelobe.level_db;
  }
}
BENCHMARK(BM_BeamFigures)->Arg(18)->Arg(36)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
