/*
 * Multiplies the far field of one element by the phased sum of the element currents, along two
 * paths meant to agree bit for bit: array_field for a single direction, evaluate_directions for
 * many. The second copies model and array into flat records, cuts the directions into groups of
 * kLanes and shares the groups out over threads; array_sums does so for the current sum alone. A
 * dispatcher picks the build for an instruction set, and all builds inline one loop body.
 * Arithmetic changed in one path has to change in the other too, down to the order of operations.
 */
#include "pattern/array_field.hpp"

#include <algorithm>
#include <vector>

#include "numeric/constants.hpp"
#include "numeric/parallel.hpp"
#include "numeric/trig.hpp"
#include "pattern/polarisation.hpp"

namespace pattern {

using numeric::Complex;

int summed_elements(const ArrayExcitation& array) {
  // A negative count has to become 0 before the cast, since converted to size_t it would be huge
  // and the minimum below would then pick the span lengths instead.
  std::size_t n = array.nel > 0 ? static_cast<std::size_t>(array.nel) : 0;
  // The shortest span bounds the count, so loops up to it can index all four spans unchecked: nel
  // = 10 with 8 currents and 12 positions gives 8.
  n = std::min({n, array.xcur.size(), array.x.size(), array.y.size(), array.z.size()});
  return static_cast<int>(n);
}

Complex array_sum(const ArrayExcitation& array, float u, float v, float w) {
  const int n = summed_elements(array);
  Complex s{0.0f, 0.0f};
  for (int l = 0; l < n; ++l) {
    const std::size_t i = static_cast<std::size_t>(l);
    // The order y, x, z decides how the float sum rounds. lane_array_sums adds the terms in the
    // same order, and a reordering here alone would break the bit-for-bit match.
    const float psi = array.fnorm * (v * array.y[i] + u * array.x[i] + w * array.z[i]);
    const numeric::SinCos sc = numeric::sin_cos(psi);
    const float a = array.xcur[i].re, b = array.xcur[i].im;
    // The current a + jb is turned by the phase psi through (a + jb)(c + js). A current of 1 + 0j
    // with c = 0 and s = 1 adds 0 + 1j.
    s += Complex{a * sc.c - b * sc.s, b * sc.c + a * sc.s};
  }
  return s;
}

FarField array_field(const files::CurrentModel& model, const ArrayExcitation& array, float u, float v, float w,
                     float theta, float phi) {
  const Complex s = array_sum(array, u, v, w);
  const FarField e = FFPATR(model, numeric::Vec3{0.0f, 0.0f, 0.0f}, numeric::BLOCKN, 0.0f, theta, phi);
  // The product with s comes first and the scale last; evaluate_group repeats this order, because
  // scaling s or the element field beforehand could round differently.
  return {(e.eth * s) * kArrayFieldScale, (e.eph * s) * kArrayFieldScale};
}

Direction direction_from_angles(float theta, float phi) {
  const numeric::SinCos t = numeric::sin_cos(theta);
  const numeric::SinCos p = numeric::sin_cos(phi);
  return {t.s * p.c, t.s * p.s, t.c, theta, phi, true};
}

// The cosines are kept exactly as given and only the angles are derived, so the array sum sees the
// caller's own u, v, w while the element field follows the angles. The visible flag is set without
// testing the cosines; a caller with points outside the unit circle has to clear it itself.
Direction direction_from_cosines(float u, float v, float w) {
  const numeric::Vec3 s = RETSP({u, v, w});
  return {u, v, w, s[1], s[2], true};
}


namespace {

// Directions evaluated together, one per vector lane; every lane performs exactly the
// operations of the one-direction path, in the same order, for its own direction.
constexpr int kLanes = 16;

// The array in the form the lane loops read: one record per element.
struct ElementRecord {
  float x, y, z, re, im;
};

// A current point in the form the lane loops read: its position after the (zero) origin
// offset, and its electric and magnetic currents, real and imaginary parts.
struct PointRecord {
  float px, py, pz;
  // Real and imaginary parts alternate: entries 0, 2, 4 are the real parts of the x, y, z
  // components and 1, 3, 5 the imaginary parts. The magnetic array below has the same layout.
  float j[6];
  float m[6];
};

// Everything the lane loops need that does not depend on the direction. It is filled once by
// prepare and afterwards only read, which lets all threads share one instance without locking.
struct PreparedSums {
  float fnorm = 1.0f;
  std::vector<ElementRecord> elements;
  float k = 0.0f;
  float c = 0.0f;  // electric-current factor: the currents radiate with (0, -c)
  bool electric = false, magnetic = false;
  std::vector<PointRecord> points;
};

std::vector<ElementRecord> element_records(const ArrayExcitation& array) {
  std::vector<ElementRecord> r(static_cast<std::size_t>(summed_elements(array)));
  for (std::size_t i = 0; i < r.size(); ++i) r[i] = {array.x[i], array.y[i], array.z[i], array.xcur[i].re, array.xcur[i].im};
  return r;
}

PreparedSums prepare(const files::CurrentModel& model, const ArrayExcitation& array) {
  PreparedSums p;
  p.fnorm = array.fnorm;
  p.elements = element_records(array);

  p.k = model.k;
  p.c = electric_current_factor(model.k);
  p.electric = uses_electric(model);
  p.magnetic = uses_magnetic(model);
  const int n = radiating_points(model);
  p.points.resize(static_cast<std::size_t>(n));
  for (std::size_t i = 0; i < p.points.size(); ++i) {
    PointRecord& r = p.points[i];
    const numeric::Vec3& s = model.position[i];
    // The same sums as FFPATR with the zero offset (which also turns -0 into +0).
    r.px = s[0] + 0.0f;
    r.py = s[1] + 0.0f;
    r.pz = s[2] + 0.0f;
    for (std::size_t c = 0; c < 3; ++c) {
      // A kind of current that does not radiate is stored as zeros and its model array is not
      // touched, since radiating_points bounds the count only by the data of the kinds in use.
      const Complex jc = p.electric ? model.electric[i][c] : Complex{};
      const Complex mc = p.magnetic ? model.magnetic[i][c] : Complex{};
      r.j[2 * c] = jc.re;
      r.j[2 * c + 1] = jc.im;
      r.m[2 * c] = mc.re;
      r.m[2 * c + 1] = mc.im;
    }
  }
  return p;
}

// One group of directions: inputs (direction cosines and unit vectors) and the
// unscaled sums.
struct LaneGroup {
  // Sixteen floats fill 64 bytes, so each of these arrays starts on a 64-byte boundary and fits
  // one avx512 register or two avx2 registers.
  alignas(64) float u[kLanes], v[kLanes], w[kLanes];
  alignas(64) float r0[kLanes], r1[kLanes], r2[kLanes];
  alignas(64) float t0[kLanes], t1[kLanes], t2[kLanes];
  alignas(64) float p0[kLanes], p1[kLanes], p2[kLanes];
  alignas(64) float sre[kLanes], sim[kLanes];
  alignas(64) float ethr[kLanes], ethi[kLanes], ephr[kLanes], ephi[kLanes];
};

// The array sum and the element field of the group's directions. Written out operation
// by operation as array_sum, FFPATR, VGREJF and VGRHJF do them; the loops over lanes
// run in the vector units. Only additions, multiplications, divisions and conversions,
// no fused multiply-add, so every build below gives the same bits.
// The array sums of kLanes directions, each lane the operations of array_sum in its order.
[[gnu::always_inline]] inline void lane_array_sums(float fnorm, std::span<const ElementRecord> elements,
                                                   const float* u, const float* v, const float* w, float* out_re,
                                                   float* out_im) {
  // The sums build up in local arrays, which cannot overlap the inputs, and are copied out once at
  // the end.
  float sre[kLanes], sim[kLanes];
  for (int d = 0; d < kLanes; ++d) sre[d] = 0.0f, sim[d] = 0.0f;
  // Elements form the outer loop and lanes the inner one. Each lane thus adds its elements one
  // after another as array_sum does, and the vector units work across directions without
  // regrouping any float sum.
  for (const ElementRecord& e : elements) {
    for (int d = 0; d < kLanes; ++d) {
      const float psi = fnorm * (v[d] * e.y + u[d] * e.x + w[d] * e.z);
      const numeric::SinCos sc = numeric::sin_cos(psi);
      sre[d] = sre[d] + (e.re * sc.c - e.im * sc.s);
      sim[d] = sim[d] + (e.im * sc.c + e.re * sc.s);
    }
  }
  for (int d = 0; d < kLanes; ++d) out_re[d] = sre[d], out_im[d] = sim[d];
}

// Forced inlining is what makes the separate builds work: the body is compiled inside each wrapper
// with that wrapper's target instructions. As an ordinary function it would be compiled once, for
// the baseline.
[[gnu::always_inline]] inline void lane_group_sums_body(const PreparedSums& p, LaneGroup& g) {
  lane_array_sums(p.fnorm, p.elements, g.u, g.v, g.w, g.sre, g.sim);

  // Element field.
  float ethr[kLanes], ethi[kLanes], ephr[kLanes], ephi[kLanes];
  for (int d = 0; d < kLanes; ++d) ethr[d] = 0.0f, ethi[d] = 0.0f, ephr[d] = 0.0f, ephi[d] = 0.0f;
  const float k = p.k;
  // The factor -jc, kept as a full complex number. With G = 1 + 2j the lines below add 0*1 + c*2 =
  // 2c to the real part and 0*2 - c*1 = -c to the imaginary part. Dropping the zero terms could
  // change the sign of a zero result.
  const float cr = 0.0f, ci = -p.c;
  for (const PointRecord& q : p.points) {
    if (p.electric) {
      for (int d = 0; d < kLanes; ++d) {
        float dot = 0.0f;
        dot = dot + g.r0[d] * q.px;
        dot = dot + g.r1[d] * q.py;
        dot = dot + g.r2[d] * q.pz;
        const numeric::SinCos sc = numeric::sin_cos(dot * k);
        const float gr = sc.c / numeric::kFourPi, gi = sc.s / numeric::kFourPi;
        const float pthr = g.t0[d] * q.j[0] + g.t1[d] * q.j[2] + g.t2[d] * q.j[4];
        const float pthi = g.t0[d] * q.j[1] + g.t1[d] * q.j[3] + g.t2[d] * q.j[5];
        const float pphr = g.p0[d] * q.j[0] + g.p1[d] * q.j[2] + g.p2[d] * q.j[4];
        const float pphi = g.p0[d] * q.j[1] + g.p1[d] * q.j[3] + g.p2[d] * q.j[5];
        const float gthr = pthr * gr - pthi * gi, gthi = pthr * gi + pthi * gr;
        const float gphr = pphr * gr - pphi * gi, gphi = pphr * gi + pphi * gr;
        ethr[d] = ethr[d] + (cr * gthr - ci * gthi);
        ethi[d] = ethi[d] + (cr * gthi + ci * gthr);
        ephr[d] = ephr[d] + (cr * gphr - ci * gphi);
        ephi[d] = ephi[d] + (cr * gphi + ci * gphr);
      }
    }
    // Inside the point loop on purpose: both kinds of one point are added before the next point is
    // reached. Two separate passes over the points would add the same terms in another order and
    // round differently.
    if (p.magnetic) {
      for (int d = 0; d < kLanes; ++d) {
        float dot = 0.0f;
        dot = dot + q.px * g.r0[d];
        dot = dot + q.py * g.r1[d];
        dot = dot + q.pz * g.r2[d];
        const numeric::SinCos sc = numeric::sin_cos(dot * k);
        // From -j(cos + j sin) = sin - j cos: the sine goes into the real part and the negated
        // cosine into the imaginary part. At zero phase this gives gr = 0 and gi = -k / 4pi.
        const float gr = k * sc.s / numeric::kFourPi, gi = -k * sc.c / numeric::kFourPi;
        // The finished sum is negated, as in VGRHJF. Negating each term instead would give +0
        // rather than -0 where the terms cancel.
        const float qthr = -(g.p0[d] * q.m[0] + g.p1[d] * q.m[2] + g.p2[d] * q.m[4]);
        const float qthi = -(g.p0[d] * q.m[1] + g.p1[d] * q.m[3] + g.p2[d] * q.m[5]);
        const float qphr = g.t0[d] * q.m[0] + g.t1[d] * q.m[2] + g.t2[d] * q.m[4];
        const float qphi = g.t0[d] * q.m[1] + g.t1[d] * q.m[3] + g.t2[d] * q.m[5];
        ethr[d] = ethr[d] - (qthr * gr - qthi * gi);
        ethi[d] = ethi[d] - (qthr * gi + qthi * gr);
        ephr[d] = ephr[d] - (qphr * gr - qphi * gi);
        ephi[d] = ephi[d] - (qphr * gi + qphi * gr);
      }
    }
  }
  for (int d = 0; d < kLanes; ++d) g.ethr[d] = ethr[d], g.ethi[d] = ethi[d], g.ephr[d] = ephr[d], g.ephi[d] = ephi[d];
}

// The same loops built for each instruction set.
#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void lane_group_sums_avx512(const PreparedSums& p, LaneGroup& g) {
  lane_group_sums_body(p, g);
}
__attribute__((target("avx2"))) void lane_group_sums_avx2(const PreparedSums& p, LaneGroup& g) {
  lane_group_sums_body(p, g);
}
#endif
void lane_group_sums_baseline(const PreparedSums& p, LaneGroup& g) { lane_group_sums_body(p, g); }

// Expects a choice already resolved by the caller: a value without a case of its own runs the
// baseline build, and nothing here checks that the processor has the instructions of the build
// named.
void lane_group_sums(VectorUnits units, const PreparedSums& p, LaneGroup& g) {
  switch (units) {
#if defined(__x86_64__) && defined(__GNUC__)
    case VectorUnits::avx512: return lane_group_sums_avx512(p, g);
    case VectorUnits::avx2: return lane_group_sums_avx2(p, g);
#endif
    default: return lane_group_sums_baseline(p, g);
  }
}

// The array sums alone, one group of kLanes directions.
struct SumGroup {
  alignas(64) float u[kLanes], v[kLanes], w[kLanes];
  alignas(64) float sre[kLanes], sim[kLanes];
};

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void group_array_sums_avx512(float fnorm, std::span<const ElementRecord> e,
                                                                SumGroup& g) {
  lane_array_sums(fnorm, e, g.u, g.v, g.w, g.sre, g.sim);
}
__attribute__((target("avx2"))) void group_array_sums_avx2(float fnorm, std::span<const ElementRecord> e,
                                                            SumGroup& g) {
  lane_array_sums(fnorm, e, g.u, g.v, g.w, g.sre, g.sim);
}
#endif
void group_array_sums_baseline(float fnorm, std::span<const ElementRecord> e, SumGroup& g) {
  lane_array_sums(fnorm, e, g.u, g.v, g.w, g.sre, g.sim);
}

void group_array_sums(VectorUnits units, float fnorm, std::span<const ElementRecord> e, SumGroup& g) {
  switch (units) {
#if defined(__x86_64__) && defined(__GNUC__)
    case VectorUnits::avx512: return group_array_sums_avx512(fnorm, e, g);
    case VectorUnits::avx2: return group_array_sums_avx2(fnorm, e, g);
#endif
    default: return group_array_sums_baseline(fnorm, e, g);
  }
}

// Evaluates the directions directions[index[first .. last)] and stores their results.
void evaluate_group(VectorUnits units, const PreparedSums& p, int code, std::span<const Direction> directions,
                    std::span<const std::int64_t> index, std::span<float> db, std::span<float> degrees) {
  LaneGroup g;
  // Between 1 and kLanes entries are required. With none, n - 1 would wrap around and the lane
  // loop would read past the empty index.
  const std::size_t n = index.size();
  for (std::size_t d = 0; d < static_cast<std::size_t>(kLanes); ++d) {
    // Lanes beyond the last direction repeat it; their results are dropped.
    const Direction& dir = directions[static_cast<std::size_t>(index[std::min(d, n - 1)])];
    // The unit vectors come from the angles, the array sum from u, v, w. Nothing checks that the
    // two describe the same direction, so whoever fills a Direction must keep them consistent.
    const DirectionFrame f = FFDIRC(dir.theta, dir.phi);
    g.u[d] = dir.u, g.v[d] = dir.v, g.w[d] = dir.w;
    g.r0[d] = f.r[0], g.r1[d] = f.r[1], g.r2[d] = f.r[2];
    g.t0[d] = f.th[0], g.t1[d] = f.th[1], g.t2[d] = f.th[2];
    g.p0[d] = f.ph[0], g.p1[d] = f.ph[1], g.p2[d] = f.ph[2];
  }
  lane_group_sums(units, p, g);
  for (std::size_t d = 0; d < n; ++d) {
    const Complex s{g.sre[d], g.sim[d]};
    const Complex eth = (Complex{g.ethr[d], g.ethi[d]} * s) * kArrayFieldScale;
    const Complex eph = (Complex{g.ephr[d], g.ephi[d]} * s) * kArrayFieldScale;
    // Lane d belongs to the position in the caller's spans that the index recorded, as gathering
    // the visible directions has moved them together.
    const std::size_t i = static_cast<std::size_t>(index[d]);
    PMAGC(OUTCC(code, eth, eph), db[i], degrees[i]);
  }
}

}  // namespace

