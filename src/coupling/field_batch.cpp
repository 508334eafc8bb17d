#include "coupling/field_batch.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <immintrin.h>
#endif

#include "coupling/near_field.hpp"
#include "numeric/constants.hpp"
#include "numeric/trig.hpp"

namespace coupling {
namespace {

// Lanes are padded to a multiple of the widest vector (16 floats), and summed in chunks
// small enough that a chunk's observation points, fields and work arrays stay in the
// first-level cache while the current points stream past.
constexpr std::size_t kLaneGranule = 16;
constexpr int kChunk = 256;

// Square roots of a multiple-of-16 count of non-negative values, as wide as the build's
// vector units. The vector instruction gives the correctly rounded root, as the scalar one
// does, at every width; it is written out because the compiler keeps a library call (for
// errno) in any loop over std::sqrt, which would stop the loop from running in vector
// lanes. The wide forms are functions of their own (one call per current point and chunk),
// since an instruction-set-specific intrinsic cannot be inlined into the generic body.
#if defined(__x86_64__) && defined(__GNUC__)
// (g++ 12 warns of the undefined vector the intrinsic merges into; no lane of it is kept.)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
__attribute__((target("avx512f"))) void square_roots_avx512(const float* __restrict s, float* __restrict r, int n) {
  for (int i = 0; i < n; i += 16) _mm512_storeu_ps(r + i, _mm512_sqrt_ps(_mm512_loadu_ps(s + i)));
}
#pragma GCC diagnostic pop
__attribute__((target("avx2"))) void square_roots_avx2(const float* __restrict s, float* __restrict r, int n) {
  for (int i = 0; i < n; i += 8) _mm256_storeu_ps(r + i, _mm256_sqrt_ps(_mm256_loadu_ps(s + i)));
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
// numeric::sin_cos of the 16 U lanes x, in double eight lanes at a time: the reduction,
// the polynomials and the quadrant selection written out in its operations and order.
template <int U>
[[gnu::always_inline]] inline __attribute__((target("avx512f"))) void sin_cos_avx512(const __m512* x, __m512* sf,
                                                                                     __m512* cf) {
  namespace t = numeric::sin_cos_terms;
  const __m512d two_over_pi = _mm512_set1_pd(t::kTwoOverPi), shifter = _mm512_set1_pd(t::kShifter);
  const __m512d p1 = _mm512_set1_pd(t::kPio2_1), p2 = _mm512_set1_pd(t::kPio2_2), p3 = _mm512_set1_pd(t::kPio2_3);
  const __m512d S1 = _mm512_set1_pd(t::S1), S2 = _mm512_set1_pd(t::S2), S3 = _mm512_set1_pd(t::S3),
                S4 = _mm512_set1_pd(t::S4), S5 = _mm512_set1_pd(t::S5), S6 = _mm512_set1_pd(t::S6);
  const __m512d C1 = _mm512_set1_pd(t::C1), C2 = _mm512_set1_pd(t::C2), C3 = _mm512_set1_pd(t::C3),
                C4 = _mm512_set1_pd(t::C4), C5 = _mm512_set1_pd(t::C5), C6 = _mm512_set1_pd(t::C6);
  const __m512d half = _mm512_set1_pd(0.5), oned = _mm512_set1_pd(1.0);
  constexpr int H = 2 * U;
  __m512d xd[H], tt[H], q[H], rd[H], z[H], sp[H], cp[H], sr[H], cr[H];
  __m512i n[H];
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h)
    xd[h] = _mm512_cvtps_pd(h % 2 == 0 ? _mm512_castps512_ps256(x[h / 2])
                                       : _mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x[h / 2]), 1)));
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) tt[h] = _mm512_add_pd(_mm512_mul_pd(xd[h], two_over_pi), shifter);
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) {
    q[h] = _mm512_sub_pd(tt[h], shifter);
    n[h] = _mm512_castpd_si512(tt[h]);
  }
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) rd[h] = _mm512_sub_pd(xd[h], _mm512_mul_pd(q[h], p1));
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) rd[h] = _mm512_sub_pd(rd[h], _mm512_mul_pd(q[h], p2));
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) rd[h] = _mm512_sub_pd(rd[h], _mm512_mul_pd(q[h], p3));
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) {
    z[h] = _mm512_mul_pd(rd[h], rd[h]);
    sp[h] = _mm512_mul_pd(z[h], S6);
    cp[h] = _mm512_mul_pd(z[h], C6);
  }
