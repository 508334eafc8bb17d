// The complex solver of the admittance matrix: the fast, column-oriented routines must
// give bit for bit what the algorithm gives when written out literally, row by row, and
// they must behave as the solver of the programs does on the special matrices
// (exchanges, ties, singular rows and pivots, leading zeros of the excitation).
#include "numeric/lu_solver.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

using numeric::Complex;
using numeric::ComplexMatrix;
using numeric::LUBKSC;
using numeric::LUDCMC;
using numeric::LUDCMC_plain;
using numeric::MPROVC;
using numeric::SolverOptions;
using numeric::VectorUnits;
using numeric::modulus;

// ---------------------------------------------------------------- literal reference
// The three routines written out exactly as the algorithm text reads, 1-based, running
// along the rows. They are slow (strided) and serve only as the yardstick.

struct ReferenceFactors {
  std::vector<int> pivrec;  // pivrec[j-1] = PIVREC(J)
  float pivsgn = 0.0f;
  int singular_rows = 0;    // rows reported as all zero
};

ReferenceFactors reference_ludcmc(ComplexMatrix& a, int n) {
  ReferenceFactors f;
  f.pivrec.assign(static_cast<std::size_t>(n), 0);
  std::vector<float> vv(static_cast<std::size_t>(n) + 1);
  f.pivsgn = 1.0f;
  for (int i = 1; i <= n; ++i) {
    float big = 0.0f;
    for (int j = 1; j <= n; ++j) {
      const float temp = modulus(a(i, j));
      if (temp > big) big = temp;
    }
    if (big == 0.0f) ++f.singular_rows;
    vv[static_cast<std::size_t>(i)] = 1.0f / big;
  }
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= j - 1; ++i) {
      Complex sum = a(i, j);
      for (int k = 1; k <= i - 1; ++k) sum = sum - a(i, k) * a(k, j);
      a(i, j) = sum;
    }
    float big = 0.0f;
    int imax = j;
    for (int i = j; i <= n; ++i) {
      Complex sum = a(i, j);
      for (int k = 1; k <= j - 1; ++k) sum = sum - a(i, k) * a(k, j);
      a(i, j) = sum;
      const float dum = vv[static_cast<std::size_t>(i)] * modulus(sum);
      if (dum >= big) {
        big = dum;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 1; k <= n; ++k) {
        const Complex dum = a(imax, k);
        a(imax, k) = a(j, k);
        a(j, k) = dum;
      }
      f.pivsgn = -f.pivsgn;
      vv[static_cast<std::size_t>(imax)] = vv[static_cast<std::size_t>(j)];
    }
    f.pivrec[static_cast<std::size_t>(j - 1)] = imax;
    if (a(j, j).re == 0.0f && a(j, j).im == 0.0f) a(j, j) = Complex{1.0e-20f, 0.0f};
    if (j != n) {
      const Complex dum = Complex{1.0f, 0.0f} / a(j, j);
      for (int i = j + 1; i <= n; ++i) a(i, j) = a(i, j) * dum;
    }
  }
  return f;
}

// With `skip_leading_zeros` false, every row takes all its products (the plain forward
// substitution), for the check that the zero skip changes nothing.
void reference_lubksc(const ComplexMatrix& a, int n, const std::vector<int>& pivrec, std::vector<Complex>& b,
                      bool skip_leading_zeros = true) {
  auto B = [&b](int i) -> Complex& { return b[static_cast<std::size_t>(i - 1)]; };
  int ii = 0;
  for (int i = 1; i <= n; ++i) {
    const int ip = pivrec[static_cast<std::size_t>(i - 1)];
    Complex sum = B(ip);
    B(ip) = B(i);
    if (!skip_leading_zeros) {
      for (int k = 1; k <= i - 1; ++k) sum = sum - a(i, k) * B(k);
    } else if (ii != 0) {
      for (int k = ii; k <= i - 1; ++k) sum = sum - a(i, k) * B(k);
    } else if (sum.re != 0.0f || sum.im != 0.0f) {
      ii = i;
    }
    B(i) = sum;
  }
  for (int i = n; i >= 1; --i) {
    Complex sum = B(i);
    for (int k = i + 1; k <= n; ++k) sum = sum - a(i, k) * B(k);
    B(i) = sum / a(i, i);
  }
}

