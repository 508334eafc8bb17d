/*
 * Sums the far field of one element over its current points. FFPATR builds the unit vectors of the
 * direction once through FFDIRC, then adds the kernels VGREJF and VGRHJF of each point into one
 * running total. The lane loops of array_field.cpp repeat these operations in the same order, so a
 * change to the arithmetic here needs the same change there to keep the results bit-identical.
 */
#include "pattern/far_field.hpp"

#include <algorithm>

namespace pattern {

using numeric::Complex;
using numeric::Vec3;

Vec3 ARADS(const Vec3& spherical) {
  const numeric::SinCos t = numeric::sin_cos(spherical[1]);
  const numeric::SinCos p = numeric::sin_cos(spherical[2]);
  return {t.s * p.c, t.s * p.s, t.c};
}

Vec3 ATHET(const Vec3& spherical) {
  const numeric::SinCos t = numeric::sin_cos(spherical[1]);
  const numeric::SinCos p = numeric::sin_cos(spherical[2]);
  // At theta = 0 this is (cos phi, sin phi, 0), so phi still sets the polarisation axes on the z
  // axis.
  return {t.c * p.c, t.c * p.s, -t.s};
}

Vec3 APHI(const Vec3& spherical) {
  const numeric::SinCos p = numeric::sin_cos(spherical[2]);
  return {-p.s, p.c, 0.0f};
}

DirectionFrame FFDIRC(float theta, float phi) {
  const Vec3 spherical{1.0f, theta, phi};
  DirectionFrame d;
  d.r = ARADS(spherical);
  d.th = ATHET(spherical);
  d.ph = APHI(spherical);
  return d;
}

int radiating_points(const files::CurrentModel& model) {
  // A negative count becomes 0 here, since the cast would turn it into a huge size.
  std::size_t n = model.count > 0 ? static_cast<std::size_t>(model.count) : 0;
  n = std::min(n, model.position.size());
  if (uses_electric(model)) n = std::min(n, model.electric.size());
  if (uses_magnetic(model)) n = std::min(n, model.magnetic.size());
  return static_cast<int>(n);
}

FarField FFPATR(const files::CurrentModel& model, const Vec3& offset, numeric::BlockingPredicate blocked,
                float parameter, float theta, float phi) {
  const DirectionFrame d = FFDIRC(theta, phi);
  const Complex c{0.0f, -electric_current_factor(model.k)};
  const bool electric = uses_electric(model);
  const bool magnetic = uses_magnetic(model);
  // BLOCKN admits every point: skip the call per point.
  const bool may_block = blocked != nullptr && blocked != &numeric::BLOCKN;
  const int n = radiating_points(model);

  FarField e{{0.0f, 0.0f}, {0.0f, 0.0f}};
  for (int i = 0; i < n; ++i) {
    const Vec3& stored = model.position[static_cast<std::size_t>(i)];
    const Vec3 p{stored[0] + offset[0], stored[1] + offset[1], stored[2] + offset[2]};
    // A blocked point loses both its electric and its magnetic contribution.
    if (may_block && blocked(parameter, p, d.r) != 0.0f) continue;
    if (electric) {
      const FarField g = VGREJF(d, p, model.k, model.electric[static_cast<std::size_t>(i)]);
      // Electric goes before magnetic because the rounding of the sum depends on the order.
      e.eth += c * g.eth;
      e.eph += c * g.eph;
    }
    if (magnetic) {
      const FarField g = VGRHJF(d, p, model.k, model.magnetic[static_cast<std::size_t>(i)]);
      e.eth -= g.eth;
      e.eph -= g.eph;
    }
  }
  return e;
}

}  // namespace pattern