#define PA_STEP(S, C)                                     \
  _Pragma("GCC unroll 8") for (int h = 0; h < H; ++h) {   \
    sp[h] = _mm512_mul_pd(z[h], _mm512_add_pd(S, sp[h])); \
    cp[h] = _mm512_mul_pd(z[h], _mm512_add_pd(C, cp[h])); \
  }
  PA_STEP(S5, C5)
  PA_STEP(S4, C4)
  PA_STEP(S3, C3)
  PA_STEP(S2, C2)
#undef PA_STEP
#pragma GCC unroll 8
      for (int h = 0; h < H; ++h) {
    sp[h] = _mm512_add_pd(S1, sp[h]);  // S1 + z*(...)
    cp[h] = _mm512_add_pd(C1, cp[h]);
  }
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) {
    sr[h] = _mm512_add_pd(rd[h], _mm512_mul_pd(_mm512_mul_pd(rd[h], z[h]), sp[h]));
    cr[h] =
        _mm512_add_pd(_mm512_sub_pd(oned, _mm512_mul_pd(half, z[h])), _mm512_mul_pd(_mm512_mul_pd(z[h], z[h]), cp[h]));
  }
  const __m512i ione = _mm512_set1_epi64(1), itwo = _mm512_set1_epi64(2);
  __m256 sh[H], ch[H];
#pragma GCC unroll 8
  for (int h = 0; h < H; ++h) {
    const __m512i odd = _mm512_sub_epi64(_mm512_setzero_si512(), _mm512_and_si512(n[h], ione));
    const __m512i sb = _mm512_castpd_si512(sr[h]), cb = _mm512_castpd_si512(cr[h]);
    const __m512i s = _mm512_xor_si512(_mm512_or_si512(_mm512_andnot_si512(odd, sb), _mm512_and_si512(cb, odd)),
                                       _mm512_slli_epi64(_mm512_and_si512(n[h], itwo), 62));
    const __m512i c = _mm512_xor_si512(_mm512_or_si512(_mm512_andnot_si512(odd, cb), _mm512_and_si512(sb, odd)),
                                       _mm512_slli_epi64(_mm512_and_si512(_mm512_add_epi64(n[h], ione), itwo), 62));
    sh[h] = _mm512_cvtpd_ps(_mm512_castsi512_pd(s));
    ch[h] = _mm512_cvtpd_ps(_mm512_castsi512_pd(c));
  }
#pragma GCC unroll 4
  for (int u = 0; u < U; ++u) {
    sf[u] = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(sh[2 * u])), _mm256_castps_pd(sh[2 * u + 1]), 1));
    cf[u] = _mm512_castpd_ps(
        _mm512_insertf64x4(_mm512_castps_pd(_mm512_castps256_ps512(ch[2 * u])), _mm256_castps_pd(ch[2 * u + 1]), 1));
  }
}