void reference_mprovc(const ComplexMatrix& a0, const ComplexMatrix& alu, int n, const std::vector<int>& pivrec,
                      const std::vector<Complex>& b, std::vector<Complex>& x) {
  std::vector<Complex> r(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    double sdp_re = -static_cast<double>(b[static_cast<std::size_t>(i - 1)].re);
    double sdp_im = -static_cast<double>(b[static_cast<std::size_t>(i - 1)].im);
    for (int j = 1; j <= n; ++j) {
      const double ar = a0(i, j).re, ai = a0(i, j).im;
      const double xr = x[static_cast<std::size_t>(j - 1)].re, xi = x[static_cast<std::size_t>(j - 1)].im;
      sdp_re = sdp_re + (ar * xr - ai * xi);
      sdp_im = sdp_im + (ar * xi + ai * xr);
    }
    r[static_cast<std::size_t>(i - 1)] = {static_cast<float>(sdp_re), static_cast<float>(sdp_im)};
  }
  reference_lubksc(alu, n, pivrec, r);
  for (int i = 1; i <= n; ++i) x[static_cast<std::size_t>(i - 1)] = x[static_cast<std::size_t>(i - 1)] - r[static_cast<std::size_t>(i - 1)];
}

// ---------------------------------------------------------------- helpers

std::uint64_t bits(Complex c) {
  return std::uint64_t{std::bit_cast<std::uint32_t>(c.re)} << 32 | std::bit_cast<std::uint32_t>(c.im);
}

// Index of the first entry of the leading n x n blocks that differs in any bit, or -1.
long first_difference(const ComplexMatrix& x, const ComplexMatrix& y, int n) {
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      if (bits(x(i, j)) != bits(y(i, j))) return static_cast<long>(j - 1) * n + (i - 1);
  return -1;
}

long first_difference(const std::vector<Complex>& x, const std::vector<Complex>& y) {
  for (std::size_t i = 0; i < x.size(); ++i)
    if (bits(x[i]) != bits(y[i])) return static_cast<long>(i);
  return -1;
}

ComplexMatrix matrix_of(int n, const std::vector<Complex>& rows_first) {
  ComplexMatrix a;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) a(i, j) = rows_first[static_cast<std::size_t>((i - 1) * n + (j - 1))];
  return a;
}

struct Factorised {
  ComplexMatrix lu;
  std::vector<int> pivrec;
  float pivsgn = 0.0f;
  int singular_rows = 0;
};

Factorised factorise(const ComplexMatrix& a, int n) {
  Factorised f{a, std::vector<int>(static_cast<std::size_t>(n), -7), 0.0f, 0};
  LUDCMC(f.lu, n, f.pivrec, f.pivsgn, [&f] { ++f.singular_rows; });
  return f;
}

std::vector<Complex> solve(const Factorised& f, int n, std::vector<Complex> b) {
  LUBKSC(f.lu, n, f.pivrec, b);
  return b;
}

// ---------------------------------------------------------------- agreement with the literal algorithm

enum class Fill {
  uniform,        // random real and imaginary parts in [-1, 1]
  small_integers, // parts from -2..2: many equal figures of merit, exact cancellations, zero pivots
  graded,         // rows and columns of very different size, so the row scales decide the pivots
  zero_rows,      // uniform with two rows of zeros: singular pauses and infinite scales
};

struct AgreementCase {
  int n;
  Fill fill;
};

std::string case_name(const ::testing::TestParamInfo<AgreementCase>& info) {
  static const char* names[] = {"uniform", "small_integers", "graded", "zero_rows"};
  return names[static_cast<int>(info.param.fill)] + std::string("_") + std::to_string(info.param.n);
}

