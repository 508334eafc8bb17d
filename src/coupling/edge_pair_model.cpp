#include "coupling/edge_pair_model.hpp"

#include <array>
#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "coupling/near_field.hpp"
#include "files/current_file.hpp"
#include "numeric/blocking.hpp"
#include "numeric/interpolation.hpp"

namespace coupling::edge_pair {
namespace {

// V against the element length in wavelengths.
constexpr std::array<float, 22> kLengthWavelengths = {0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f, 0.22f, 0.24f,
                                                      0.26f, 0.28f, 0.30f, 0.32f, 0.34f, 0.36f, 0.38f, 0.40f,
                                                      0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f};
constexpr std::array<float, 22> kValue = {111.6f,  93.759f, 81.13f,  71.755f, 64.546f, 58.848f, 54.246f, 50.458f,
                                          47.292f, 44.606f, 42.296f, 40.283f, 38.504f, 36.911f, 35.464f, 34.131f,
                                          32.885f, 31.707f, 30.579f, 29.49f,  28.431f, 27.398f};

// The point at T = (I - 0.5) DL of an edge, I from 1.
float edge_parameter(int i, float dl) { return (static_cast<float>(i) - 0.5f) * dl; }

}  // namespace

void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio) {
  // IPOL, the integer part of |POL|, selects the circular terms.
  const bool circular = std::trunc(std::fabs(pol)) == 1.0f;
  edge_point(t, a, b, position, current, edge, pol, ratio, circular);
}

float normalisation_value(float x) { return numeric::ALINP(x, kLengthWavelengths, kValue, 3); }

float RRADCN(float x) {
  const float v = normalisation_value(x);
  return 1.0f / ((v / 2.0f) * (v / 2.0f));
}

files::CurrentModel SPACUR(float l, float f, float pol, int npts, float ratio) {
  require_valid_points_per_edge(npts);
  const float lambda = kLightSpeed / f;
  const float k = 2.0f * kPi / lambda;
  const float x = l / lambda;
  const float cnorm = 2.0f * std::sqrt(1.0f / RRADCN(x));
  const float dl = l / static_cast<float>(npts);

  files::CurrentModel model;
  model.count = 4 * npts;
  model.mode = 2;
  model.k = k;
  for (int edge = 1; edge <= 4; ++edge) {
    for (int i = 1; i <= npts; ++i) {
      numeric::Vec3 p{};
      numeric::CVec3 m{};
      RPPERM(edge_parameter(i, dl), l, l, p, m, edge, pol, ratio);
      numeric::CVec3 scaled{};
      for (std::size_t c = 0; c < 3; ++c) scaled[c] = {cnorm * m[c].re * dl, cnorm * m[c].im * dl};
      model.position.push_back(p);
      model.electric.push_back({});
      model.magnetic.push_back(scaled);
    }
  }
  return model;
}

numeric::Complex SCUTAL(const files::CurrentModel& model, float l1, float l2, float f, float dx, float dy, int npts,
                        float pol, float ratio) {
  const float lambda = kLightSpeed / f;
  const float dl = l2 / static_cast<float>(npts);
  const float q = std::sqrt(RRADCN(l1 / lambda));
  numeric::Complex sum{0.0f, 0.0f};
  for (int edge = 1; edge <= 4; ++edge) {
    for (int i = 1; i <= npts; ++i) {
      numeric::Vec3 p{};
      numeric::CVec3 m{};
      RPPERM(edge_parameter(i, dl), l2, l2, p, m, edge, pol, ratio);
      p[0] = p[0] + dx;
      p[1] = p[1] + dy;
      p[2] = p[2] + 0.0f;
      numeric::CVec3 e{};
      numeric::CVec3 h{};
      NFPATR(model, {0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, p, e, h);
      sum = sum + numeric::CCDOT(h, m) * dl;
    }
  }
  return -sum / q;
}

float SPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, float length_m, float pol, int npts,
             float ratio, const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options) {
  require_valid_points_per_edge(npts);
  require_matrix_fits(y, array);
  const int n = array.element_count();
  const float f_file = array.frequency_ghz();
  const float f = f_file * fnorm;

  // GNORM is the table value at the file frequency, not the operating frequency.
  const float gnorm = 2.0f / std::sqrt(RRADCN(f_file * length_m / kLightSpeed));

  write_current_file(scratch_file, SPACUR(length_m, f, pol, npts, ratio));
  model = files::CURCOM(scratch_file);

  const ElementPositions pos = element_positions_m(array);
  if (options.plain_scalar) {
    for (int i = 1; i <= n; ++i) {
      const float xi = pos.x[static_cast<std::size_t>(i - 1)];
      const float yi = pos.y[static_cast<std::size_t>(i - 1)];
      y(i, i) = numeric::Complex{2.0f, 0.0f};
      for (int j = i + 1; j <= n; ++j) {
        const float dx = pos.x[static_cast<std::size_t>(j - 1)] - xi;
        const float dy = pos.y[static_cast<std::size_t>(j - 1)] - yi;
        const numeric::Complex entry = SCUTAL(model, length_m, length_m, f, dx, dy, npts, pol, ratio);
        y(i, j) = entry;
        y(j, i) = entry;
      }
    }
    return gnorm;
  }

  // The receiving element's edge points, currents and segment lengths, as SCUTAL forms them.
  ReceivingEdges edges;
  const float dl = length_m / static_cast<float>(npts);
  for (int edge = 1; edge <= 4; ++edge) {
    for (int i = 1; i <= npts; ++i) {
      numeric::Vec3 p{};
      numeric::CVec3 m{};
      RPPERM(edge_parameter(i, dl), length_m, length_m, p, m, edge, pol, ratio);
      edges.point.push_back(p);
      edges.current.push_back(m);
      edges.weight.push_back(dl);
    }
  }
  const float q = std::sqrt(RRADCN(length_m / (kLightSpeed / f)));
  fill_mutual_matrix(y, pos.x, pos.y, model, edges, q, options);
  return gnorm;
}

}  // namespace coupling::edge_pair