// The factors of the distance for the 16 U lanes of rr, as the loop of the chunk body below.
template <int U>
__attribute__((target("avx512f"))) void distance_factors_avx512(const float* rr, float k, float kk, float c1im_num,
                                                                float* a_re, float* a_im, float* d_re, float* d_im,
                                                                float* g_re, float* g_im) {
  const __m512 one = _mm512_set1_ps(1.0f), two = _mm512_set1_ps(2.0f), vk = _mm512_set1_ps(k), vkk = _mm512_set1_ps(kk);
  const __m512 vc1 = _mm512_set1_ps(c1im_num), fourpi = _mm512_set1_ps(numeric::kFourPi), zero = _mm512_setzero_ps();
  __m512 r[U], c1re[U], c1im[U], rk[U], c2re[U], c2im[U], x[U];
#pragma GCC unroll 4
  for (int u = 0; u < U; ++u) r[u] = _mm512_loadu_ps(rr + 16 * u);
#pragma GCC unroll 4
  for (int u = 0; u < U; ++u) {
    x[u] = _mm512_mul_ps(vk, r[u]);
    rk[u] = _mm512_mul_ps(r[u], vk);
  }
  __m512 sf[U], cf[U];
  sin_cos_avx512<U>(x, sf, cf);
  // divisions
#pragma GCC unroll 4
  for (int u = 0; u < U; ++u) {
    c1re[u] = _mm512_sub_ps(_mm512_div_ps(_mm512_div_ps(_mm512_mul_ps(_mm512_div_ps(one, r[u]), two), vkk), r[u]), one);
    c1im[u] = _mm512_div_ps(vc1, r[u]);
    c2im[u] = _mm512_div_ps(one, rk[u]);
    c2re[u] = _mm512_div_ps(c2im[u], rk[u]);
  }
#pragma GCC unroll 4
  for (int u = 0; u < U; ++u) {
    const __m512 gre = _mm512_div_ps(_mm512_div_ps(cf[u], fourpi), r[u]);
    const __m512 gim = _mm512_div_ps(
        _mm512_div_ps(_mm512_castsi512_ps(_mm512_xor_si512(_mm512_castps_si512(sf[u]), _mm512_set1_epi32(INT32_MIN))),
                      fourpi),
        r[u]);
    _mm512_storeu_ps(a_re + 16 * u, _mm512_add_ps(c1re[u], c2re[u]));
    _mm512_storeu_ps(a_im + 16 * u, _mm512_add_ps(c1im[u], c2im[u]));
    _mm512_storeu_ps(d_re + 16 * u, _mm512_sub_ps(one, c2re[u]));
    _mm512_storeu_ps(d_im + 16 * u, _mm512_sub_ps(zero, c2im[u]));
    _mm512_storeu_ps(g_re + 16 * u, gre);
    _mm512_storeu_ps(g_im + 16 * u, gim);
  }
}