ComplexMatrix random_matrix(int n, Fill fill, std::mt19937& gen, int ldim = capacity::kLdim) {
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::uniform_int_distribution<int> small(-2, 2);
  std::uniform_int_distribution<int> exponent(-20, 20);
  std::vector<float> row_size(static_cast<std::size_t>(n) + 1), col_size(static_cast<std::size_t>(n) + 1);
  for (int i = 1; i <= n; ++i) {
    row_size[static_cast<std::size_t>(i)] = std::ldexp(1.0f, exponent(gen));
    col_size[static_cast<std::size_t>(i)] = std::ldexp(1.0f, exponent(gen));
  }
  ComplexMatrix a(ldim);
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i <= n; ++i) {
      switch (fill) {
        case Fill::small_integers:
          a(i, j) = {static_cast<float>(small(gen)), static_cast<float>(small(gen))};
          break;
        case Fill::graded: {
          const float s = row_size[static_cast<std::size_t>(i)] * col_size[static_cast<std::size_t>(j)];
          a(i, j) = {unit(gen) * s, unit(gen) * s};
          break;
        }
        default:
          a(i, j) = {unit(gen), unit(gen)};
      }
    }
  }
  if (fill == Fill::zero_rows) {
    for (int j = 1; j <= n; ++j) {
      a(n / 2 + 1, j) = {0.0f, 0.0f};
      a(n, j) = {0.0f, -0.0f};
    }
  }
  return a;
}

class AgreesWithLiteralAlgorithm : public ::testing::TestWithParam<AgreementCase> {};

TEST_P(AgreesWithLiteralAlgorithm, FactorsSolutionsAndImprovementsBitForBit) {
  const auto [n, fill] = GetParam();
  std::mt19937 gen(static_cast<unsigned>(1000 * n + static_cast<int>(fill)));
  const ComplexMatrix a0 = random_matrix(n, fill, gen);

  ComplexMatrix ref_lu = a0;
  const ReferenceFactors ref = reference_ludcmc(ref_lu, n);
  const Factorised f = factorise(a0, n);

  EXPECT_EQ(first_difference(f.lu, ref_lu, n), -1) << "first differing entry (column-major index)";
  EXPECT_EQ(f.pivrec, ref.pivrec);
  EXPECT_EQ(std::bit_cast<std::uint32_t>(f.pivsgn), std::bit_cast<std::uint32_t>(ref.pivsgn));
  EXPECT_EQ(f.singular_rows, ref.singular_rows);
  if (fill == Fill::zero_rows) {
    EXPECT_EQ(f.singular_rows, n == 1 ? 1 : 2);
  }

  // Right-hand sides: a full one, and one whose leading entries are zero so that the
  // forward pass skips rows.
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<std::vector<Complex>> rhs(2, std::vector<Complex>(static_cast<std::size_t>(n)));
  for (int i = 0; i < n; ++i) {
    rhs[0][static_cast<std::size_t>(i)] = {unit(gen), unit(gen)};
    rhs[1][static_cast<std::size_t>(i)] = i < (2 * n) / 3 ? Complex{} : Complex{unit(gen), unit(gen)};
  }
  for (const std::vector<Complex>& b : rhs) {
    std::vector<Complex> x = b;
    std::vector<Complex> ref_x = b;
    LUBKSC(f.lu, n, f.pivrec, x);
    reference_lubksc(ref_lu, n, ref.pivrec, ref_x);
    EXPECT_EQ(first_difference(x, ref_x), -1) << "after the substitution";
    for (int step = 1; step <= 2; ++step) {
      MPROVC(a0, f.lu, n, f.pivrec, b, x);
      reference_mprovc(a0, ref_lu, n, ref.pivrec, b, ref_x);
      EXPECT_EQ(first_difference(x, ref_x), -1) << "after improvement step " << step;
    }
  }
}

// Sizes around the vector widths, the narrowest block of columns (16) and the tiles of
// the block products (32 rows, 4 columns).
INSTANTIATE_TEST_SUITE_P(
    Sizes, AgreesWithLiteralAlgorithm,
    ::testing::Values(AgreementCase{1, Fill::uniform}, AgreementCase{2, Fill::uniform}, AgreementCase{3, Fill::uniform},
                      AgreementCase{5, Fill::uniform}, AgreementCase{31, Fill::uniform},
                      AgreementCase{33, Fill::uniform}, AgreementCase{100, Fill::uniform},
                      AgreementCase{129, Fill::uniform}, AgreementCase{301, Fill::uniform}, AgreementCase{520, Fill::uniform},
                      AgreementCase{7, Fill::small_integers}, AgreementCase{67, Fill::small_integers},
                      AgreementCase{150, Fill::small_integers}, AgreementCase{40, Fill::graded},
                      AgreementCase{200, Fill::graded}, AgreementCase{1, Fill::zero_rows},
                      AgreementCase{9, Fill::zero_rows}, AgreementCase{70, Fill::zero_rows}),
    case_name);

