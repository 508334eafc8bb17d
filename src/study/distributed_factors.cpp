// The distributed matrix's factorisation with LUDCMC's row scales, and its factors kept in
// and taken from a factors file, each process writing and reading its own blocks.

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>

#include "study/distributed_admittance.hpp"
#include "study/scalapack.hpp"

namespace study::distributed {
namespace {

numeric::Complex times(numeric::Complex a, float s) { return {a.re * s, a.im * s}; }
numeric::Complex over(numeric::Complex a, float s) { return {a.re / s, a.im / s}; }

// The file type of this process's blocks of an n x n matrix in the file (column-major,
// the whole matrix), as MPI deals out a block-cyclic array; the process grid in row-major
// order, as the BLACS grid is made.
MPI_Datatype blocks_in_file(const BlockCyclic& l, int processes, int rank) {
  const int sizes[2] = {l.rows, l.cols};
  const int distribs[2] = {MPI_DISTRIBUTE_CYCLIC, MPI_DISTRIBUTE_CYCLIC};
  const int blocks[2] = {l.mb, l.nb};
  const int grid[2] = {l.nprow, l.npcol};
  MPI_Datatype type;
  MPI_Type_create_darray(processes, rank, 2, sizes, distribs, blocks, grid, MPI_ORDER_FORTRAN, MPI_C_FLOAT_COMPLEX,
                         &type);
  MPI_Type_commit(&type);
  return type;
}

}  // namespace

// Rows are scaled by LUDCMC's scales before PCGETRF, so that its partial pivoting picks
// the pivot LUDCMC's implicitly scaled search picks. PCGETRF gives P D Y = L U with D the
// scales; the factors of P Y that LUBKSC and PCGETRS take are D_p^-1 L D_p and D_p^-1 U,
// D_p the scales in the pivoted order: L(i,j) times d_p(j) / d_p(i), U(i,j) over d_p(i).
FactorisationReport DistributedAdmittance::factorise() {
  const int n = layout_.rows;
  const auto un = static_cast<std::size_t>(n);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  const auto at = [&](int li, int lj) { return static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li); };
  std::vector<float> largest(un, 0.0f);  // square moduli, as LUDCMC keeps them
  for (int lj = 0; lj < layout_.local_cols(); ++lj)
    for (int li = 0; li < layout_.local_rows(); ++li) {
      const numeric::Complex a = y_[at(li, lj)];
      float& l = largest[static_cast<std::size_t>(layout_.global_row(li))];
      l = std::max(l, a.re * a.re + a.im * a.im);
    }
  MPI_Allreduce(MPI_IN_PLACE, largest.data(), n, MPI_FLOAT, MPI_MAX, world_);
  FactorisationReport report;
  scales_.assign(un, 0.0f);
  std::vector<float> used(un);  // a row of zeros is left as it is
  for (std::size_t i = 0; i < un; ++i) {
    scales_[i] = 1.0f / std::sqrt(largest[i]);
    used[i] = largest[i] == 0.0f ? 1.0f : scales_[i];
    if (largest[i] == 0.0f) report.zero_rows.push_back(static_cast<int>(i) + 1);
  }
  for (int lj = 0; lj < layout_.local_cols(); ++lj)
    for (int li = 0; li < layout_.local_rows(); ++li)
      lu_[at(li, lj)] = times(y_[at(li, lj)], used[static_cast<std::size_t>(layout_.global_row(li))]);

  const int one = 1;
  int info = 0;
  pcgetrf_(&layout_.rows, &layout_.cols, lu_.data(), &one, &one, desc_, pivots_.data(), &info);
  if (info < 0) throw std::logic_error("PCGETRF: argument " + std::to_string(-info) + " is wrong");

  // Every row's pivot on every process (the processes of a grid row hold the same ones).
  pivrec_.assign(un, 0);
  for (int li = 0; li < layout_.local_rows(); ++li) pivrec_[static_cast<std::size_t>(layout_.global_row(li))] = pivots_[static_cast<std::size_t>(li)];
  MPI_Allreduce(MPI_IN_PLACE, pivrec_.data(), n, MPI_INT, MPI_MAX, world_);
  std::vector<float> dp = used;
  pivsgn_ = 1.0f;
  for (std::size_t k = 0; k < un; ++k) {
    const auto p = static_cast<std::size_t>(pivrec_[k] - 1);
    if (p != k) std::swap(dp[k], dp[p]), pivsgn_ = -pivsgn_;
  }

  // Back to the factors of P Y; a pivot exactly zero becomes (1.0e-20, 0.0) as in LUDCMC.
  float smallest = INFINITY;
  int column = 0;
  for (int lj = 0; lj < layout_.local_cols(); ++lj) {
    const int j = layout_.global_col(lj);
    for (int li = 0; li < layout_.local_rows(); ++li) {
      const int i = layout_.global_row(li);
      numeric::Complex& a = lu_[at(li, lj)];
      if (i > j) {
        a = times(a, dp[static_cast<std::size_t>(j)] / dp[static_cast<std::size_t>(i)]);
        continue;
      }
      a = over(a, dp[static_cast<std::size_t>(i)]);
      if (i != j) continue;
      if (a.re == 0.0f && a.im == 0.0f) a = {1.0e-20f, 0.0f};
      const float m = numeric::modulus(a);
      if (m < smallest || (m == smallest && j + 1 < column)) smallest = m, column = j + 1;
    }
  }
  // The smallest pivot over the grid, the first column among equals.
  struct {
    float ratio;
    int column;
  } mine{smallest, column}, all{};
  MPI_Allreduce(&mine, &all, 1, MPI_FLOAT_INT, MPI_MINLOC, world_);
  const float entry = std::sqrt(*std::max_element(largest.begin(), largest.end()));
  if (entry > 0.0f) report.pivots = {all.ratio / entry, all.column};
  diagonal_ = diagonal();
  return report;
}