// The factors of the distance (the second loop of the chunk body below) for n lanes (a
// multiple of 16) in AVX-512, three vectors of 16 lanes at a time with their operations
// interleaved, so that more of the long chains (the divisions, the sine and cosine in
// double) are in flight. Each lane's operations and their order are those of the loop:
// sin_cos's reduction, polynomials and quadrant selection written out, a negation as a
// flip of the sign bit, -x rather than 0 - x where the loop negates.
__attribute__((target("avx512f"))) void distance_factors_avx512(const float* rr, int n, float k, float kk,
                                                                float c1im_num, float* a_re, float* a_im, float* d_re,
                                                                float* d_im, float* g_re, float* g_im) {
  int i = 0;
  for (; i + 48 <= n; i += 48)
    distance_factors_avx512<3>(rr + i, k, kk, c1im_num, a_re + i, a_im + i, d_re + i, d_im + i, g_re + i, g_im + i);
  for (; i < n; i += 16)
    distance_factors_avx512<1>(rr + i, k, kk, c1im_num, a_re + i, a_im + i, d_re + i, d_im + i, g_re + i, g_im + i);
}
// GE, T2 and H for the 16 U lanes from the first, as the loop of the chunk body below.
template <int U>
__attribute__((target("avx512f"))) void field_lanes_avx512(const float* ox, const float* oy, const float* oz,
                                                           const float* s2, const float* a_re, const float* a_im,
                                                           const float* d_re, const float* d_im, const float* g_re,
                                                           const float* g_im, const float* m, float sx, float sy,
                                                           float sz, float cbr, float cbi, float* hxr, float* hxi,
                                                           float* hyr, float* hyi, float* hzr, float* hzi) {
  const __m512 vsx = _mm512_set1_ps(sx), vsy = _mm512_set1_ps(sy), vsz = _mm512_set1_ps(sz), zero = _mm512_setzero_ps();
  const __m512 cb_re = _mm512_set1_ps(cbr), cb_im = _mm512_set1_ps(cbi);
#define L(p, u) _mm512_loadu_ps((p) + 16 * (u))
#define MUL _mm512_mul_ps
#define ADD _mm512_add_ps
#define SUB _mm512_sub_ps
#define DIV _mm512_div_ps
#define EACH _Pragma("GCC unroll 4") for (int u = 0; u < U; ++u)
  __m512 r1[U], r2[U], r3[U], s[U], u11[U], u12[U], u13[U], u22[U], u23[U], u33[U];
  EACH {
    r1[u] = SUB(L(ox, u), vsx);
    r2[u] = SUB(L(oy, u), vsy);
    r3[u] = SUB(L(oz, u), vsz);
    s[u] = L(s2, u);
  }
  EACH {
    u11[u] = DIV(MUL(r1[u], r1[u]), s[u]);
    u12[u] = DIV(MUL(r1[u], r2[u]), s[u]);
    u13[u] = DIV(MUL(r1[u], r3[u]), s[u]);
  }
  EACH {
    u22[u] = DIV(MUL(r2[u], r2[u]), s[u]);
    u23[u] = DIV(MUL(r2[u], r3[u]), s[u]);
    u33[u] = DIV(MUL(r3[u], r3[u]), s[u]);
  }
  __m512 are[U], aim[U], dre[U], dim[U], gre[U], gim[U];
  EACH {
    are[u] = L(a_re, u);
    aim[u] = L(a_im, u);
    dre[u] = L(d_re, u);
    dim[u] = L(d_im, u);
    gre[u] = L(g_re, u);
    gim[u] = L(g_im, u);
  }
  __m512 g11r[U], g11i[U], g22r[U], g22i[U], g33r[U], g33i[U], g12r[U], g12i[U], g13r[U], g13i[U], g23r[U], g23i[U];
#define GE_DIAG(uu, gr, gi)                                                                  \
  EACH {                                                                                     \
    const __m512 tr = ADD(MUL(uu[u], are[u]), dre[u]), ti = ADD(MUL(uu[u], aim[u]), dim[u]); \
    gr[u] = SUB(MUL(tr, gre[u]), MUL(ti, gim[u]));                                           \
    gi[u] = ADD(MUL(tr, gim[u]), MUL(ti, gre[u]));                                           \
  }
#define GE_OFF(uu, gr, gi)                                         \
  EACH {                                                           \
    const __m512 tr = MUL(uu[u], are[u]), ti = MUL(uu[u], aim[u]); \
    gr[u] = SUB(MUL(tr, gre[u]), MUL(ti, gim[u]));                 \
    gi[u] = ADD(MUL(tr, gim[u]), MUL(ti, gre[u]));                 \
  }
  GE_DIAG(u11, g11r, g11i)
  GE_DIAG(u22, g22r, g22i) GE_DIAG(u33, g33r, g33i) GE_OFF(u12, g12r, g12i) GE_OFF(u13, g13r, g13i)
      GE_OFF(u23, g23r, g23i) const __m512 m1r = _mm512_set1_ps(m[0]),
                                           m1i = _mm512_set1_ps(m[1]), m2r = _mm512_set1_ps(m[2]),
                                           m2i = _mm512_set1_ps(m[3]);
  const __m512 m3r = _mm512_set1_ps(m[4]), m3i = _mm512_set1_ps(m[5]);
#define ROW(ga_r, ga_i, gb_r, gb_i, gc_r, gc_i, hr, hi)                                \
  EACH {                                                                               \
    __m512 tr = ADD(zero, SUB(MUL(ga_r[u], m1r), MUL(ga_i[u], m1i)));                  \
    __m512 ti = ADD(zero, ADD(MUL(ga_r[u], m1i), MUL(ga_i[u], m1r)));                  \
    tr = ADD(tr, SUB(MUL(gb_r[u], m2r), MUL(gb_i[u], m2i)));                           \
    ti = ADD(ti, ADD(MUL(gb_r[u], m2i), MUL(gb_i[u], m2r)));                           \
    tr = ADD(tr, SUB(MUL(gc_r[u], m3r), MUL(gc_i[u], m3i)));                           \
    ti = ADD(ti, ADD(MUL(gc_r[u], m3i), MUL(gc_i[u], m3r)));                           \
    _mm512_storeu_ps(hr + 16 * u, ADD(L(hr, u), SUB(MUL(cb_re, tr), MUL(cb_im, ti)))); \
    _mm512_storeu_ps(hi + 16 * u, ADD(L(hi, u), ADD(MUL(cb_re, ti), MUL(cb_im, tr)))); \
  }
  ROW(g11r, g11i, g12r, g12i, g13r, g13i, hxr, hxi)
  ROW(g12r, g12i, g22r, g22i, g23r, g23i, hyr, hyi)
  ROW(g13r, g13i, g23r, g23i, g33r, g33i, hzr, hzi)
#undef ROW
#undef GE_DIAG
#undef GE_OFF
#undef EACH
#undef L
#undef MUL
#undef ADD
#undef SUB
#undef DIV
}

