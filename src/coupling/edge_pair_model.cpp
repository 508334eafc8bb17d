/*
 * Supplies the square-patch model, whose conductance comes from a table of V instead of an
 * integral. normalisation_value() interpolates V and RRADCN() turns it into a conductance;
 * SPACUR() scales the source currents with it and SCUTAL() divides the reaction by its root. Small
 * adapters fit these routines to kSteps, the set of steps through which the shared fill runs the
 * model.
 */
#include "coupling/edge_pair_model.hpp"

#include <array>
#include <cmath>

#include "coupling/edge_currents.hpp"
#include "coupling/near_field.hpp"
#include "numeric/constants.hpp"
#include "numeric/interpolation.hpp"

namespace coupling::edge_pair {
namespace {

// V against the element length in wavelengths.
constexpr std::array<float, 22> kLengthWavelengths = {0.10f, 0.12f, 0.14f, 0.16f, 0.18f, 0.20f, 0.22f, 0.24f,
                                                      0.26f, 0.28f, 0.30f, 0.32f, 0.34f, 0.36f, 0.38f, 0.40f,
                                                      0.42f, 0.44f, 0.46f, 0.48f, 0.50f, 0.52f};
// Paired by index with the lengths above, so both arrays must change together: 0.30 wavelengths
// belongs to 42.296.
constexpr std::array<float, 22> kValue = {111.6f,  93.759f, 81.13f,  71.755f, 64.546f, 58.848f, 54.246f, 50.458f,
                                          47.292f, 44.606f, 42.296f, 40.283f, 38.504f, 36.911f, 35.464f, 34.131f,
                                          32.885f, 31.707f, 30.579f, 29.49f,  28.431f, 27.398f};

// The circular terms apply when IPOL, the integer part of |POL|, is 1.
bool circular_terms(float pol) { return std::trunc(std::fabs(pol)) == 1.0f; }

}  // namespace

void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio) {
  // A pol of -1 or 1.5 switches the circular terms on, and its full value still scales them; 0 and
  // 2 leave them off.
  edge_point(t, a, b, position, current, edge, pol, ratio, circular_terms(pol));
}

float normalisation_value(float x) { return numeric::ALINP(x, kLengthWavelengths, kValue, 3); }

float RRADCN(float x) {
  const float v = normalisation_value(x);
  // V = 28.431, the entry for 0.50 wavelengths, gives 1 / 14.2155^2, about 0.00495.
  return 1.0f / ((v / 2.0f) * (v / 2.0f));
}

files::CurrentModel SPACUR(float l, float f, float pol, int npts, float ratio) {
  require_valid_points_per_edge(npts);
  const float lambda = numeric::kLightSpeed / f;
  const float k = 2.0f * numeric::kPi / lambda;
  const float x = l / lambda;
  // The root undoes the square in RRADCN(), so cnorm comes out as V itself, apart from rounding.
  const float cnorm = 2.0f * std::sqrt(1.0f / RRADCN(x));
  return edge_current_model(sample_edges(l, l, npts, pol, ratio, circular_terms(pol)), k, cnorm);
}

numeric::Complex SCUTAL(const files::CurrentModel& model, float l1, float l2, float f, float dx, float dy, int npts,
                        float pol, float ratio) {
  const float lambda = numeric::kLightSpeed / f;
  // Q follows the source length l1, while the receiving edges below are built from l2. It equals 2
  // / V, so dividing by it multiplies the reaction by V / 2.
  const float q = std::sqrt(RRADCN(l1 / lambda));
  return -edge_reaction(model, sample_edges(l2, l2, npts, pol, ratio, circular_terms(pol)), dx, dy) / q;
}

namespace {

// GNORM is V and Q is 2 / V, each at its own frequency; when f equals f_file their product is 2.
Normalisation normalisation(const PatchElement& e, float f_file, float f) {
  // GNORM is the table value at the file frequency, not the operating frequency.
  return {2.0f / std::sqrt(RRADCN(f_file * e.length_m / numeric::kLightSpeed)),
          std::sqrt(RRADCN(e.length_m / (numeric::kLightSpeed / f)))};
}

files::CurrentModel current_model(const PatchElement& e, float f) { return SPACUR(e.length_m, f, e.pol, e.npts, e.ratio); }

numeric::Complex entry(const files::CurrentModel& model, const PatchElement& e, float f, float dx, float dy) {
  // The elements are equal, so one length serves as source and receiver.
  return SCUTAL(model, e.length_m, e.length_m, f, dx, dy, e.npts, e.pol, e.ratio);
}

// The leading true marks the model as square, which makes element_coupling() use the length as the
// width.
constexpr ElementModelSteps kSteps{true, circular_terms, normalisation, current_model, entry};

}  // namespace

const ElementModelSteps& model_steps() { return kSteps; }

float SPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, const PatchElement& element,
             const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options) {
  return fill_admittance_matrix(kSteps, y, array, fnorm, element, scratch_file, model, options);
}

}  // namespace coupling::edge_pair
