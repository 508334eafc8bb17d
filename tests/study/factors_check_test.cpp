// Loaded factors are checked against the matrix saved beside them: factors that are
// YMUT's pass with a residual near the rounding of single precision; factors of another
// matrix, or holding a NaN, are refused naming the file, even when the file's checksums
// hold (a file made again by another program).

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "files/factors_file.hpp"
#include "files/fatal_error.hpp"
#include "numeric/lu_solver.hpp"
#include "study/factors_check.hpp"
#include "study/solver.hpp"
#include "test_support.hpp"

namespace {

// A diagonally dominant matrix of order n with every entry distinct: well conditioned,
// so a good factorisation's backward error is a few units of rounding.
numeric::ComplexMatrix sample_matrix(int n) {
  numeric::ComplexMatrix y(n);
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i)
      y(i, j) = i == j ? numeric::Complex{4.0f + 0.1f * static_cast<float>(i), 1.0f}
                       : numeric::Complex{0.1f / static_cast<float>(i + 2 * j), -0.05f / static_cast<float>(i + j)};
  return y;
}

struct Factorised {
  numeric::ComplexMatrix y, lu;
  std::vector<int> pivots;
};

Factorised factorised(const numeric::ComplexMatrix& y, int n) {
  Factorised f{y, y, std::vector<int>(static_cast<std::size_t>(n))};
  float sign = 1.0f;
  numeric::LUDCMC(f.lu, n, f.pivots, sign, [] {}, {});
  return f;
}

TEST(LoadedFactors, YmutsOwnFactorsPassAndOthersAreRefused) {
  constexpr int n = 24;
  const Factorised good = factorised(sample_matrix(n), n);
  // A float solve of a well-conditioned matrix: backward error of order the unit roundoff
  // 6e-8; 1e-6 leaves room for the sums over 24 entries.
  EXPECT_LE(study::loaded_factors_residual(good.y, good.lu, good.pivots, n, 1), 1e-6);

  numeric::ComplexMatrix other = sample_matrix(n);
  other(3, 3) = {0.5f, -2.0f};  // another diagonal entry: the factors of another matrix
  const Factorised wrong = factorised(other, n);
  numeric::ComplexMatrix with_nan = good.lu;
  with_nan(5, 7) = {NAN, 0.0f};
  const struct {
    const char* what;
    const numeric::ComplexMatrix& lu;
    const std::vector<int>& pivots;
    const char* says;
  } cases[] = {{"another matrix's factors", wrong.lu, wrong.pivots, "leaves a residual of"},
               {"a NaN in the factors", with_nan, good.pivots, "gives values that are not finite"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      study::check_loaded_factors("f.yfac", good.y, c.lu, c.pivots, n, 1);
      ADD_FAILURE() << "taken";
    } catch (const files::FatalError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind("f.yfac: the factors are not those of the matrix saved beside them: ", 0), 0u) << text;
      EXPECT_NE(text.find(c.says), std::string::npos) << text;
    }
  }
}

// The one-machine solver's load: a file whose checksums hold but whose YLU is another
// matrix's is refused; the file of YMUT's own factors is taken.
TEST(LoadedFactors, TheSolverRefusesAFileOfAnotherMatrixsFactors) {
  constexpr int n = 12;
  test_support::ScratchDir dir;
  files::FactorsHeader h;
  h.origin.model = "edge_pair";
  for (int i = 0; i < n; ++i) h.origin.x.push_back(static_cast<float>(i)), h.origin.y.push_back(0.0f), h.origin.z.push_back(0.0f);
  const Factorised good = factorised(sample_matrix(n), n);
  numeric::ComplexMatrix other = sample_matrix(n);
  other(1, 1) = {-3.0f, 0.0f};
  const Factorised wrong = factorised(other, n);
  files::write_factors(dir.file("good.yfac"), h, good.y, good.lu, good.pivots, files::lu_row_scales(good.y, n));
  files::write_factors(dir.file("bad.yfac"), h, good.y, wrong.lu, wrong.pivots, files::lu_row_scales(good.y, n));
  study::LocalSolver solver(n, 1);
  EXPECT_NO_THROW(solver.load(dir.file("good.yfac"), h.origin));
  try {
    solver.load(dir.file("bad.yfac"), h.origin);
    ADD_FAILURE() << "another matrix's factors were taken";
  } catch (const files::FatalError& e) {
    EXPECT_NE(std::string(e.what()).find(dir.file("bad.yfac") + ": the factors are not those of the matrix"),
              std::string::npos)
        << e.what();
  }
}

}  // namespace
