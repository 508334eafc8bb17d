#pragma once
// The mutual admittance matrix of a study spread over all processes of an MPI job, in
// ScaLAPACK's block-cyclic layout (distributed_layout.hpp) on a BLACS grid of every
// process. Each process fills its own blocks with the coupling layer's block fill (every
// entry bit for bit the one-machine fill), the factors come from PCGETRF, and the scan
// directions are solved as one block of right-hand sides with PCGETRS followed by two
// steps of iterative improvement whose residuals Y x - b are summed in double precision
// from every process's blocks of the unfactorised matrix.
//
// Every member is collective: all processes call it in the same order with the same
// arguments (except where a comment says otherwise).

#include <mpi.h>

#include <complex>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "coupling/element_model.hpp"
#include "files/factors_file.hpp"
#include "study/distributed_layout.hpp"
#include "numeric/complex.hpp"
#include "numeric/lu_solver.hpp"

namespace study::distributed {

// The block edge of the layout: 64 keeps PCGETRF's panels in the caches and its work
// even over the processes for a few hundred elements and more.
inline constexpr int kBlock = 64;

// The processes of the job on this process's node.
struct Node {
  int processes = 1;
  int leader = 0;  // world rank of the node's first process
};
Node this_node();  // collective

// The study's threads, or the node's cores shared out among its processes; the BLAS
// under ScaLAPACK (OpenBLAS when it is the one installed) is given the same number.
// Collective on its first call.
int threads_per_process(int requested);

// The layout of an n x n matrix on `processes` processes, seen from process `rank`
// (ranks go along the rows of the grid).
BlockCyclic matrix_layout(int n, int processes, int rank);

// Bytes one process needs for an array of n elements solved `directions` at a time:
// the two matrices, the pivots, the excitations and solutions held on every process, the
// residual sums and the right-hand sides of its rows.
std::uint64_t bytes_per_process(const BlockCyclic& layout, int directions);

// What the factorisation met: the elements whose rows of Y are all zeros, and the
// smallest pivot against the largest entry of Y with its column (as the one-machine
// numeric::smallest_pivot_ratio gives it).
struct FactorisationReport {
  std::vector<int> zero_rows;
  numeric::PivotRatio pivots;
};

class DistributedAdmittance {
 public:
  // Allocates this process's share of the matrix and of its factors. Throws
  // std::bad_alloc when it cannot.
  DistributedAdmittance(MPI_Comm world, int n);
  ~DistributedAdmittance();
  DistributedAdmittance(const DistributedAdmittance&) = delete;
  DistributedAdmittance& operator=(const DistributedAdmittance&) = delete;

  // Fills this process's blocks of Y with `threads` threads; `progress` (rows done of n,
  // a share of this process's blocks) may be empty.
  void fill(const coupling::FillPreparation& fill, int threads, const std::function<void(int, int)>& progress);
  // Factorises a copy of Y as LUDCMC does: rows scaled by LUDCMC's row scales for the
  // pivot search, factors of the row-permuted Y (the form LUBKSC takes), a pivot exactly
  // zero replaced by (1.0e-20, 0.0). The same report on every process.
  FactorisationReport factorise();
  // Writes Y, its factors, pivots and row scales into the factors file `temporary` laid
  // out as `layout` (whose fixed pieces process 0 writes), each process its own blocks;
  // false on every process when any write failed.
  bool write_file(const std::string& temporary, const files::FactorsLayout& layout) const;
  // Reads Y, its factors and pivots from a factors file laid out as `layout`, each
  // process its own blocks; false on every process when any read failed.
  bool read_file(const std::string& path, const files::FactorsLayout& layout);
  // The coupled currents of `count` excitations b (n entries each, one after another, on
  // every process) into x (the same shape, on every process): PCGETRS, then two steps of
  // iterative improvement.
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int threads);

  // YMUT(m, m) of every element, on every process (kept by factorise and read_file for
  // the analyses' questions).
  std::vector<numeric::Complex> diagonal() const;
  const std::vector<numeric::Complex>& kept_diagonal() const { return diagonal_; }
  // The array analyses' questions (array/network_solver.hpp) with x (count directions of
  // N currents) on every process; the answers on process 0, summed in double precision
  // from every process's blocks.
  void active_admittances(std::span<const numeric::Complex> x, int count,
                          std::span<std::optional<numeric::Complex>> out, int threads) const;
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x, int count) const;
  // I = Ya x (Ya: Y less YMUT(n,n)/2 on the diagonal), H v (H = (Ya + Ya^H)/2) and columns
  // first.. (from 1) of H, `count` of each, N entries each: on process 0, summed in double
  // from every process's blocks (each entry of Y gives H its half and its transpose's).
  std::vector<std::complex<double>> network_currents(std::span<const numeric::Complex> x, int count, int threads) const;
  std::vector<std::complex<double>> hermitian_product(std::span<const std::complex<double>> v, int count,
                                                      int threads) const;
  std::vector<std::complex<double>> hermitian_columns(int first, int count) const;

  const BlockCyclic& layout() const { return layout_; }
  // This process's entries of Y, column-major with leading dimension layout().leading().
  std::span<const numeric::Complex> local_y() const { return y_; }
  // The same to be set (a matrix from elsewhere than the fill: the tests' matrices).
  std::span<numeric::Complex> local_y() { return y_; }

 private:
  // Entries of an n x count matrix in the layout of the right-hand sides: local part from
  // the whole, and the whole (on every process) from every process's local part.
  BlockCyclic rhs_layout(int count) const;
  void take_local(const BlockCyclic& rhs, std::span<const numeric::Complex> whole, std::vector<numeric::Complex>& local) const;
  void gather_whole(const BlockCyclic& rhs, std::span<const numeric::Complex> local, std::span<numeric::Complex> whole) const;
  void substitute(const BlockCyclic& rhs, std::vector<numeric::Complex>& local) const;
  bool matrices_io(MPI_File file, const files::FactorsLayout& layout, bool write) const;
  void improve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int threads);
  // The double sums `t` (count vectors of N) added on process 0; empty elsewhere.
  std::vector<std::complex<double>> summed_on_root(std::vector<std::complex<double>> t) const;

  MPI_Comm world_;
  MPI_Comm row_comm_ = MPI_COMM_NULL;  // the processes of this process's grid row
  int context_ = -1;
  int processes_ = 1;
  BlockCyclic layout_;
  int desc_[9] = {};
  std::vector<numeric::Complex> y_, lu_;
  std::vector<int> pivots_;
  // Of the whole matrix, on every process: PIVREC (1-based) and LUDCMC's row scales.
  std::vector<int> pivrec_;
  std::vector<float> scales_;
  float pivsgn_ = 1.0f;
  std::vector<numeric::Complex> diagonal_;
};

}  // namespace study::distributed