// GE, T2 and H (the third loop of the chunk body below) for n lanes (a multiple of 16) in
// AVX-512, three vectors of 16 lanes at a time with their operations interleaved; each
// lane's operations and their order are those of the loop. m: the current point's
// magnetic current, re and im of its three components.
__attribute__((target("avx512f"))) void field_lanes_avx512(const float* ox, const float* oy, const float* oz,
                                                           const float* s2, const float* a_re, const float* a_im,
                                                           const float* d_re, const float* d_im, const float* g_re,
                                                           const float* g_im, const float* m, float sx, float sy,
                                                           float sz, float cb_re, float cb_im, float* hxr, float* hxi,
                                                           float* hyr, float* hyi, float* hzr, float* hzi, int n) {
#define PA_LANES(i)                                                                                                 \
  ox + i, oy + i, oz + i, s2 + i, a_re + i, a_im + i, d_re + i, d_im + i, g_re + i, g_im + i, m, sx, sy, sz, cb_re, \
      cb_im, hxr + i, hxi + i, hyr + i, hyi + i, hzr + i, hzi + i
  int i = 0;
  for (; i + 48 <= n; i += 48) field_lanes_avx512<3>(PA_LANES(i));
  for (; i < n; i += 16) field_lanes_avx512<1>(PA_LANES(i));
#undef PA_LANES
}
#pragma GCC diagnostic pop
#endif
inline void square_roots_baseline(const float* __restrict s, float* __restrict r, int n) {
#if defined(__SSE2__)
  for (int i = 0; i < n; i += 4) _mm_storeu_ps(r + i, _mm_sqrt_ps(_mm_loadu_ps(s + i)));
#else
  for (int i = 0; i < n; ++i) r[i] = std::sqrt(s[i]);
#endif
}

// H of all magnetic current points at the n observation points of one chunk, added to
// the h arrays (which the caller zeroes). Per lane this is NFPATR for a model of magnetic
// currents only: RRMAT and GREJC for each current point, T2 = GE M (CMTMUL), H <- H + CB T2,
// each operation in the order those routines give. GE is symmetric bit for bit (r(i) r(j)
// and r(j) r(i) round alike), so its six distinct entries are formed once.
//
// Compiled once per instruction set (below); none fuses multiply-adds or reorders a sum,
// so every version gives the same bits.
#define PA_CHUNK_PARAMETERS                                                                                    \
  const FieldSources &src, const float *__restrict ox, const float *__restrict oy, const float *__restrict oz, \
      float *__restrict hxr, float *__restrict hxi, float *__restrict hyr, float *__restrict hyi,              \
      float *__restrict hzr, float *__restrict hzi, int n
#define PA_CHUNK_ARGUMENTS src, ox, oy, oz, hxr, hxi, hyr, hyi, hzr, hzi, n

// The per-lane loop is split in two: the factors of the distance alone (C1 + C2,
// (1, 0) - C2, g: the square root's and the sine's long chains) for every lane first,
// stored, then the dyad, GE, T2 and H. Each half is short enough that the processor keeps
// several lanes' chains in flight; the operations and their order per lane are unchanged.
// The factors of the distance written out for a build (null: the loop below).
using DistanceFactors = void (*)(const float* rr, int n, float k, float kk, float c1im_num, float* a_re, float* a_im,
                                 float* d_re, float* d_im, float* g_re, float* g_im);

// GE, T2 and H written out for a build (null: the loop below).
using FieldLanes = void (*)(const float* ox, const float* oy, const float* oz, const float* s2, const float* a_re,
                            const float* a_im, const float* d_re, const float* d_im, const float* g_re,
                            const float* g_im, const float* m, float sx, float sy, float sz, float cb_re, float cb_im,
                            float* hxr, float* hxi, float* hyr, float* hyi, float* hzr, float* hzi, int n);