// ---------------------------------------------------------------- every way of sharing out the work

// The thread counts and vector builds that must all give the same bits, and the
// factorisation cut into pieces for progress reports.
struct Sharing {
  int threads;
  VectorUnits units;
  bool reported = false;
};

std::vector<Sharing> sharings() {
  std::vector<Sharing> s;
  for (VectorUnits u : {VectorUnits::avx512, VectorUnits::avx2, VectorUnits::baseline})
    if (numeric::vector_units_available(u))
      for (int t : {1, 2, 3, 7}) s.push_back({t, u});
  for (int t : {1, 2}) s.push_back({t, VectorUnits::best, true});
  return s;
}

std::string describe(const Sharing& s) {
  static const char* names[] = {"best", "avx512", "avx2", "baseline"};
  return std::to_string(s.threads) + " thread(s), " + names[static_cast<int>(s.units)] +
         (s.reported ? ", with progress reports" : "");
}

struct LargeCase {
  int n;
  int ldim;
  Fill fill;
};

class BlockedFactorsAgreeWithLiteralAlgorithm : public ::testing::TestWithParam<LargeCase> {};

// The blocked factorisation halves the columns down to blocks of 16 and tiles the block
// products; the orders below fall on and off every one of those boundaries, and two
// exceed the programs' 1024 with a row capacity of their own.
TEST_P(BlockedFactorsAgreeWithLiteralAlgorithm, ForEveryThreadCountAndVectorBuild) {
  const auto [n, ldim, fill] = GetParam();
  std::mt19937 gen(static_cast<unsigned>(77 * n + static_cast<int>(fill)));
  const ComplexMatrix a0 = random_matrix(n, fill, gen, ldim);
  ComplexMatrix ref_lu = a0;
  const ReferenceFactors ref = reference_ludcmc(ref_lu, n);

  {
    ComplexMatrix lu = a0;
    std::vector<int> pivrec(static_cast<std::size_t>(n));
    float pivsgn = 0.0f;
    LUDCMC_plain(lu, n, pivrec, pivsgn, [] {});
    EXPECT_EQ(first_difference(lu, ref_lu, n), -1) << "plain loop";
    EXPECT_EQ(pivrec, ref.pivrec) << "plain loop";
  }
  for (const Sharing& s : sharings()) {
    ComplexMatrix lu = a0;
    std::vector<int> pivrec(static_cast<std::size_t>(n));
    float pivsgn = 0.0f;
    int singular_rows = 0;
    std::vector<double> shares;
    SolverOptions options{.threads = s.threads, .units = s.units};
    if (s.reported) options.progress = [&shares](double share) { shares.push_back(share); };
    LUDCMC(lu, n, pivrec, pivsgn, [&singular_rows] { ++singular_rows; }, options);
    if (s.reported) {
      EXPECT_TRUE(std::is_sorted(shares.begin(), shares.end())) << describe(s);
      ASSERT_FALSE(shares.empty());
      EXPECT_EQ(shares.back(), 1.0) << describe(s);
    }
    EXPECT_EQ(first_difference(lu, ref_lu, n), -1) << describe(s) << ": first differing entry (column-major index)";
    EXPECT_EQ(pivrec, ref.pivrec) << describe(s);
    EXPECT_EQ(std::bit_cast<std::uint32_t>(pivsgn), std::bit_cast<std::uint32_t>(ref.pivsgn)) << describe(s);
    EXPECT_EQ(singular_rows, ref.singular_rows) << describe(s);
  }
}

std::string large_case_name(const ::testing::TestParamInfo<LargeCase>& info) {
  static const char* names[] = {"uniform", "small_integers", "graded", "zero_rows"};
  return names[static_cast<int>(info.param.fill)] + std::string("_") + std::to_string(info.param.n) + "_of_" +
         std::to_string(info.param.ldim);
}