void evaluate_directions(const files::CurrentModel& model, const ArrayExcitation& array, int code,
                         std::span<const Direction> directions, std::span<float> db, std::span<float> degrees,
                         int threads, VectorUnits units) {
  // Settled once, before any thread starts, because running a build whose instructions the
  // processor lacks would end the process with an illegal instruction.
  if (units == VectorUnits::best || !vector_units_available(units)) units = best_vector_units();
  // The shortest span sets the count, so an output span that is too short is not overrun; the
  // directions beyond it are left out.
  const std::size_t count = std::min({directions.size(), db.size(), degrees.size()});
  if (count == 0) return;

  // Directions without a field go straight to the floor; the others are gathered so
  // that every lane of a group does useful work.
  std::vector<std::int64_t> visible;
  visible.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    if (directions[i].visible) {
      visible.push_back(static_cast<std::int64_t>(i));
    } else {
      PMAGC(OUTCC(code, Complex{0.0f, 0.0f}, Complex{0.0f, 0.0f}), db[i], degrees[i]);
    }
  }
  if (visible.empty()) return;

  const PreparedSums p = prepare(model, array);
  // Rounds up: 33 visible directions give (33 + 15) / 16 = 3 groups, of 16, 16 and 1.
  const std::size_t groups = (visible.size() + kLanes - 1) / kLanes;
  // The parts hold references to the locals of this function, so the call must not return before
  // all of them are done. The indices in visible are distinct and the slices do not overlap, so no
  // two parts write the same output entry.
  numeric::run_parts(groups, threads, [&](std::size_t gi) {
    const std::size_t first = gi * kLanes;
    const std::size_t last = std::min(first + kLanes, visible.size());
    evaluate_group(units, p, code, directions, std::span<const std::int64_t>(visible).subspan(first, last - first), db,
                   degrees);
  });
}