template <void (*Roots)(const float* __restrict, float* __restrict, int), DistanceFactors Factors = nullptr,
          FieldLanes Fields = nullptr>
[[gnu::always_inline]] inline void magnetic_chunk_body(PA_CHUNK_PARAMETERS) {
  alignas(64) float s2[kChunk];
  alignas(64) float rr[kChunk];
  alignas(64) float a_re[kChunk], a_im[kChunk], d_re[kChunk], d_im[kChunk], g_re[kChunk], g_im[kChunk];
  const float k = src.k;
  const float kk = k * k;
  const float c1im_num = (2.0f * k) / (k * k);
  const float cb_re = 0.0f;
  const float cb_im = -(numeric::kLightSpeed * k * numeric::kEpsilon0);

  for (int p = 0; p < src.count; ++p) {
    const std::size_t q = static_cast<std::size_t>(p);
    const float sx = src.px[q], sy = src.py[q], sz = src.pz[q];
    const float m1r = src.mxr[q], m1i = src.mxi[q];
    const float m2r = src.myr[q], m2i = src.myi[q];
    const float m3r = src.mzr[q], m3i = src.mzi[q];

    // RRMAT's squared distance.
    for (int i = 0; i < n; ++i) {
      const float r1 = ox[i] - sx, r2 = oy[i] - sy, r3 = oz[i] - sz;
      float s = 0.0f;
      s = s + r1 * r1;
      s = s + r2 * r2;
      s = s + r3 * r3;
      s2[i] = s;
    }
    Roots(s2, rr, n);

    if constexpr (Factors != nullptr) Factors(rr, n, k, kk, c1im_num, a_re, a_im, d_re, d_im, g_re, g_im);
    for (int i = 0; i < n && Factors == nullptr; ++i) {
      const float r = rr[i];
      // GREJC's C1, C2 and g.
      const float c1re = ((1.0f / r) * 2.0f) / kk / r - 1.0f;
      const float c1im = c1im_num / r;
      const float rk = r * k;
      const float c2re = (1.0f / rk) / rk;
      const float c2im = 1.0f / rk;
      const numeric::SinCos kr = numeric::sin_cos(k * r);
      const float gre = kr.c / numeric::kFourPi / r;
      const float gim = -kr.s / numeric::kFourPi / r;
      a_re[i] = c1re + c2re, a_im[i] = c1im + c2im;  // C1 + C2
      d_re[i] = 1.0f - c2re, d_im[i] = 0.0f - c2im;  // (1, 0) - C2
      g_re[i] = gre, g_im[i] = gim;
    }

    if constexpr (Fields != nullptr) {
      const float m[6] = {m1r, m1i, m2r, m2i, m3r, m3i};
      Fields(ox, oy, oz, s2, a_re, a_im, d_re, d_im, g_re, g_im, m, sx, sy, sz, cb_re, cb_im, hxr, hxi, hyr, hyi, hzr,
             hzi, n);
    }
    for (int i = 0; i < n && Fields == nullptr; ++i) {
      const float r1 = ox[i] - sx, r2 = oy[i] - sy, r3 = oz[i] - sz;
      const float s = s2[i];
      // RRMAT's dyad.
      const float u11 = r1 * r1 / s, u12 = r1 * r2 / s, u13 = r1 * r3 / s;
      const float u22 = r2 * r2 / s, u23 = r2 * r3 / s, u33 = r3 * r3 / s;
      const float are = a_re[i], aim = a_im[i], dre = d_re[i], dim = d_im[i], gre = g_re[i], gim = g_im[i];

      // GE(i, j) = (U(i, j) (C1 + C2) [+ (1, 0) - C2 on the diagonal]) g
      float tr, ti;
      tr = u11 * are + dre;
      ti = u11 * aim + dim;
      const float g11r = tr * gre - ti * gim, g11i = tr * gim + ti * gre;
      tr = u22 * are + dre;
      ti = u22 * aim + dim;
      const float g22r = tr * gre - ti * gim, g22i = tr * gim + ti * gre;
      tr = u33 * are + dre;
      ti = u33 * aim + dim;
      const float g33r = tr * gre - ti * gim, g33i = tr * gim + ti * gre;
      tr = u12 * are;
      ti = u12 * aim;
      const float g12r = tr * gre - ti * gim, g12i = tr * gim + ti * gre;
      tr = u13 * are;
      ti = u13 * aim;
      const float g13r = tr * gre - ti * gim, g13i = tr * gim + ti * gre;
      tr = u23 * are;
      ti = u23 * aim;
      const float g23r = tr * gre - ti * gim, g23i = tr * gim + ti * gre;

      // T2 = GE M, each row accumulated from (0, 0) over the three columns.
      float t1r = 0.0f, t1i = 0.0f;
      t1r = t1r + (g11r * m1r - g11i * m1i);
      t1i = t1i + (g11r * m1i + g11i * m1r);
      t1r = t1r + (g12r * m2r - g12i * m2i);
      t1i = t1i + (g12r * m2i + g12i * m2r);
      t1r = t1r + (g13r * m3r - g13i * m3i);
      t1i = t1i + (g13r * m3i + g13i * m3r);
      float t2r = 0.0f, t2i = 0.0f;
      t2r = t2r + (g12r * m1r - g12i * m1i);
      t2i = t2i + (g12r * m1i + g12i * m1r);
      t2r = t2r + (g22r * m2r - g22i * m2i);
      t2i = t2i + (g22r * m2i + g22i * m2r);
      t2r = t2r + (g23r * m3r - g23i * m3i);
      t2i = t2i + (g23r * m3i + g23i * m3r);
      float t3r = 0.0f, t3i = 0.0f;
      t3r = t3r + (g13r * m1r - g13i * m1i);
      t3i = t3i + (g13r * m1i + g13i * m1r);
      t3r = t3r + (g23r * m2r - g23i * m2i);
      t3i = t3i + (g23r * m2i + g23i * m2r);
      t3r = t3r + (g33r * m3r - g33i * m3i);
      t3i = t3i + (g33r * m3i + g33i * m3r);

      // H <- H + CB T2
      hxr[i] = hxr[i] + (cb_re * t1r - cb_im * t1i);
      hxi[i] = hxi[i] + (cb_re * t1i + cb_im * t1r);
      hyr[i] = hyr[i] + (cb_re * t2r - cb_im * t2i);
      hyi[i] = hyi[i] + (cb_re * t2i + cb_im * t2r);
      hzr[i] = hzr[i] + (cb_re * t3r - cb_im * t3i);
      hzi[i] = hzi[i] + (cb_re * t3i + cb_im * t3r);
    }
  }
}