INSTANTIATE_TEST_SUITE_P(
    Orders, BlockedFactorsAgreeWithLiteralAlgorithm,
    ::testing::Values(LargeCase{16, 1024, Fill::uniform}, LargeCase{17, 1024, Fill::uniform},
                      LargeCase{48, 1024, Fill::uniform}, LargeCase{65, 1024, Fill::small_integers},
                      LargeCase{97, 1024, Fill::zero_rows}, LargeCase{200, 1024, Fill::graded},
                      LargeCase{256, 1024, Fill::uniform}, LargeCase{333, 1024, Fill::small_integers},
                      LargeCase{517, 1024, Fill::zero_rows}, LargeCase{600, 1024, Fill::graded},
                      LargeCase{1024, 1024, Fill::uniform}, LargeCase{1031, 1031, Fill::uniform},
                      LargeCase{1100, 1200, Fill::small_integers}),
    large_case_name);

// Many scan directions at once: every direction's solution and improvements are those
// of the single-direction routines, bit for bit, for every sharing of the work. The
// directions include some whose leading exchanged entries are zero (the forward pass
// starts at a different row in each), one that is all zero, and a count that is not a
// whole number of vector groups.
TEST(ManyDirections, EachDirectionGetsTheSingleDirectionBits) {
  for (const auto& [n, fill] : {std::pair{1, Fill::uniform}, std::pair{37, Fill::small_integers},
                                std::pair{150, Fill::uniform}, std::pair{203, Fill::zero_rows}}) {
    std::mt19937 gen(static_cast<unsigned>(n));
    const ComplexMatrix a0 = random_matrix(n, fill, gen);
    const Factorised f = factorise(a0, n);
    std::vector<std::size_t> origin(static_cast<std::size_t>(n));  // row that the exchanges bring to row r
    for (std::size_t r = 0; r < origin.size(); ++r) origin[r] = r;
    for (std::size_t r = 0; r < origin.size(); ++r) std::swap(origin[r], origin[static_cast<std::size_t>(f.pivrec[r] - 1)]);

    const int count = 37;
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    std::uniform_int_distribution<int> small(-2, 2);
    std::vector<Complex> b(static_cast<std::size_t>(n) * count);
    for (int d = 0; d < count; ++d) {
      Complex* v = b.data() + static_cast<std::size_t>(d) * n;
      for (int i = 0; i < n; ++i)
        v[i] = fill == Fill::small_integers ? Complex{static_cast<float>(small(gen)), static_cast<float>(small(gen))}
                                           : Complex{unit(gen), unit(gen)};
      const int zeros = d == 5 ? n : (d % 3 == 0 ? (d * n) / count : 0);
      for (int i = 0; i < zeros; ++i) v[origin[static_cast<std::size_t>(i)]] = {};
    }

    // The single-direction results, direction by direction.
    std::vector<Complex> solved = b, improved = b;
    for (int d = 0; d < count; ++d) {
      const std::span<Complex> x(solved.data() + static_cast<std::size_t>(d) * n, static_cast<std::size_t>(n));
      const std::span<const Complex> rhs(b.data() + static_cast<std::size_t>(d) * n, static_cast<std::size_t>(n));
      LUBKSC(f.lu, n, f.pivrec, x);
      const std::span<Complex> y(improved.data() + static_cast<std::size_t>(d) * n, static_cast<std::size_t>(n));
      std::copy(x.begin(), x.end(), y.begin());
      MPROVC(a0, f.lu, n, f.pivrec, rhs, y);
      MPROVC(a0, f.lu, n, f.pivrec, rhs, y);
    }

    for (const Sharing& s : sharings()) {
      const SolverOptions options{.threads = s.threads, .units = s.units};
      std::vector<Complex> x = b;
      LUBKSC(f.lu, n, f.pivrec, x, count, options);
      EXPECT_EQ(first_difference(x, solved), -1) << "order " << n << ", " << describe(s) << ", substitution";
      MPROVC(a0, f.lu, n, f.pivrec, b, x, count, options);
      MPROVC(a0, f.lu, n, f.pivrec, b, x, count, options);
      EXPECT_EQ(first_difference(x, improved), -1) << "order " << n << ", " << describe(s) << ", improvement";
    }
  }
}

