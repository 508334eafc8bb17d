// The iterative solve against the dense solve (LUBKSC and two MPROVC steps on the ordinary
// fill) on arrays of 400 to 2500 elements: the residual asked for is reached, and the
// currents agree within what the two residuals allow through the condition of Y. A
// direction that cannot reach its residual says so.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "numeric/lu_solver.hpp"
#include "structured/iterative_solve.hpp"
#include "structured_fixtures.hpp"

namespace {

using numeric::Complex;
using structured_fixtures::Kind;
using structured_fixtures::LatticeCase;

struct Dense {
  numeric::ComplexMatrix y, lu;
  std::vector<int> pivots;
};

Dense factorised(const coupling::FillPreparation& fill) {
  Dense d{structured_fixtures::dense(fill), numeric::ComplexMatrix(static_cast<int>(fill.x.size())), {}};
  const int n = static_cast<int>(fill.x.size());
  d.lu = d.y;
  d.pivots.resize(static_cast<std::size_t>(n));
  float sign = 0.0f;
  numeric::LUDCMC(d.lu, n, d.pivots, sign, [] {});
  return d;
}

std::vector<Complex> dense_solve(const Dense& d, std::span<const Complex> b) {
  const int n = static_cast<int>(b.size());
  std::vector<Complex> x(b.begin(), b.end());
  numeric::LUBKSC(d.lu, n, d.pivots, x);
  numeric::MPROVC(d.y, d.lu, n, d.pivots, b, x);
  numeric::MPROVC(d.y, d.lu, n, d.pivots, b, x);
  return x;
}

double norm(std::span<const Complex> v) {
  double s = 0.0;
  for (const Complex& c : v) s += double(c.re) * c.re + double(c.im) * c.im;
  return std::sqrt(s);
}

// |b - Y x| / |b| with the entries `y`(i, j) summed row by row in double: a judge
// independent of the FFT.
template <class Entries>
double residual_of(const Entries& y, std::span<const Complex> b, std::span<const Complex> x) {
  const int n = static_cast<int>(b.size());
  double r2 = 0.0;
  for (int i = 1; i <= n; ++i) {
    double re = -double(b[static_cast<std::size_t>(i - 1)].re), im = -double(b[static_cast<std::size_t>(i - 1)].im);
    for (int j = 1; j <= n; ++j) {
      const Complex a = y(i, j), v = x[static_cast<std::size_t>(j - 1)];
      re += double(a.re) * v.re - double(a.im) * v.im;
      im += double(a.re) * v.im + double(a.im) * v.re;
    }
    r2 += re * re + im * im;
  }
  return std::sqrt(r2) / norm(b);
}

// The 2-norm condition of the symmetric Y, |Y| |Y^-1|, each by 40 steps of the power
// method on Y^H Y (Y^H v = conj(Y conj(v)) since Y is symmetric), the inverse by solves.
double condition(const Dense& d) {
  const int n = d.y.ldim();
  const auto conj = [](std::vector<Complex> v) {
    for (Complex& c : v) c.im = -c.im;
    return v;
  };
  const auto apply = [&](const std::vector<Complex>& v) {
    std::vector<Complex> w(v.size(), Complex{0.0f, 0.0f});
    for (int j = 1; j <= n; ++j)
      for (int i = 1; i <= n; ++i) w[static_cast<std::size_t>(i - 1)] += d.y(i, j) * v[static_cast<std::size_t>(j - 1)];
    return w;
  };
  const auto solve = [&](std::vector<Complex> v) {
    numeric::LUBKSC(d.lu, n, d.pivots, v);
    return v;
  };
  const auto largest = [&](const auto& op) {
    std::vector<Complex> v = structured_fixtures::some_currents(static_cast<std::size_t>(n), 3u);
    double s = 0.0;
    for (int it = 0; it < 40; ++it) {
      const double nv = norm(v);
      for (Complex& c : v) c = c / static_cast<float>(nv);
      v = conj(op(conj(op(v))));
      s = std::sqrt(norm(v));
    }
    return s;
  };
  return largest(apply) * largest(solve);
}

// The free excitation of a scan direction (30, 45 degrees) with a taper across x.
std::vector<Complex> excitation(const coupling::FillPreparation& fill) {
  const double k = 2.0 * 3.14159265358979 / 0.1, u = 0.5 * std::cos(0.785398), v = 0.5 * std::sin(0.785398);
  std::vector<Complex> b(fill.x.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const double a = 0.5 + 0.5 * std::cos(fill.x[i] * 3.0), psi = -k * (u * fill.x[i] + v * fill.y[i]);
    b[i] = {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))};
  }
  return b;
}