bool DistributedAdmittance::write_file(const std::string& temporary, const files::FactorsLayout& l) const {
  MPI_File file;
  int ok = MPI_File_open(world_, temporary.c_str(), MPI_MODE_CREATE | MPI_MODE_WRONLY, MPI_INFO_NULL, &file) ==
           MPI_SUCCESS;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, world_);
  if (!ok) return false;
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  ok = MPI_File_set_size(file, static_cast<MPI_Offset>(l.end)) == MPI_SUCCESS;
  if (rank == 0) {  // everything but the matrices: the description, positions, headers, pivots and scales
    MPI_Status status;
    for (const files::FactorsPiece& p : l.fixed)
      ok &= MPI_File_write_at(file, static_cast<MPI_Offset>(p.offset), p.bytes.data(), static_cast<int>(p.bytes.size()),
                              MPI_BYTE, &status) == MPI_SUCCESS;
    ok &= MPI_File_write_at(file, static_cast<MPI_Offset>(l.pivots_at), pivrec_.data(), layout_.rows, MPI_INT, &status) ==
          MPI_SUCCESS;
    ok &= MPI_File_write_at(file, static_cast<MPI_Offset>(l.scales_at), scales_.data(), layout_.rows, MPI_FLOAT, &status) ==
          MPI_SUCCESS;
  }
  ok &= matrices_io(file, l, true);
  ok &= MPI_File_close(&file) == MPI_SUCCESS;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, world_);
  return ok != 0;
}

bool DistributedAdmittance::read_file(const std::string& path, const files::FactorsLayout& l) {
  MPI_File file;
  int ok = MPI_File_open(world_, path.c_str(), MPI_MODE_RDONLY, MPI_INFO_NULL, &file) == MPI_SUCCESS;
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, world_);
  if (!ok) return false;
  const auto un = static_cast<std::size_t>(layout_.rows);
  pivrec_.assign(un, 0);
  scales_.assign(un, 0.0f);
  MPI_Status status;
  ok = MPI_File_read_at_all(file, static_cast<MPI_Offset>(l.pivots_at), pivrec_.data(), layout_.rows, MPI_INT, &status) ==
       MPI_SUCCESS;
  ok &= MPI_File_read_at_all(file, static_cast<MPI_Offset>(l.scales_at), scales_.data(), layout_.rows, MPI_FLOAT,
                             &status) == MPI_SUCCESS;
  ok &= matrices_io(file, l, false);
  MPI_File_close(&file);
  pivsgn_ = 1.0f;
  for (std::size_t k = 0; k < un; ++k) {
    if (pivrec_[k] < 1 || pivrec_[k] > layout_.rows) ok = 0;
    else if (static_cast<std::size_t>(pivrec_[k] - 1) != k) pivsgn_ = -pivsgn_;
  }
  for (int li = 0; li < layout_.local_rows(); ++li)
    pivots_[static_cast<std::size_t>(li)] = pivrec_[static_cast<std::size_t>(layout_.global_row(li))];
  MPI_Allreduce(MPI_IN_PLACE, &ok, 1, MPI_INT, MPI_MIN, world_);
  diagonal_ = diagonal();
  return ok != 0;
}

// Y and its factors through the file view of this process's blocks.
bool DistributedAdmittance::matrices_io(MPI_File file, const files::FactorsLayout& l, bool write) const {
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  const MPI_Datatype blocks = blocks_in_file(layout_, processes_, rank);
  const int count = layout_.local_rows() * layout_.local_cols();
  bool ok = true;
  // The local blocks are column-major with leading dimension local_rows(), as MPI lays
  // out the blocks of a darray (leading() differs only where no row is held).
  for (const auto& [offset, data] : {std::pair{l.ymut_at, &y_}, std::pair{l.ylu_at, &lu_}}) {
    MPI_Status status;
    ok &= MPI_File_set_view(file, static_cast<MPI_Offset>(offset), MPI_C_FLOAT_COMPLEX, blocks, "native",
                            MPI_INFO_NULL) == MPI_SUCCESS;
    auto* values = const_cast<numeric::Complex*>(data->data());
    ok &= (write ? MPI_File_write_all(file, values, count, MPI_C_FLOAT_COMPLEX, &status)
                 : MPI_File_read_all(file, values, count, MPI_C_FLOAT_COMPLEX, &status)) == MPI_SUCCESS;
  }
  MPI_Datatype type = blocks;
  MPI_Type_free(&type);
  return ok;
}

}  // namespace study::distributed