// One direction on several threads: the forward passes in bands of 256 columns with the
// rows below shared out, the residual by rows; the bits of the single-direction routines,
// for right-hand sides whose leading exchanged entries are zero up to a row inside the
// first band, at a band's edge and beyond it, and for one all zero.
TEST(OneDirectionShared, GetsTheSingleDirectionBitsOnAnyThreads) {
  for (const int n : {300, 700}) {
    std::mt19937 gen(static_cast<unsigned>(n));
    const ComplexMatrix a0 = random_matrix(n, Fill::uniform, gen);
    const Factorised f = factorise(a0, n);
    std::vector<std::size_t> origin(static_cast<std::size_t>(n));
    for (std::size_t r = 0; r < origin.size(); ++r) origin[r] = r;
    for (std::size_t r = 0; r < origin.size(); ++r)
      std::swap(origin[r], origin[static_cast<std::size_t>(f.pivrec[r] - 1)]);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (const int zeros : {0, 5, 256, 290, n}) {
      std::vector<Complex> b(static_cast<std::size_t>(n));
      for (Complex& v : b) v = {unit(gen), unit(gen)};
      for (int i = 0; i < zeros; ++i) b[origin[static_cast<std::size_t>(i)]] = {};
      std::vector<Complex> solved = b;
      LUBKSC(f.lu, n, f.pivrec, solved);
      std::vector<Complex> improved = solved;
      MPROVC(a0, f.lu, n, f.pivrec, b, improved);
      for (const int threads : {2, 3, 7}) {
        std::vector<Complex> x = b;
        LUBKSC_shared(f.lu, n, f.pivrec, x, threads);
        EXPECT_EQ(first_difference(x, solved), -1)
            << "order " << n << ", " << zeros << " zeros, " << threads << " threads";
        MPROVC_shared(a0, f.lu, n, f.pivrec, b, x, threads);
        EXPECT_EQ(first_difference(x, improved), -1)
            << "order " << n << ", " << zeros << " zeros, " << threads << " threads";
      }
    }
  }
}

// ---------------------------------------------------------------- special matrices

TEST(Ludcmc, SingleElementIsLeftAsItIs) {
  ComplexMatrix a;
  a(1, 1) = {3.0f, -4.0f};
  const Factorised f = factorise(a, 1);
  EXPECT_EQ(f.lu(1, 1), (Complex{3.0f, -4.0f}));
  EXPECT_EQ(f.pivrec, std::vector<int>{1});
  EXPECT_EQ(f.pivsgn, 1.0f);
  EXPECT_EQ(f.singular_rows, 0);
  const std::vector<Complex> x = solve(f, 1, {{1.0f, 2.0f}});
  EXPECT_EQ(bits(x[0]), bits(Complex{1.0f, 2.0f} / Complex{3.0f, -4.0f}));
}

TEST(Ludcmc, SingleZeroElementPausesAndBecomesTinyPivot) {
  const Factorised f = factorise(ComplexMatrix{}, 1);
  EXPECT_EQ(f.singular_rows, 1);
  EXPECT_EQ(bits(f.lu(1, 1)), bits(Complex{1.0e-20f, 0.0f}));
  EXPECT_EQ(f.pivrec, std::vector<int>{1});
}

TEST(Ludcmc, EqualFiguresOfMeritGoToTheLaterRow) {
  // Column 1: rows 1 and 3 both have scaled modulus 1, row 2 has 0.5.
  const ComplexMatrix a = matrix_of(3, {{1, 0}, {0, 0}, {0, 0},  //
                                        {0.5f, 0}, {1, 0}, {0, 0},
                                        {0, 1}, {0, 0}, {1, 0}});
  const Factorised f = factorise(a, 3);
  EXPECT_EQ(f.pivrec[0], 3);
  EXPECT_EQ(f.pivsgn, -1.0f);
  // Row 3 moved to the top; row 1 took its place.
  EXPECT_EQ(f.lu(1, 1), (Complex{0, 1}));
  EXPECT_EQ(f.lu(1, 3), (Complex{1, 0}));
}

TEST(Ludcmc, PermutationMatrixIsOneExchange) {
  const ComplexMatrix a = matrix_of(2, {{0, 0}, {1, 0}, {1, 0}, {0, 0}});
  const Factorised f = factorise(a, 2);
  EXPECT_EQ(f.pivsgn, -1.0f);
  EXPECT_EQ(f.pivrec, (std::vector<int>{2, 2}));
  EXPECT_EQ(f.singular_rows, 0);
  const std::vector<Complex> x = solve(f, 2, {{5, 1}, {7, -2}});
  EXPECT_EQ(x, (std::vector<Complex>{{7, -2}, {5, 1}}));
}

