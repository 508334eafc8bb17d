// The distributed factorisation reports what the one-machine LUDCMC meets, naming the
// element: a row of zeros, and a pivot tiny beside the matrix entries (which the study
// warns of as the programs' set-up does) -- and goes on rather than ending the job.

#include <gtest/gtest.h>
#include <mpi.h>

#include <cmath>
#include <vector>

#include "study/distributed_admittance.hpp"
#include "numeric/lu_solver.hpp"

namespace {

using numeric::Complex;

constexpr int kN = 150;  // three blocks of 64 rows: every process of a 2 x 2 grid holds some
constexpr float kTinyPivotRatio = 64.0f * 1.1920929e-7f;  // the study's warning bound

// A coupling-like matrix: 2 on the diagonal, mutual terms falling off with distance.
Complex entry(int i, int j) {
  if (i == j) return {2.0f, 0.0f};
  const float d = 1.0f + static_cast<float>(std::abs(i - j));
  return {0.3f * std::cos(0.7f * static_cast<float>(i * j)) / d, 0.2f * std::sin(static_cast<float>(i + j)) / d};
}

struct Case {
  const char* name;
  int zero_row;    // 0: none
  int copy_row[2]; // row [1] made equal to row [0]; {0, 0}: none
};

TEST(DistributedFactorisation, ReportsRowsOfZerosAndTinyPivotsAsTheOneMachineFactorisation) {
  const Case cases[] = {{"regular", 0, {0, 0}}, {"row 77 of zeros", 77, {0, 0}}, {"rows 10 and 20 equal", 0, {10, 20}}};
  for (const Case& c : cases) {
    numeric::ComplexMatrix y(kN);
    for (int j = 1; j <= kN; ++j)
      for (int i = 1; i <= kN; ++i) y(i, j) = i == c.zero_row ? Complex{0.0f, 0.0f} : entry(i == c.copy_row[1] ? c.copy_row[0] : i, j);
    numeric::ComplexMatrix lu = y;
    std::vector<int> pivots(kN);
    float pivsgn = 0.0f;
    int zero_rows = 0;
    numeric::LUDCMC(lu, kN, pivots, pivsgn, [&] { ++zero_rows; }, {.threads = 1});
    const numeric::PivotRatio one = numeric::smallest_pivot_ratio(lu, y, kN);

    study::distributed::DistributedAdmittance matrix(MPI_COMM_WORLD, kN);
    const study::distributed::BlockCyclic& l = matrix.layout();
    for (int lj = 0; lj < l.local_cols(); ++lj)
      for (int li = 0; li < l.local_rows(); ++li)
        matrix.local_y()[static_cast<std::size_t>(lj) * static_cast<std::size_t>(l.leading()) + static_cast<std::size_t>(li)] =
            y(l.global_row(li) + 1, l.global_col(lj) + 1);
    const study::distributed::FactorisationReport report = matrix.factorise();

    EXPECT_EQ(static_cast<int>(report.zero_rows.size()), zero_rows) << c.name;
    if (c.zero_row) EXPECT_EQ(report.zero_rows, std::vector<int>{c.zero_row}) << c.name;
    // Tiny where the one-machine pivot is tiny (the warning names the element either way),
    // and for a regular matrix the same smallest pivot: the same column, the ratio within
    // the rounding of two orders of elimination (1e-4 of itself).
    const bool tiny = one.ratio < kTinyPivotRatio;
    EXPECT_EQ(report.pivots.ratio < kTinyPivotRatio, tiny) << c.name << ": " << report.pivots.ratio << " against " << one.ratio;
    EXPECT_GE(report.pivots.column, 1) << c.name;
    if (c.zero_row == 0 && c.copy_row[0] == 0) {
      EXPECT_EQ(report.pivots.column, one.column) << c.name;
      EXPECT_NEAR(report.pivots.ratio, one.ratio, 1e-4 * one.ratio) << c.name;
    }
    if (c.copy_row[0] != 0) EXPECT_TRUE(tiny) << c.name << ": the one-machine ratio " << one.ratio;
  }
}

}  // namespace
