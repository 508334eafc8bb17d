// Arrays beyond the programs' 1024 elements through the study's stages: the lattice is
// built in memory, the matrix is filled in tiles and factorised, and the results agree
// with checks that do not use the fast paths: entries against the one-entry routine,
// the exact symmetry of reciprocity, and the residual of the coupled currents computed
// in double precision from the kept matrix.

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <vector>

#include "array/excitation.hpp"
#include "study/run_study.hpp"
#include "study/study_array.hpp"
#include "coupling/edge_pair_model.hpp"
#include "test_support.hpp"

namespace {

study::Study jittered_study(const std::string& folder) {
  study::Study s;
  s.file = "large";
  s.array.lattice.rows = 25;
  s.array.lattice.columns = 44;  // 1100 elements: two fill tiles
  s.array.lattice.dx = 0.6;
  s.array.lattice.dy = 0.6;
  s.array.lattice.frequency_ghz = 3.0;
  s.array.lattice.max_elements = 1 << 20;
  s.array.jitter = 0.1;
  s.element.length = 0.04f;
  s.element.points_per_edge = 1;
  s.element.fnorm = 1.0f;
  // The programs' normalisation: the entries are checked against veskan's SCUTAL.
  s.element.conductance = coupling::SelfConductance::closed_form;
  s.outputs.folder = folder;
  return s;
}

TEST(LargeArray, MatrixOfElevenHundredElementsIsTheOneEntryRoutinesAndSolvesToASmallResidual) {
  test_support::ScratchDir dir;
  const study::Study s = jittered_study(dir.file("out"));
  const files::ArrayFile array = study::build_array(s.array, s.file);
  const int n = array.element_count();
  ASSERT_EQ(n, 1100);

  const coupling::FillPreparation fill = study::prepare_study_fill(s, array);
  study::LocalSolver solver(n, 0);
  solver.fill(fill, {});
  solver.factorise([](int) { FAIL() << "a row of zeros"; }, {});
  const array::CoupledNetwork network = *solver.local_network();
  const array::FactorisedMatrix m = network.matrix();

  // Reciprocity: Y is symmetric, bit for bit, with 2 on the diagonal.
  for (int j = 1; j <= n; ++j) {
    ASSERT_EQ(m.y(j, j).re, 2.0f);
    ASSERT_EQ(m.y(j, j).im, 0.0f);
    for (int i = j + 1; i <= n; ++i) {
      ASSERT_EQ(m.y(i, j).re, m.y(j, i).re) << i << ", " << j;
      ASSERT_EQ(m.y(i, j).im, m.y(j, i).im) << i << ", " << j;
    }
  }
  // Entries in every tile, against the one-entry routine SCUTAL.
  const float f = 3.0f;
  const int samples[][2] = {{1, 2}, {1, 1100}, {17, 1023}, {1024, 1025}, {1100, 3}, {600, 1090}, {1050, 1099}};
  for (const auto& [i, j] : samples) {
    const int a = std::min(i, j), b = std::max(i, j);
    const numeric::Complex e = coupling::edge_pair::SCUTAL(
        fill.model, 0.04f, 0.04f, f, fill.x[static_cast<std::size_t>(b - 1)] - fill.x[static_cast<std::size_t>(a - 1)],
        fill.y[static_cast<std::size_t>(b - 1)] - fill.y[static_cast<std::size_t>(a - 1)], 1, 0.0f, 1.0f);
    EXPECT_EQ(m.y(i, j).re, e.re) << i << ", " << j;
    EXPECT_EQ(m.y(i, j).im, e.im) << i << ", " << j;
  }

  // The coupled currents of a scanned excitation: Y x - b, in double, is small beside b.
  const auto un = static_cast<std::size_t>(n);
  std::vector<numeric::Complex> b(un), x(un);
  array::form_excitation(array, 1.0f, 20.0f, 45.0f, 0, b);
  solver.solve(b, x, 1);
  double residual = 0, norm = 0;
  for (int i = 1; i <= n; ++i) {
    std::complex<double> r = -std::complex<double>(b[static_cast<std::size_t>(i - 1)].re, b[static_cast<std::size_t>(i - 1)].im);
    for (int j = 1; j <= n; ++j)
      r += std::complex<double>(m.y(i, j).re, m.y(i, j).im) *
           std::complex<double>(x[static_cast<std::size_t>(j - 1)].re, x[static_cast<std::size_t>(j - 1)].im);
    residual += std::norm(r);
    norm += std::norm(std::complex<double>(b[static_cast<std::size_t>(i - 1)].re, b[static_cast<std::size_t>(i - 1)].im));
  }
  EXPECT_LT(std::sqrt(residual / norm), 1e-5);
}

TEST(LargeArray, JitterMovesEveryElementByAtMostItsShareOfTheSpacing) {
  study::Study s = jittered_study("unused");
  study::Study still = s;
  still.array.jitter = 0.0;
  const files::ArrayFile moved = study::build_array(s.array, s.file);
  const files::ArrayFile lattice = study::build_array(still.array, s.file);
  const double spacing_rad = 0.6 * 2.0 * 3.14159265358979;
  double largest = 0;
  for (int i = 1; i <= moved.element_count(); ++i) {
    const double dx = std::fabs(moved.element(i).x - lattice.element(i).x);
    const double dy = std::fabs(moved.element(i).y - lattice.element(i).y);
    EXPECT_LE(dx, 0.1 * spacing_rad * 1.0001) << i;
    EXPECT_LE(dy, 0.1 * spacing_rad * 1.0001) << i;
    largest = std::max({largest, dx, dy});
  }
  EXPECT_GT(largest, 0.09 * spacing_rad);  // the displacements fill their range
}

}  // namespace