TEST(Ludcmc, UpperTriangularMatrixNeedsNoExchangeAndIsItsOwnFactor) {
  const int n = 6;
  std::mt19937 gen(7);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  ComplexMatrix a;
  for (int j = 1; j <= n; ++j) {
    for (int i = 1; i < j; ++i) a(i, j) = {unit(gen), unit(gen)};
    a(j, j) = {2.0f + unit(gen), unit(gen)};
  }
  const Factorised f = factorise(a, n);
  EXPECT_EQ(f.pivsgn, 1.0f);
  EXPECT_EQ(f.pivrec, (std::vector<int>{1, 2, 3, 4, 5, 6}));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) EXPECT_EQ(f.lu(i, j), a(i, j)) << "(" << i << "," << j << ")";
}

TEST(Ludcmc, EqualRowsGiveTinyPivotWithoutPause) {
  const ComplexMatrix a = matrix_of(2, {{1, 1}, {2, 0}, {1, 1}, {2, 0}});
  const Factorised f = factorise(a, 2);
  EXPECT_EQ(f.singular_rows, 0);
  EXPECT_EQ(bits(f.lu(2, 2)), bits(Complex{1.0e-20f, 0.0f}));
  // The solve goes through and gives very large values instead of failing.
  const std::vector<Complex> x = solve(f, 2, {{1, 0}, {0, 0}});
  EXPECT_GT(modulus(x[1]), 1.0e18f);
}

// The smallest pivot against the largest entry: a matrix of two rows 1e-6 apart has a
// pivot of about 1e-6 (eliminating row 1 from row 2 leaves their difference), a well
// separated one pivots of its own size; equal rows leave the stand-in pivot 1e-20.
TEST(Ludcmc, SmallestPivotRatioShowsANearlySingularMatrix) {
  struct Case {
    std::vector<Complex> entries;  // rows first
    float low, high;
    int column;
  };
  const std::vector<Case> cases = {
      {{{1, 0}, {1, 0}, {1, 0}, {1.000001f, 0}}, 0.5e-6f, 2e-6f, 2},
      {{{2, 0}, {0.1f, 0}, {0.1f, 0}, {2, 0}}, 0.99f, 1.0f, 2},  // 2 - 0.1 * 0.1 / 2 over 2
      {{{1, 1}, {2, 0}, {1, 1}, {2, 0}}, 0.0f, 1e-19f, 2},
  };
  for (const Case& c : cases) {
    const ComplexMatrix a = matrix_of(2, c.entries);
    const Factorised f = factorise(a, 2);
    const numeric::PivotRatio p = numeric::smallest_pivot_ratio(f.lu, a, 2);
    EXPECT_GE(p.ratio, c.low);
    EXPECT_LE(p.ratio, c.high);
    EXPECT_EQ(p.column, c.column);
  }
}

TEST(Ludcmc, ZeroRowPausesOnceAndCompletes) {
  const ComplexMatrix a = matrix_of(3, {{1, 0}, {2, 0}, {0, 1},  //
                                        {0, 0}, {0, 0}, {0, -0.0f},
                                        {3, 1}, {1, 1}, {1, 0}});
  const Factorised f = factorise(a, 3);
  EXPECT_EQ(f.singular_rows, 1);
  for (int j = 0; j < 3; ++j) {
    EXPECT_GE(f.pivrec[static_cast<std::size_t>(j)], j + 1);
    EXPECT_LE(f.pivrec[static_cast<std::size_t>(j)], 3);
  }
}

// A progress report that throws stops the factorisation with its exception, at the next
// piece of work: the reports never reach the end. Shared by threads or not.
TEST(Ludcmc, ThrowingProgressReportStopsTheFactorisation) {
  struct Stop {};
  constexpr int n = 700;
  std::mt19937 gen(5);
  const ComplexMatrix a0 = random_matrix(n, Fill::uniform, gen);
  for (int threads : {1, 2}) {
    ComplexMatrix lu = a0;
    std::vector<int> pivrec(static_cast<std::size_t>(n));
    float pivsgn = 0.0f;
    double last = -1.0;
    SolverOptions options{.threads = threads};
    options.progress = [&last](double share) {
      last = share;
      if (share > 0.1) throw Stop{};
    };
    EXPECT_THROW(LUDCMC(lu, n, pivrec, pivsgn, [] {}, options), Stop) << threads << " thread(s)";
    EXPECT_GT(last, 0.1);
    EXPECT_LT(last, 1.0) << threads << " thread(s)";
  }
}