#if defined(__x86_64__) && defined(__GNUC__)
__attribute__((target("avx512f"))) void magnetic_chunk_avx512(PA_CHUNK_PARAMETERS) {
  magnetic_chunk_body<square_roots_avx512, distance_factors_avx512, field_lanes_avx512>(PA_CHUNK_ARGUMENTS);
}
__attribute__((target("avx2"))) void magnetic_chunk_avx2(PA_CHUNK_PARAMETERS) {
  magnetic_chunk_body<square_roots_avx2>(PA_CHUNK_ARGUMENTS);
}
#endif
void magnetic_chunk_baseline(PA_CHUNK_PARAMETERS) { magnetic_chunk_body<square_roots_baseline>(PA_CHUNK_ARGUMENTS); }

void magnetic_chunk(VectorUnits units, PA_CHUNK_PARAMETERS) {
  switch (units) {
#if defined(__x86_64__) && defined(__GNUC__)
    case VectorUnits::avx512: magnetic_chunk_avx512(PA_CHUNK_ARGUMENTS); return;
    case VectorUnits::avx2: magnetic_chunk_avx2(PA_CHUNK_ARGUMENTS); return;
#endif
    default: magnetic_chunk_baseline(PA_CHUNK_ARGUMENTS); return;
  }
}
#undef PA_CHUNK_PARAMETERS
#undef PA_CHUNK_ARGUMENTS

}  // namespace


