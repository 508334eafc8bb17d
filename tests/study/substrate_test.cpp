// The study file's [substrate]: its keys refused with the file, the key and the value; a
// slab of air leaves the fill bit for bit the free-space one; on the PTFE board the array's
// network is passive, and the centre element of a finite N x N array approaches the
// infinite array's scan blindness as N grows: the peak of |Gamma| in the E-plane moves
// towards the angle where a Floquet mode meets TM0, sin theta = lambda/dx - beta/k0 (the
// slab's dispersion equation), and rises towards 1.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "array/passivity.hpp"
#include "coupling/grounded_slab.hpp"
#include "study/run_study.hpp"
#include "study/study.hpp"

namespace {

constexpr double kPi = 3.141592653589793;

std::string study_text(int n, double dx, const std::string& substrate, const std::string& theta) {
  return "[array]\nrows = " + std::to_string(n) + "\ncolumns = " + std::to_string(n) + "\ndx = " + std::to_string(dx) +
         "\ndy = 0.5\nfrequency_ghz = 10.0\n"
         "[element]\nmodel = \"edge_pair\"\nunit = \"cm\"\nlength = 0.899377\npoints_per_edge = 4\n" +
         substrate + "[scan]\ntheta = " + theta + "\nphi = [0, 0, 1]\n[analyses.active_reflection]\n" +
         "reference = \"isolated\"\nelements = [" + std::to_string((n * n + 1) / 2) + "]\n";
}
const std::string kPtfe = "[substrate]\npermittivity = 2.55\nthickness = 0.06\nunit = \"lambda\"\n";

// The matrix and the centre element's |Gamma| in every direction.
class Recorder final : public study::OutputSink {
 public:
  numeric::ComplexMatrix y;
  std::vector<double> gamma;
  std::vector<float> angle, embedded_db;  // the driven element's embedded pattern
  void embedded_patterns(const array::PatternCut& cut, const array::EmbeddedPatterns& p) override {
    angle = cut.angle_deg;
    embedded_db = p.element_db.at(0);
  }
  void start(int) override {}
  void admittance_matrix(const numeric::ComplexMatrix& m, float) override { y = m; }
  int centre = 0;
  void begin_reflection(int c, std::span<const int>, const std::string&) override { centre = c; }
  void reflection(std::size_t, std::span<const numeric::Complex>, const array::ReflectionSummary& s) override {
    gamma.push_back(s.centre);
  }
  void finish() override {}
  bool wants_pattern_text() const override { return false; }
  bool wants_values() const override { return true; }
};

Recorder run(const std::string& text) {
  Recorder r;
  study::run(study::read_study_text(text, "slab.toml"), {}, r);
  return r;
}

TEST(Substrate, RefusedWithTheFileTheKeyAndTheValue) {
  const struct {
    std::string substrate, said;
  } cases[] = {
      {"[substrate]\npermittivity = 0.5\nthickness = 1\nunit = \"mm\"\n", "[substrate] permittivity = 0.5"},
      {"[substrate]\npermittivity = 2.2\nthickness = 0\nunit = \"mm\"\n", "[substrate] thickness = 0"},
      {"[substrate]\npermittivity = 2.2\nthickness = 1\nunit = \"furlong\"\n", "[substrate] unit = \"furlong\""},
      {"[substrate]\npermittivity = 2.2\nthickness = 1\n", "[substrate] unit is missing"},
      {"[substrate]\nthickness = 1\nunit = \"mm\"\n", "[substrate] permittivity is missing"},
      {"[substrate]\npermittivity = 2.2\nthickness = 1\nunit = \"mm\"\nloss_tangent = 0.002\n",
       "[substrate] loss_tangent = 0.002"},
      {"[substrate]\npermittivity = 2.2\nthickness = 1\nunit = \"mm\"\nheight = 3\n", "[substrate] height"},
  };
  for (const auto& c : cases) {
    try {
      study::read_study_text(study_text(3, 0.5, c.substrate, "[0, 0, 1]"), "slab.toml");
      ADD_FAILURE() << c.said;
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("slab.toml: " + c.said), std::string::npos) << e.what();
    }
  }
  // The study's infinite array is in free space: not beside a substrate.
  try {
    study::read_study_text(study_text(3, 0.5, kPtfe, "[0, 0, 1]") + "[analyses.infinite_array]\nmap = 5\n", "slab.toml");
    ADD_FAILURE() << "the infinite array beside a substrate";
  } catch (const study::StudyError& e) {
    EXPECT_NE(std::string(e.what()).find("slab.toml: [analyses.infinite_array]: is the infinite array in free space"),
              std::string::npos)
        << e.what();
  }
  // Thicker than a quarter of the wavelength in the dielectric (0.157 wavelengths at eps_r
  // 2.55): no patch substrate, refused when the frequency is known, at the fill.
  try {
    run(study_text(3, 0.5, "[substrate]\npermittivity = 2.55\nthickness = 0.2\nunit = \"lambda\"\n", "[0, 0, 1]"));
    ADD_FAILURE() << "a slab of 0.2 wavelengths";
  } catch (const study::StudyError& e) {
    EXPECT_NE(std::string(e.what()).find("slab.toml: [substrate] thickness = 0.2 lambda"), std::string::npos) << e.what();
  }
}

