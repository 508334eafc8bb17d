/*
 * Models a rectangular patch by the magnetic currents on its edges and normalises them with a
 * conductance found by a double integral. MPPRD integrates PRIN over theta, and PRIN integrates
 * PRIN2 over phi. RPACUR uses that conductance to scale the transmitting currents, and RCUTAL uses
 * it again when it turns a reaction into a matrix entry. The same routines, bundled in kSteps, are
 * what the shared fill skeleton receives.
 */
#include "coupling/rect_patch_model.hpp"

#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/near_field.hpp"
#include "numeric/constants.hpp"
#include "numeric/quadrature.hpp"
#include "numeric/trig.hpp"

namespace coupling::rect_patch {
namespace {

constexpr float kHalfPiLimit = 1.570796f;         // the inner limits, just inside pi/2
constexpr int kQuadraturePoints = 16;

// The circular terms apply whenever POL is nonzero and not exactly 2.0.
bool circular_terms(float pol) { return pol != 0.0f && pol != 2.0f; }

}  // namespace

void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio) {
  // The comparison with 2.0 is exact: 0.0 and 2.0 give the linear forms, while 1.0, -1.0 or 2.001
  // bring in the circular terms.
  edge_point(t, a, b, position, current, edge, pol, ratio, circular_terms(pol));
}

// Reads phi from position 0 and the theta-dependent values PRIN has already stored, so it cannot
// be called on a vector that only MPPRD has filled. Neither sin phi nor sin theta may be zero, as
// both divide.
float PRIN2(const IntegralParameters& inner) {
  const numeric::SinCos phi = numeric::sin_cos(inner[0]);
  const float sin_theta = inner[6];
  const float s = numeric::sin_cos(inner[2] * sin_theta * phi.s).s;
  const float a = 2.0f * s * inner[7] / numeric::kPi;
  const float b = s * phi.c / (numeric::kPi * phi.s * sin_theta);
  return a * a + b * b;
}

float PRIN(const IntegralParameters& outer) {
  const numeric::SinCos theta = numeric::sin_cos(outer[0]);
  IntegralParameters inner{};
  inner[2] = outer[2];
  inner[3] = outer[3];
  inner[4] = outer[4];
  inner[5] = theta.c;
  inner[6] = theta.s;
  // The denominator is zero where cos theta = +-pi/(K0 L). There K0 L/2 cos theta is pi/2, so the
  // cosine squared in the result falls to zero as well and the product stays bounded around that
  // angle. For L = 0.4 wavelengths outer[4] is 1.25^2 = 1.5625, which cos^2 theta never reaches.
  inner[7] = theta.c * theta.s / (theta.c * theta.c - outer[4]);
  const float integral =
      numeric::GLIN2(-kHalfPiLimit, kHalfPiLimit, inner[0], [&inner](float&) { return PRIN2(inner); }, kQuadraturePoints);
  const float c = numeric::sin_cos(outer[3] * theta.c).c;
  return 4.0f * integral * (c * c) * theta.s;
}

float MPPRD(float w, float l, float f) {
  const float k0 = numeric::kWaveNumberPerGHz * f;
  IntegralParameters outer{};
  outer[2] = k0 * w / 2.0f;
  outer[3] = k0 * l / 2.0f;
  const float ratio = numeric::kPi / (k0 * l);
  outer[4] = ratio * ratio;
  const float r = numeric::GLIN1(0.0f, numeric::kPi, outer[0], [&outer](float&) { return PRIN(outer); }, kQuadraturePoints);
  return r / numeric::kFreeSpaceImpedance;
}

files::CurrentModel RPACUR(float l, float w, float f, float pol, int npts, float ratio) {
  // Checked before the count is used for sampling and before the integral is spent.
  require_valid_points_per_edge(npts);
  const float lambda = numeric::kLightSpeed / f;
  const float k = 2.0f * numeric::kPi / lambda;
  const float g = MPPRD(w, l, f);
  const float cnorm = 2.0f * std::sqrt(1.0f / g);
  return edge_current_model(sample_edges(l, w, npts, pol, ratio, circular_terms(pol)), k, cnorm);
}

// G comes from the first element and the receiving edges from the second. The model's currents
// already carry 2 sqrt(1/G), so dividing by sqrt(G) completes the factor 2/G: for G = 0.01, 20 /
// 0.1 = 200. Each call repeats the conductance integral and the edge sampling.
numeric::Complex RCUTAL(const files::CurrentModel& model, float l1, float w1, float l2, float w2, float f, float dx,
                        float dy, int npts, float pol, float ratio) {
  const float g = MPPRD(w1, l1, f);
  const float q = std::sqrt(g);
  return -edge_reaction(model, sample_edges(l2, w2, npts, pol, ratio, circular_terms(pol)), dx, dy) / q;
}

namespace {

Normalisation normalisation(const PatchElement& e, float, float f) {
  // Both at the operating frequency, from one conductance integral.
  const float g = MPPRD(e.width_m, e.length_m, f);
  // These must stay the same factors that RPACUR and RCUTAL work out for themselves, or a fill
  // using them would differ from entry().
  return {2.0f * std::sqrt(1.0f / g), std::sqrt(g)};
}

files::CurrentModel current_model(const PatchElement& e, float f) {
  return RPACUR(e.length_m, e.width_m, f, e.pol, e.npts, e.ratio);
}

numeric::Complex entry(const files::CurrentModel& model, const PatchElement& e, float f, float dx, float dy) {
  return RCUTAL(model, e.length_m, e.width_m, e.length_m, e.width_m, f, dx, dy, e.npts, e.pol, e.ratio);
}

// Initialised by position, so the order must follow the members of ElementModelSteps.
constexpr ElementModelSteps kSteps{false, circular_terms, normalisation, current_model, entry};

}  // namespace

const ElementModelSteps& model_steps() { return kSteps; }

float RPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, const PatchElement& element,
             const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options) {
  return fill_admittance_matrix(kSteps, y, array, fnorm, element, scratch_file, model, options);
}

}  // namespace coupling::rect_patch
