/*
 * Sums the electric and magnetic field that a model's sampled current points produce at one
 * observation point. For each source point NFPATR has GREJC and GRHJC build two 3x3 matrices from
 * the same pair of points, then applies both to the point's currents. Electric currents take E
 * from the first matrix and H from the second, and magnetic currents swap the two. Nothing is kept
 * between calls.
 */
#include "coupling/near_field.hpp"

#include "numeric/constants.hpp"
#include "numeric/trig.hpp"

namespace coupling {

using numeric::at;
using numeric::CMat3;
using numeric::Complex;
using numeric::CVec3;
using numeric::Mat3;
using numeric::Vec3;

void GREJC(const Vec3& observation, const Vec3& source, float k, CMat3& ge) {
  Mat3 u{};
  float r = 0.0f;
  numeric::RRMAT(observation, source, u, r);
  // With x = KR: C1 = (2/x^2 - 1) + j 2/x, C2 = 1/x^2 + j/x.
  const Complex c1{((1.0f / r) * 2.0f) / (k * k) / r - 1.0f, ((2.0f * k) / (k * k)) / r};
  const Complex c2{(1.0f / (r * k)) / (r * k), 1.0f / (r * k)};
  const numeric::SinCos kr = numeric::sin_cos(k * r);
  const Complex g = Complex{kr.c, -kr.s} / numeric::kFourPi / r;
  for (std::size_t i = 0; i < 3; ++i) {
    for (std::size_t j = 0; j < 3; ++j) {
      Complex t = u[at(i, j)] * (c1 + c2);
      // Only the diagonal gets the identity part, 1 - C2. At KR = 1, C2 = 1 + j, so the diagonal
      // gains -j while the dyad's factor C1 + C2 is 2 + 3j.
      if (i == j) t = t + (Complex{1.0f, 0.0f} - c2);
      ge[at(i, j)] = t * g;
    }
  }
}

void GRHJC(const Vec3& observation, const Vec3& source, float k, CMat3& gh) {
  Mat3 c{};
  float r = 0.0f;
  numeric::RCROSSI(observation, source, c, r);
  // S = -(1/R + jK) e^{-jKR}/(4 pi R)
  const numeric::SinCos kr = numeric::sin_cos(k * r);
  const Complex s{-(kr.c / r + k * kr.s) / numeric::kFourPi / r, -(k * kr.c - kr.s / r) / numeric::kFourPi / r};
  for (std::size_t n = 0; n < 9; ++n) gh[n] = c[n] * s;
}

void NFPATR(const files::CurrentModel& model, const Vec3& offset, numeric::BlockingPredicate blocked, float parameter,
            const Vec3& observation, CVec3& e, CVec3& h) {
  const Complex ca{0.0f, -(numeric::kLightSpeed * model.k * numeric::kMu0Factor * numeric::kPi)};  // -j K eta0
  const Complex cb{0.0f, -(numeric::kLightSpeed * model.k * numeric::kEpsilon0)};         // -j K / eta0
  const bool electric = model.mode < 2;
  // Mode 0 sets both flags, 1 only the electric one, 2 only the magnetic one.
  const bool magnetic = model.mode != 1;
  // BLOCKN never blocks: no need to ask it for every point.
  const bool ask = blocked != nullptr && blocked != &numeric::BLOCKN;
  e = CVec3{};
  h = CVec3{};
  for (std::size_t k = 0; k < static_cast<std::size_t>(model.count); ++k) {
    Vec3 s{};
    for (std::size_t i = 0; i < 3; ++i) s[i] = model.position[k][i] + offset[i];
    // Skipped before the kernels are built, so a blocked point adds to neither E nor H, whatever
    // the mode.
    if (ask && blocked(parameter, s, observation) != 0.0f) continue;
    CMat3 ge{};
    CMat3 gh{};
    GREJC(observation, s, model.k, ge);
    GRHJC(observation, s, model.k, gh);
    if (electric) {
      const CVec3 t1 = numeric::CMTMUL(ge, model.electric[k]);
      const CVec3 t2 = numeric::CMTMUL(gh, model.electric[k]);
      for (std::size_t i = 0; i < 3; ++i) {
        h[i] = h[i] + t2[i];
        e[i] = e[i] + ca * t1[i];
      }
    }
    if (magnetic) {
      const CVec3 t2 = numeric::CMTMUL(ge, model.magnetic[k]);
      const CVec3 t1 = numeric::CMTMUL(gh, model.magnetic[k]);
      for (std::size_t i = 0; i < 3; ++i) {
        // The dual of the electric branch: the kernels change places and the GH term changes sign.
        e[i] = e[i] - t1[i];
        h[i] = h[i] + cb * t2[i];
      }
    }
  }
}

}  // namespace coupling
