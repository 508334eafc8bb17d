#include "coupling/edge_pair_model.hpp"

#include <array>
#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/element_array.hpp"
#include "coupling/near_field.hpp"
#include "files/current_file.hpp"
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

// The circular terms apply when IPOL, the integer part of |POL|, is 1.
bool circular_terms(float pol) { return std::trunc(std::fabs(pol)) == 1.0f; }

}  // namespace

void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio) {
  edge_point(t, a, b, position, current, edge, pol, ratio, circular_terms(pol));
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
  return edge_current_model(sample_edges(l, l, npts, pol, ratio, circular_terms(pol)), k, cnorm);
}

numeric::Complex SCUTAL(const files::CurrentModel& model, float l1, float l2, float f, float dx, float dy, int npts,
                        float pol, float ratio) {
  const float lambda = kLightSpeed / f;
  const float q = std::sqrt(RRADCN(l1 / lambda));
  return -edge_reaction(model, sample_edges(l2, l2, npts, pol, ratio, circular_terms(pol)), dx, dy) / q;
}

float SPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, float length_m, float pol, int npts,
             float ratio, const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options) {
  require_valid_points_per_edge(npts);
  require_matrix_fits(y, array);
  const float f_file = array.frequency_ghz();
  const float f = f_file * fnorm;

  // GNORM is the table value at the file frequency, not the operating frequency.
  const float gnorm = 2.0f / std::sqrt(RRADCN(f_file * length_m / kLightSpeed));

  write_current_file(scratch_file, SPACUR(length_m, f, pol, npts, ratio));
  model = files::CURCOM(scratch_file);

  const ElementPositions pos = element_positions_m(array);
  if (options.plain_scalar) {
    fill_entry_by_entry(y, pos.x, pos.y, [&](float dx, float dy) {
      return SCUTAL(model, length_m, length_m, f, dx, dy, npts, pol, ratio);
    });
  } else {
    const float q = std::sqrt(RRADCN(length_m / (kLightSpeed / f)));
    fill_mutual_matrix(y, pos.x, pos.y, model, sample_edges(length_m, length_m, npts, pol, ratio, circular_terms(pol)),
                       q, options);
  }
  return gnorm;
}

}  // namespace coupling::edge_pair