TEST(Substrate, ASlabOfAirIsTheFreeSpaceFillBitForBit) {
  const Recorder bare = run(study_text(4, 0.5, "", "[0, 30, 10]"));
  const Recorder air = run(study_text(4, 0.5, "[substrate]\npermittivity = 1\nthickness = 1\nunit = \"mm\"\n", "[0, 30, 10]"));
  ASSERT_EQ(bare.y.data().size(), air.y.data().size());
  for (std::size_t i = 0; i < bare.y.data().size(); ++i) ASSERT_EQ(bare.y.data()[i], air.y.data()[i]) << i;
  EXPECT_EQ(bare.gamma, air.gamma);
}

TEST(Substrate, TheNetworkOnALosslessSlabIsPassive) {
  const Recorder r = run(study_text(7, 0.5, kPtfe, "[0, 0, 1]"));
  const array::NetworkPassivity p = array::network_passivity(r.y, 49);
  // A lossless slab: the Hermitian part is the Gram matrix of the elements' space and
  // surface waves, no eigenvalue below 0 but for the table's and single precision's
  // rounding (the network check's own tolerance, 1e-4 of the largest).
  EXPECT_TRUE(p.passive()) << p.smallest << " " << p.largest;
  EXPECT_GT(p.largest, 0.0);
}

TEST(Substrate, TheCentreElementApproachesTheInfiniteArraysBlindness) {
  // The 0.6 x 0.5 wavelength lattice on the PTFE board: TM0 meets the mode (-1, 0) at
  // sin theta = 1/0.6 - beta/k0 in the E-plane.
  const double k0 = 2.0 * kPi / 0.0299792458;
  const double beta = coupling::surface_waves({2.55, 0.06 * 0.0299792458, 0.0}, k0).at(0).beta.real() / k0;
  const double blind = std::asin(1.0 / 0.6 - beta) * 180.0 / kPi;
  ASSERT_NEAR(blind, 39.70, 0.01);
  double last_peak = 0.0, last_distance = 90.0;
  for (int n : {11, 21, 41}) {
    const Recorder r = run(study_text(n, 0.6, kPtfe, "[30, 50, 0.25]"));
    std::size_t at = 0;
    for (std::size_t k = 0; k < r.gamma.size(); ++k)
      if (r.gamma[k] > r.gamma[at]) at = k;
    const double theta = 30.0 + 0.25 * static_cast<double>(at), distance = std::fabs(theta - blind);
    // Measured: the peak at 41.5, 40.25 and 39.5 degrees, |Gamma| 0.60, 0.76 and 0.94.
    EXPECT_LT(distance, last_distance) << n;
    EXPECT_GT(r.gamma[at], last_peak) << n;
    EXPECT_LE(r.gamma[at], 1.0) << n;
    last_peak = r.gamma[at];
    last_distance = distance;
  }
  EXPECT_LT(last_distance, 0.5);
  EXPECT_GT(last_peak, 0.9);
}

// The embedded pattern of the centre element (the others terminated in their matched
// sources) dips where the array is blind: by Hannan's relation its gain is the active
// element's, cos theta (1 - |Gamma|^2) for a large array.
TEST(Substrate, TheCentreElementsEmbeddedPatternDipsAtTheBlindAngle) {
  double last_depth = 0.0;
  for (int n : {21, 41}) {
    const std::string text = "[array]\nrows = " + std::to_string(n) + "\ncolumns = " + std::to_string(n) +
                             "\ndx = 0.6\ndy = 0.5\nfrequency_ghz = 10.0\n[element]\nmodel = \"edge_pair\"\n"
                             "unit = \"cm\"\nlength = 0.899377\npoints_per_edge = 4\n" + kPtfe +
                             "[scan]\ndirections = [[0, 0]]\n[analyses.embedded_patterns]\nphi = 0\n"
                             "theta = [30, 50, 0.5]\n";
    const Recorder r = run(text);
    ASSERT_EQ(r.angle.size(), r.embedded_db.size());
    std::size_t at = 0;
    for (std::size_t k = 0; k < r.embedded_db.size(); ++k)
      if (r.embedded_db[k] < r.embedded_db[at]) at = k;
    const double depth = r.embedded_db.front() - r.embedded_db[at];
    // Measured at 41 x 41: the minimum at 39.5 degrees, 23.5 dB below the pattern at 30.
    EXPECT_NEAR(r.angle[at], 39.70, n == 41 ? 0.5 : 1.5) << n;
    EXPECT_GT(depth, last_depth) << n;
    last_depth = depth;
  }
  EXPECT_GT(last_depth, 15.0);
}

}  // namespace
