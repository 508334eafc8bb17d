// The admittance matrix spread over the processes of the job: every process's entries are
// bit for bit those of the one-machine fill, and the currents of several scan directions
// solved on the processes together agree with the one-machine solver and satisfy the
// equations to single precision.

#include <gtest/gtest.h>
#include <mpi.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <vector>

#include "study/distributed_admittance.hpp"
#include "array/coupled_solve.hpp"
#include "array/passivity.hpp"
#include "array/port_power.hpp"
#include "coupling/coupling_fixtures.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"
#include "numeric/lu_solver.hpp"
#include "test_support.hpp"

namespace {

using coupling_fixtures::Place;
using numeric::Complex;

constexpr float kFileGHz = 3.0f;
constexpr double kSingleEpsilon = 5.96e-8;  // half a unit in the last place of 1.0f
// Agreement of two solutions of the same equations, relative to the largest current.
constexpr double kTolerance = 16 * kSingleEpsilon;

struct Fixture {
  const char* name;
  const coupling::ElementModelSteps& steps;
  coupling::PatchElement element;
  std::vector<Place> places;
};

// A few hundred elements: scattered (every displacement its own), and a regular grid
// (displacements repeat, so the fill reuses entries within each block).
std::vector<Fixture> fixtures() {
  std::vector<Place> grid;
  for (int i = 0; i < 17 * 18; ++i) grid.push_back({0.055f * static_cast<float>(i % 17), 0.06f * static_cast<float>(i / 17)});
  return {{"scattered, edge pair", coupling::edge_pair::model_steps(), {0.04f, 0.0f, 0.0f, 3, 1.0f},
           coupling_fixtures::scattered(300)},
          {"grid, rectangular patch", coupling::rect_patch::model_steps(), {0.03f, 0.045f, -1.0f, 2, 0.8f}, grid}};
}

coupling::FillPreparation prepare(const Fixture& f, const test_support::ScratchDir& dir) {
  const files::ArrayFile array = coupling_fixtures::make_array(dir.file("a.arr"), kFileGHz, f.places);
  return coupling::prepare_fill(f.steps, array, 1.0f, f.element, dir.file("a.cur"));
}

TEST(DistributedAdmittance, EveryProcessFillsItsBlocksBitForBitAsTheOneMachineFill) {
  for (const Fixture& f : fixtures()) {
    test_support::ScratchDir dir;
    const coupling::FillPreparation fill = prepare(f, dir);
    const int n = static_cast<int>(fill.x.size());
    numeric::ComplexMatrix reference(n);
    coupling::fill_prepared_matrix(fill, reference, {.threads = 1}, {});

    study::distributed::DistributedAdmittance matrix(MPI_COMM_WORLD, n);
    matrix.fill(fill, 1, {});
    const study::distributed::BlockCyclic& l = matrix.layout();
    long checked = 0;
    for (int lj = 0; lj < l.local_cols(); ++lj) {
      for (int li = 0; li < l.local_rows(); ++li, ++checked) {
        const int i = l.global_row(li) + 1, j = l.global_col(lj) + 1;
        const Complex got = matrix.local_y()[static_cast<std::size_t>(lj) * static_cast<std::size_t>(l.leading()) +
                                             static_cast<std::size_t>(li)];
        ASSERT_EQ(coupling_fixtures::bits(got), coupling_fixtures::bits(reference(i, j)))
            << f.name << ": entry (" << i << ", " << j << ") on grid process (" << l.myrow << ", " << l.mycol << ")";
      }
    }
    // Between them the processes hold every entry once.
    MPI_Allreduce(MPI_IN_PLACE, &checked, 1, MPI_LONG, MPI_SUM, MPI_COMM_WORLD);
    EXPECT_EQ(checked, static_cast<long>(n) * n) << f.name;
  }
}

// The largest |a - b| over the entries, and the largest |a|.
double largest_difference(std::span<const Complex> a, std::span<const Complex> b) {
  double d = 0;
  for (std::size_t k = 0; k < a.size(); ++k) d = std::max(d, std::hypot(double{a[k].re} - b[k].re, double{a[k].im} - b[k].im));
  return d;
}
double largest(std::span<const Complex> a) {
  double m = 0;
  for (const Complex& c : a) m = std::max(m, std::hypot(double{c.re}, double{c.im}));
  return m;
}

TEST(DistributedAdmittance, CurrentsOfManyDirectionsAgreeWithTheOneMachineSolverToSinglePrecision) {
  for (const Fixture& f : fixtures()) {
    test_support::ScratchDir dir;
    const coupling::FillPreparation fill = prepare(f, dir);
    const int n = static_cast<int>(fill.x.size());
    const auto un = static_cast<std::size_t>(n);
    numeric::ComplexMatrix y(n), lu(n);
    coupling::fill_prepared_matrix(fill, y, {.threads = 1}, {});
    std::copy(y.data().begin(), y.data().end(), lu.data().begin());
    std::vector<int> pivots(un);
    float pivsgn = 0;
    numeric::LUDCMC(lu, n, pivots, pivsgn, [] {}, {.threads = 1});

    // Excitations of a progressive phase (a scan direction each), and one of a single element.
    constexpr int kCount = 7;
    std::vector<Complex> b(un * kCount), one(b.size()), spread(b.size());
    for (int d = 0; d < kCount; ++d)
      for (std::size_t i = 0; i < un; ++i) {
        const float phase = d == kCount - 1 ? 0.0f : 0.37f * static_cast<float>(d) * fill.x[i] / 0.01f;
        b[static_cast<std::size_t>(d) * un + i] =
            d == kCount - 1 ? Complex{i == 17 ? 1.0f : 0.0f, 0.0f} : Complex{std::cos(phase), std::sin(phase)};
      }
    for (int d = 0; d < kCount; ++d) {
      const auto part = [&](std::vector<Complex>& v) { return std::span(v).subspan(static_cast<std::size_t>(d) * un, un); };
      array::solve_coupled({y, lu, pivots, n}, part(b), part(one));
    }

    study::distributed::DistributedAdmittance matrix(MPI_COMM_WORLD, n);
    matrix.fill(fill, 1, {});
    matrix.factorise();
    matrix.solve(b, spread, kCount, 1);

    // The factorisations differ in order and in their pivots (scaled against plain partial
    // pivoting); after the two steps of iterative improvement, with residuals in double
    // precision, both solutions are within a unit or two in the last place of single
    // precision of the exact one: kTolerance allows 8 units at the largest current.
    for (int d = 0; d < kCount; ++d) {
      const auto at = static_cast<std::size_t>(d) * un;
      const std::span<const Complex> xs(spread.data() + at, un), xo(one.data() + at, un);
      EXPECT_LE(largest_difference(xs, xo), kTolerance * largest(xo)) << f.name << ", direction " << d;
      // And on its own: the residual Y x - b in double precision, against |Y| |x|.
      double residual = 0, scale = 0;
      for (std::size_t i = 0; i < un; ++i) {
        double re = -double{b[at + i].re}, im = -double{b[at + i].im}, size = 0;
        for (std::size_t j = 0; j < un; ++j) {
          const Complex a = y(static_cast<int>(i + 1), static_cast<int>(j + 1));
          re += double{a.re} * xs[j].re - double{a.im} * xs[j].im;
          im += double{a.re} * xs[j].im + double{a.im} * xs[j].re;
          size += std::hypot(double{a.re}, double{a.im}) * std::hypot(double{xs[j].re}, double{xs[j].im});
        }
        residual = std::max(residual, std::hypot(re, im));
        scale = std::max(scale, size);
      }
      EXPECT_LE(residual, 4 * kSingleEpsilon * scale) << f.name << ", direction " << d;
    }
  }
}

// What the port power balance and the passivity figure read, summed over the processes'
// blocks: the columns of the Hermitian part of the array's own admittance bit for bit the
// one-machine matrix's (each is half an entry plus half its transpose's, both exact in
// double), and the products I = Ya x and H v within the rounding of sums of N double
// terms in another order, 1e-13 of |Y| |x| (against single-precision entries of 1e-7).
TEST(DistributedAdmittance, PortCurrentsAndHermitianPartAreTheOneMachineMatrixs) {
  using CD = std::complex<double>;
  int rank = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  for (const Fixture& f : fixtures()) {
    test_support::ScratchDir dir;
    const coupling::FillPreparation fill = prepare(f, dir);
    const int n = static_cast<int>(fill.x.size());
    const auto un = static_cast<std::size_t>(n);
    numeric::ComplexMatrix y(n);
    coupling::fill_prepared_matrix(fill, y, {.threads = 1}, {});
    study::distributed::DistributedAdmittance matrix(MPI_COMM_WORLD, n);
    matrix.fill(fill, 1, {});

    constexpr int kCount = 3;
    std::vector<Complex> x(un * kCount);
    std::vector<CD> v(x.size());
    for (std::size_t k = 0; k < x.size(); ++k) {
      const double a = 0.3 + 0.7 * std::cos(0.011 * static_cast<double>(k)), psi = 0.9 * static_cast<double>(k % 29);
      x[k] = {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))};
      v[k] = {a * std::sin(psi), -a};
    }
    const std::vector<CD> current = matrix.network_currents(x, kCount, 2);
    const std::vector<CD> product = matrix.hermitian_product(v, kCount, 2);
    const std::vector<CD> columns = matrix.hermitian_columns(5, 70);
    if (rank != 0) {
      EXPECT_TRUE(current.empty() && product.empty() && columns.empty());
      continue;
    }
    for (int d = 0; d < kCount; ++d) {
      const auto at = static_cast<std::size_t>(d) * un;
      const std::vector<CD> one = array::network_currents(y, std::span<const Complex>(x).subspan(at, un));
      std::vector<CD> h(un);
      array::hermitian_product(y, n, std::span<const CD>(v).subspan(at, un), h, 1);
      double scale = 0;
      for (std::size_t i = 0; i < un; ++i) scale += std::abs(v[at + i]) + std::abs(CD(x[at + i].re, x[at + i].im));
      for (std::size_t i = 0; i < un; ++i) {
        ASSERT_LE(std::abs(current[at + i] - one[i]), 1e-13 * 4 * scale) << f.name << ", element " << i + 1;
        ASSERT_LE(std::abs(product[at + i] - h[i]), 1e-13 * 4 * scale) << f.name << ", element " << i + 1;
      }
    }
    for (int j = 5; j < 75; ++j)
      for (int i = 1; i <= n; ++i)
        ASSERT_EQ(columns[static_cast<std::size_t>(j - 5) * un + static_cast<std::size_t>(i - 1)], array::hermitian_entry(y, i, j))
            << f.name << ", entry (" << i << ", " << j << ")";
  }
}

}  // namespace
