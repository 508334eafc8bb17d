#include "coupling/rect_patch_model.hpp"

#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "coupling/near_field.hpp"
#include "files/current_file.hpp"
#include "numeric/quadrature.hpp"
#include "numeric/trig.hpp"

namespace coupling::rect_patch {
namespace {

constexpr float kWaveNumberPerGHz = 20.9584465f;  // 2 pi / c, radians per metre per GHz
constexpr float kFreeSpaceImpedance = 376.73f;    // ohm
constexpr float kHalfPiLimit = 1.570796f;         // the inner limits, just inside pi/2
constexpr int kQuadraturePoints = 16;

// The circular terms apply whenever POL is nonzero and not exactly 2.0.
bool circular_terms(float pol) { return pol != 0.0f && pol != 2.0f; }

}  // namespace

void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio) {
  edge_point(t, a, b, position, current, edge, pol, ratio, circular_terms(pol));
}

float PRIN2(const IntegralParameters& inner) {
  const numeric::SinCos phi = numeric::sin_cos(inner[0]);
  const float sin_theta = inner[6];
  const float s = numeric::sin_cos(inner[2] * sin_theta * phi.s).s;
  const float a = 2.0f * s * inner[7] / kPi;
  const float b = s * phi.c / (kPi * phi.s * sin_theta);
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
  inner[7] = theta.c * theta.s / (theta.c * theta.c - outer[4]);
  const float integral =
      numeric::GLIN2(-kHalfPiLimit, kHalfPiLimit, inner[0], [&inner](float&) { return PRIN2(inner); }, kQuadraturePoints);
  const float c = numeric::sin_cos(outer[3] * theta.c).c;
  return 4.0f * integral * (c * c) * theta.s;
}

float MPPRD(float w, float l, float f) {
  const float k0 = kWaveNumberPerGHz * f;
  IntegralParameters outer{};
  outer[2] = k0 * w / 2.0f;
  outer[3] = k0 * l / 2.0f;
  const float ratio = kPi / (k0 * l);
  outer[4] = ratio * ratio;
  const float r = numeric::GLIN1(0.0f, kPi, outer[0], [&outer](float&) { return PRIN(outer); }, kQuadraturePoints);
  return r / kFreeSpaceImpedance;
}

files::CurrentModel RPACUR(float l, float w, float f, float pol, int npts, float ratio) {
  require_valid_points_per_edge(npts);
  const float lambda = kLightSpeed / f;
  const float k = 2.0f * kPi / lambda;
  const float g = MPPRD(w, l, f);
  const float cnorm = 2.0f * std::sqrt(1.0f / g);
  return edge_current_model(sample_edges(l, w, npts, pol, ratio, circular_terms(pol)), k, cnorm);
}

numeric::Complex RCUTAL(const files::CurrentModel& model, float l1, float w1, float l2, float w2, float f, float dx,
                        float dy, int npts, float pol, float ratio) {
  const float g = MPPRD(w1, l1, f);
  const float q = std::sqrt(g);
  return -edge_reaction(model, sample_edges(l2, w2, npts, pol, ratio, circular_terms(pol)), dx, dy) / q;
}

float RPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, float length_m, float width_m,
             float pol, int npts, float ratio, const std::string& scratch_file, files::CurrentModel& model,
             const FillOptions& options) {
  require_valid_points_per_edge(npts);
  require_matrix_fits(y, array);
  const float f = array.frequency_ghz() * fnorm;

  // GNORM at the operating frequency.
  const float g = MPPRD(width_m, length_m, f);
  const float gnorm = 2.0f * std::sqrt(1.0f / g);

  write_current_file(scratch_file, RPACUR(length_m, width_m, f, pol, npts, ratio));
  model = files::CURCOM(scratch_file);

  const ElementPositions pos = element_positions_m(array);
  if (options.plain_scalar) {
    fill_entry_by_entry(y, pos.x, pos.y, [&](float dx, float dy) {
      return RCUTAL(model, length_m, width_m, length_m, width_m, f, dx, dy, npts, pol, ratio);
    });
  } else {
    // The conductance integral depends only on the element, so it is done once.
    fill_mutual_matrix(y, pos.x, pos.y, model, sample_edges(length_m, width_m, npts, pol, ratio, circular_terms(pol)),
                       std::sqrt(g), options);
  }
  return gnorm;
}

}  // namespace coupling::rect_patch
