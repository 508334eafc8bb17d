// The beam figures of an array on a lattice with the pattern values from the lattice's
// FFT (structured/lattice_pattern.hpp) against the same figures summed over the elements
// (the dense path's array sum), on a circular aperture of 4096 sites less the corners:
// the directivity over the hemisphere, the beamwidths and the peak sidelobe.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>

#include "array/beam_figures.hpp"
#include "files/array_file.hpp"
#include "layout/shaped_array.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/lattice_sites.hpp"

namespace {

struct Case {
  const char* outline;
  const char* taper;
  float theta, phi;
};

TEST(LatticeDirectivity, FftPatternGivesTheDenseFigures) {
  const Case cases[] = {{"circle:18", "circular_taylor:30:5", 0.0f, 0.0f},
                        {"circle:18", "circular_taylor:35:6", 30.0f, 45.0f},
                        {"hexagon:18", "circular_taylor:25:4", 50.0f, 0.0f}};
  for (const Case& c : cases) {
    layout::ShapedLayout s;
    s.base.frequency_ghz = 10.0;
    s.base.dx = s.base.dy = 0.5;
    s.base.max_elements = 1 << 30;
    s.outline = layout::parse_outline(c.outline);
    s.circular_taper = layout::parse_circular_taper(c.taper);
    s.base.steer_theta_deg = c.theta;
    s.base.steer_phi_deg = c.phi;
    std::vector<files::ArrayElement> e;
    for (const auto& p : layout::build_shaped(s)) e.push_back(p.element);
    const files::ArrayFile file = files::ArrayFile::in_memory("aperture", 10.0f, e);
    const array::ArrayLayout layout = array::ArrayLayout::from_file(file, 1.0f);
    std::vector<float> x(e.size()), y(e.size());
    std::vector<numeric::Complex> currents(e.size());
    for (std::size_t i = 0; i < e.size(); ++i) x[i] = e[i].x, y[i] = e[i].y, currents[i] = e[i].coefficient;
    // Positions in radians taken as metres at k = 1.
    const structured::LatticeSites lattice = structured::find_lattice_sites(x, y);
    ASSERT_TRUE(lattice.on_lattice) << lattice.why_not;
    const structured::LatticeSpectrum spectrum(lattice, currents, 1.0);

    array::FigureOptions options;
    array::RadiatingArray dense{&layout, array::ElementPattern::cosine(), currents};
    array::RadiatingArray fft = dense;
    fft.array_sum = [&](const pattern::Direction& d) { return spectrum.sum(d.u, d.v); };
    const array::ScanAngle scan{c.theta, c.phi};
    const array::BeamFigures a = array::beam_figures(dense, scan, 1.0f, options);
    const array::BeamFigures b = array::beam_figures(fft, scan, 1.0f, options);
    // The two sums differ by the single-precision rounding of the direct sum over some
    // 4000 terms and the FFT's gridding (a few parts in 10^7 of sum |x|): 1e-4 dB of
    // directivity, a thousandth of a degree of beamwidth, 0.05 dB of a sidelobe 25 to
    // 35 dB down (its own level is 10^3 times closer to the rounding).
    EXPECT_NEAR(a.directivity_db, b.directivity_db, 1e-4) << c.outline << " " << c.taper;
    for (int p = 0; p < 2; ++p) EXPECT_NEAR(a.beamwidth_deg[p], b.beamwidth_deg[p], 1e-3) << c.outline;
    EXPECT_NEAR(a.sidelobe.level_db, b.sidelobe.level_db, 0.05) << c.outline;
    // Against the aperture's own figure: a 36-wavelength disc of area A has a directivity
    // near 4 pi A / lambda^2 times the taper efficiency (0.8 to 1 for these tapers)
    // times cos(theta) of the projected aperture.
    const double area_directivity = 4.0 * M_PI * file.element_count() * 0.25 * std::cos(c.theta * M_PI / 180.0);
    EXPECT_LT(b.directivity, area_directivity * 1.02) << c.outline;
    EXPECT_GT(b.directivity, area_directivity * 0.75) << c.outline;
  }
}

}  // namespace