void array_sums(const ArrayExcitation& array, std::span<const Direction> directions, std::span<Complex> sums,
                int threads, VectorUnits units) {
  if (units == VectorUnits::best || !vector_units_available(units)) units = best_vector_units();
  const std::size_t count = std::min(directions.size(), sums.size());
  if (count == 0) return;
  const std::vector<ElementRecord> elements = element_records(array);
  const float fnorm = array.fnorm;
  const std::size_t groups = (count + kLanes - 1) / kLanes;
  // Groups are plain runs of consecutive directions, without an index, because the visible flag is
  // not consulted and no direction is passed over.
  numeric::run_parts(groups, threads, [&](std::size_t gi) {
    SumGroup g;
    // The subtraction cannot wrap, since first stays below count for every group. With count = 20
    // the second group has first = 16 and n = 4, and its lanes 4 to 15 repeat direction 19.
    const std::size_t first = gi * kLanes, n = std::min(count - first, static_cast<std::size_t>(kLanes));
    for (std::size_t d = 0; d < static_cast<std::size_t>(kLanes); ++d) {
      // Lanes beyond the last direction repeat it; their sums are dropped.
      const Direction& dir = directions[first + std::min(d, n - 1)];
      g.u[d] = dir.u, g.v[d] = dir.v, g.w[d] = dir.w;
    }
    group_array_sums(units, fnorm, elements, g);
    // Only the n real lanes are stored; writing all kLanes would run past the end of sums in a
    // partly filled last group.
    for (std::size_t d = 0; d < n; ++d) sums[first + d] = Complex{g.sre[d], g.sim[d]};
  });
}

}  // namespace pattern