FieldSources prepare_field_sources(const files::CurrentModel& model, const numeric::Vec3& offset) {
  FieldSources src;
  src.model = &model;
  src.offset = offset;
  src.count = model.count;
  src.mode = model.mode;
  src.k = model.k;
  const std::size_t n = static_cast<std::size_t>(model.count);
  for (auto* v : {&src.px, &src.py, &src.pz, &src.mxr, &src.mxi, &src.myr, &src.myi, &src.mzr, &src.mzi}) v->resize(n);
  for (std::size_t p = 0; p < n; ++p) {
    src.px[p] = model.position[p][0] + offset[0];
    src.py[p] = model.position[p][1] + offset[1];
    src.pz[p] = model.position[p][2] + offset[2];
    src.mxr[p] = model.magnetic[p][0].re;
    src.mxi[p] = model.magnetic[p][0].im;
    src.myr[p] = model.magnetic[p][1].re;
    src.myi[p] = model.magnetic[p][1].im;
    src.mzr[p] = model.magnetic[p][2].re;
    src.mzi[p] = model.magnetic[p][2].im;
  }
  return src;
}

void ObservationBatch::add(float px, float py, float pz) {
  if (x.size() <= n_) {
    const std::size_t capacity = (n_ / kLaneGranule + 1) * kLaneGranule;
    for (auto* v : {&x, &y, &z, &hxr, &hxi, &hyr, &hyi, &hzr, &hzi}) v->resize(capacity);
  }
  x[n_] = px;
  y[n_] = py;
  z[n_] = pz;
  ++n_;
}

void magnetic_field_batch(const FieldSources& sources, ObservationBatch& batch) {
  const std::size_t n = batch.size();
  if (n == 0) return;
  // Padding lanes up to a whole vector repeat the first point: their sums are finite and
  // never read.
  const std::size_t padded = (n + kLaneGranule - 1) / kLaneGranule * kLaneGranule;
  for (std::size_t i = n; i < padded; ++i) {
    batch.x[i] = batch.x[0];
    batch.y[i] = batch.y[0];
    batch.z[i] = batch.z[0];
  }
  for (auto* v : {&batch.hxr, &batch.hxi, &batch.hyr, &batch.hyi, &batch.hzr, &batch.hzi})
    std::fill(v->begin(), v->begin() + static_cast<std::ptrdiff_t>(padded), 0.0f);

  if (sources.mode < 2) {
    // Electric currents contribute (a model read from a file may hold them): the plain
    // summation, point by point.
    for (std::size_t i = 0; i < n; ++i) {
      numeric::CVec3 e{};
      numeric::CVec3 h{};
      NFPATR(*sources.model, sources.offset, numeric::BLOCKN, 0.0f, {batch.x[i], batch.y[i], batch.z[i]}, e, h);
      batch.hxr[i] = h[0].re;
      batch.hxi[i] = h[0].im;
      batch.hyr[i] = h[1].re;
      batch.hyi[i] = h[1].im;
      batch.hzr[i] = h[2].re;
      batch.hzi[i] = h[2].im;
    }
    return;
  }

  const VectorUnits units = sources.units == VectorUnits::best || !vector_units_available(sources.units)
                                ? best_vector_units()
                                : sources.units;
  for (std::size_t begin = 0; begin < padded; begin += kChunk) {
    const int len = static_cast<int>(std::min<std::size_t>(kChunk, padded - begin));
    magnetic_chunk(units, sources, batch.x.data() + begin, batch.y.data() + begin, batch.z.data() + begin,
                   batch.hxr.data() + begin, batch.hxi.data() + begin, batch.hyr.data() + begin,
                   batch.hyi.data() + begin, batch.hzr.data() + begin, batch.hzi.data() + begin, len);
  }
}

void magnetic_field_at(const files::CurrentModel& model, const numeric::Vec3& offset,
                       std::span<const numeric::Vec3> points, std::span<numeric::CVec3> h, VectorUnits units) {
  FieldSources sources = prepare_field_sources(model, offset);
  sources.units = units;
  ObservationBatch batch;
  for (const numeric::Vec3& p : points) batch.add(p[0], p[1], p[2]);
  magnetic_field_batch(sources, batch);
  for (std::size_t i = 0; i < points.size(); ++i) h[i] = batch.field(i);
}

}  // namespace coupling