// ---------------------------------------------------------------- solves

TEST(Lubksc, LeadingZerosGiveTheSameSolutionAsTheFullSubstitution) {
  const int n = 40;
  std::mt19937 gen(11);
  const ComplexMatrix a = random_matrix(n, Fill::uniform, gen);
  const Factorised f = factorise(a, n);
  std::vector<Complex> b(static_cast<std::size_t>(n));
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  for (Complex& c : b) c = {unit(gen), unit(gen)};
  // Zero the entries that the exchanges bring to the first half of the rows.
  std::vector<std::size_t> origin(static_cast<std::size_t>(n));
  for (std::size_t r = 0; r < origin.size(); ++r) origin[r] = r;
  for (std::size_t r = 0; r < origin.size(); ++r) std::swap(origin[r], origin[static_cast<std::size_t>(f.pivrec[r] - 1)]);
  for (int i = 0; i < n / 2; ++i) b[origin[static_cast<std::size_t>(i)]] = {};
  std::vector<Complex> plain = b;
  reference_lubksc(f.lu, n, f.pivrec, plain, /*skip_leading_zeros=*/false);
  const std::vector<Complex> x = solve(f, n, b);
  EXPECT_EQ(x, plain);
}

// Integer entries and an integer solution: A*X - B is exactly zero in double precision.
TEST(Mprovc, ExactSolutionIsLeftUnchanged) {
  const int n = 12;
  std::mt19937 gen(5);
  const ComplexMatrix a = random_matrix(n, Fill::small_integers, gen);
  std::uniform_int_distribution<int> small(-3, 3);
  std::vector<Complex> x(static_cast<std::size_t>(n));
  for (Complex& c : x) c = {static_cast<float>(small(gen)), static_cast<float>(small(gen))};
  std::vector<Complex> b(static_cast<std::size_t>(n));
  for (int i = 1; i <= n; ++i) {
    Complex s{};
    for (int j = 1; j <= n; ++j) s = s + a(i, j) * x[static_cast<std::size_t>(j - 1)];
    b[static_cast<std::size_t>(i - 1)] = s;
  }
  const Factorised f = factorise(a, n);
  std::vector<Complex> improved = x;
  MPROVC(a, f.lu, n, f.pivrec, b, improved);
  EXPECT_EQ(improved, x);
}

double relative_residual(const ComplexMatrix& a, int n, const std::vector<Complex>& x, const std::vector<Complex>& b) {
  double worst = 0.0, scale = 0.0;
  for (int i = 1; i <= n; ++i) {
    double re = -static_cast<double>(b[static_cast<std::size_t>(i - 1)].re);
    double im = -static_cast<double>(b[static_cast<std::size_t>(i - 1)].im);
    for (int j = 1; j <= n; ++j) {
      const Complex aij = a(i, j), xj = x[static_cast<std::size_t>(j - 1)];
      re += double{aij.re} * xj.re - double{aij.im} * xj.im;
      im += double{aij.re} * xj.im + double{aij.im} * xj.re;
    }
    worst = std::max(worst, std::hypot(re, im));
    scale = std::max(scale, std::hypot(double{b[static_cast<std::size_t>(i - 1)].re}, double{b[static_cast<std::size_t>(i - 1)].im}));
  }
  return worst / scale;
}

TEST(Mprovc, RandomSystemIsSolvedToSmallResidual) {
  const int n = 100;
  std::mt19937 gen(3);
  const ComplexMatrix a = random_matrix(n, Fill::uniform, gen);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Complex> b(static_cast<std::size_t>(n));
  for (Complex& c : b) c = {unit(gen), unit(gen)};
  const Factorised f = factorise(a, n);
  std::vector<Complex> x = solve(f, n, b);
  const double before = relative_residual(a, n, x, b);
  MPROVC(a, f.lu, n, f.pivrec, b, x);
  MPROVC(a, f.lu, n, f.pivrec, b, x);
  const double after = relative_residual(a, n, x, b);
  EXPECT_LT(after, 1.0e-5);
  EXPECT_LE(after, before);
}

}  // namespace