TEST(IterativeSolve, ReachesItsResidualAndAgreesWithTheDenseSolve) {
  const LatticeCase cases[] = {
      {"full square, 400", Kind::rectangular, 20, 20, 0.05, 0.05},
      {"circular outline, 700", Kind::rectangular, 30, 30, 0.05, 0.05, 0.0, 14.9},
      {"triangular, circular outline, failed elements", Kind::triangular, 40, 40, 0.055, 0.055 * 0.8660254, 0.0, 19.0,
       {500, 501, 502, 777, 820, 821}},
      {"circular outline, 2500", Kind::rectangular, 57, 57, 0.05, 0.05, 0.0, 28.2},
  };
  for (const LatticeCase& c : cases) {
    SCOPED_TRACE(c.name);
    test_support::ScratchDir dir;
    const auto fill = structured_fixtures::prepared(structured_fixtures::positions(c), dir);
    const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y));
    const Dense d = factorised(fill);
    const auto b = excitation(fill);
    const auto reference = dense_solve(d, b);
    std::vector<Complex> x(b.size(), Complex{0.0f, 0.0f});
    const structured::IterativeReport report = structured::solve_iterative(s, b, x);
    ASSERT_TRUE(report.converged) << report.relative_residual << " after " << report.iterations;
    // The residual it reports is that of its own entries summed in double, to the rounding
    // of the FFT product (3e-7 of the norm).
    const auto entries = [&s](int i, int j) { return s.entry(i, j); };
    EXPECT_NEAR(report.relative_residual, residual_of(entries, b, x), 3e-7);
    // Against the dense matrix it is larger by what the rounding of the positions does to
    // the entries (the two matrices differ there by up to 2e-6 of a product).
    const double r_iter = residual_of(d.y, b, x), r_dense = residual_of(d.y, b, reference);
    double mismatch = 0.0;
    for (int i = 1; i <= s.size(); ++i) {
      double re = 0.0, im = 0.0;
      for (int j = 1; j <= s.size(); ++j) {
        const Complex e = s.entry(i, j) - d.y(i, j), v = x[static_cast<std::size_t>(j - 1)];
        re += double(e.re) * v.re - double(e.im) * v.im;
        im += double(e.re) * v.im + double(e.im) * v.re;
      }
      mismatch += re * re + im * im;
    }
    mismatch = std::sqrt(mismatch) / norm(b);
    EXPECT_LE(r_iter, structured::kDefaultRelativeResidual + mismatch + 3e-7);
    // Two solutions with relative residuals r1, r2 differ by at most cond(Y) (r1 + r2)
    // relative to the solution (|x1 - x2| <= |Y^-1| |r1 - r2|, |b| <= |Y| |x|); the power
    // method underestimates the condition a little: twice that.
    const double kappa = condition(d);
    std::vector<Complex> diff(x.size());
    for (std::size_t i = 0; i < x.size(); ++i) diff[i] = x[i] - reference[i];
    const double gap = norm(diff) / norm(reference);
    EXPECT_LE(gap, 2.0 * kappa * (r_iter + r_dense));
    std::printf("%s: N %zu, %d iterations, residual %.2g (against the dense matrix %.2g, dense solve %.2g, "
                "entries differ by %.2g), cond %.3g, currents differ by %.2g\n",
                c.name.c_str(), x.size(), report.iterations, report.relative_residual, r_iter, r_dense, mismatch, kappa,
                gap);
  }
}

TEST(IterativeSolve, SaysSoWhenTheResidualIsNotReached) {
  test_support::ScratchDir dir;
  const auto fill = structured_fixtures::prepared(
      structured_fixtures::positions({"circular outline", Kind::rectangular, 20, 20, 0.05, 0.05, 0.0, 9.6}), dir);
  const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y));
  const auto b = excitation(fill);
  struct Case {
    const char* name;
    structured::IterativeOptions options;
  };
  const Case cases[] = {{"two iterations only", {1e-6, 2, 30}}, {"a residual below rounding", {1e-12, 60, 30}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Complex> x(b.size(), Complex{0.0f, 0.0f});
    const auto report = structured::solve_iterative(s, b, x, c.options);
    EXPECT_FALSE(report.converged);
    EXPECT_GT(report.relative_residual, c.options.relative_residual);
    EXPECT_EQ(report.iterations, c.options.max_iterations);
  }
}

TEST(IterativeSolve, EachDirectionOfABatchIsItsOwnSolve) {
  test_support::ScratchDir dir;
  const auto fill = structured_fixtures::prepared(
      structured_fixtures::positions({"square", Kind::rectangular, 12, 12, 0.05, 0.05}), dir);
  const structured::StructuredAdmittance s(fill, structured::find_lattice_sites(fill.x, fill.y));
  const std::size_t n = fill.x.size();
  auto b = excitation(fill);
  const auto zero = std::vector<Complex>(n, Complex{0.0f, 0.0f});
  b.insert(b.end(), zero.begin(), zero.end());  // a direction with no excitation
  const auto other = structured_fixtures::some_currents(n, 5u);
  b.insert(b.end(), other.begin(), other.end());
  std::vector<Complex> x(b.size(), Complex{0.0f, 0.0f});
  const auto reports = structured::solve_iterative(s, b, x, 3);
  ASSERT_EQ(reports.size(), 3u);
  for (int d : {0, 2}) {
    std::vector<Complex> alone(n, Complex{0.0f, 0.0f});
    const auto single = structured::solve_iterative(s, std::span(b).subspan(static_cast<std::size_t>(d) * n, n), alone);
    EXPECT_EQ(reports[static_cast<std::size_t>(d)].iterations, single.iterations);
    EXPECT_TRUE(std::equal(alone.begin(), alone.end(), x.begin() + static_cast<std::ptrdiff_t>(d) * static_cast<std::ptrdiff_t>(n)));
  }
  EXPECT_TRUE(reports[1].converged);
  EXPECT_EQ(reports[1].iterations, 0);
  EXPECT_EQ(norm(std::span(x).subspan(n, n)), 0.0);
}

}  // namespace
