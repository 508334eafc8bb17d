/*
 * Solves complex linear systems with a matrix dealt out block-cyclically over a BLACS process
 * grid. The constructor makes the grid and sizes the local arrays, then fill writes y_, factorise
 * factors a copy of it in lu_, and solve uses both: lu_ for the solution, y_ for the residuals
 * that improve it. Right-hand sides and solutions are whole on every process; take_local cuts out
 * the local share, substitute solves it in place and gather_whole joins the pieces again. layout_
 * tells this code, and desc_ tells ScaLAPACK, of the same distribution, so the two must agree.
 */
#include "study/distributed_admittance.hpp"

#include <dlfcn.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "coupling/mutual_fill.hpp"
#include "numeric/parallel.hpp"
#include "study/scalapack.hpp"

namespace study::distributed {
namespace {

// A run of local indices whose global indices follow one another.
struct Run {
  int local = 0;
  int global = 0;
  int length = 0;
};

// The runs of one dimension of the layout (n entries in blocks of nb over `procs`
// processes, this process `p`), none longer than the fill's tile: a block each, or the
// whole dimension when one process holds it all.
std::vector<Run> runs(int n, int nb, int p, int procs) {
  // For n = 200, nb = 64 and process 1 of 2, 72 indices are held: local 0 to 63 are global 64 to
  // 127, and local 64 to 71 are global 192 to 199, giving two runs.
  std::vector<Run> out;
  const int held = BlockCyclic::held(n, nb, p, procs);
  // With one process local and global indices are equal, so a run may cross block edges. With
  // more, the global index jumps after nb entries and a longer run would address the wrong
  // elements.
  const int step = procs == 1 ? coupling::kFillTile : nb;
  for (int l = 0; l < held; l += step)
    out.push_back({l, BlockCyclic::to_global(l, nb, p, procs), std::min(step, held - l)});
  return out;
}

// sr[i], si[i] += Re, Im of c[i] * x for i < count, in double precision: one column's
// step of the residual sums. Also built for AVX2 (not for fused multiply-add targets,
// where the compiler would fuse the written-out complex product).
__attribute__((target_clones("avx2", "default"))) void add_column_product(double* __restrict sr,
                                                                          double* __restrict si,
                                                                          const numeric::Complex* __restrict c,
                                                                          numeric::Complex x, std::size_t count) {
  const double xr = x.re, xi = x.im;
  for (std::size_t i = 0; i < count; ++i) {
    const double ar = c[i].re, ai = c[i].im;
    // The factors are widened before they are multiplied: the product of two floats is exact in a
    // double, so rounding comes only from the additions.
    sr[i] = sr[i] + (ar * xr - ai * xi);
    si[i] = si[i] + (ar * xi + ai * xr);
  }
}

// Positive values pass through, since PCGETRF uses them to report a zero pivot. For an error
// inside a descriptor ScaLAPACK returns -(100 i + j), so 602 in the message means entry 2 of
// argument 6.
void check(int info, const char* routine) {
  if (info < 0) throw std::logic_error(std::string(routine) + ": argument " + std::to_string(-info) + " is wrong");
}

int rank() {
  int r = 0;
  MPI_Comm_rank(MPI_COMM_WORLD, &r);
  return r;
}

}  // namespace

Node this_node() {
  MPI_Comm shared;
  MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, rank(), MPI_INFO_NULL, &shared);
  Node node;
  MPI_Comm_size(shared, &node.processes);
  node.leader = rank();
  // The minimum over the node gives all its processes the same leader.
  MPI_Allreduce(MPI_IN_PLACE, &node.leader, 1, MPI_INT, MPI_MIN, shared);
  MPI_Comm_free(&shared);
  return node;
}

int threads_per_process(int requested) {
  // Static, so the collective split runs once and later calls need no communication.
  static const Node node = this_node();
  // With more processes than workers the division gives 0, which is raised to 1.
  const int threads = requested > 0 ? requested : std::max(1, numeric::worker_count(0) / node.processes);
  using SetThreads = void (*)(int);
  // Looked up at run time so that the program links with another BLAS too; without the symbol its
  // thread count is left alone.
  if (auto set = reinterpret_cast<SetThreads>(dlsym(RTLD_DEFAULT, "openblas_set_num_threads"))) set(threads);
  return threads;
}

BlockCyclic matrix_layout(int n, int processes, int rank) {
  BlockCyclic l;
  l.rows = l.cols = n;
  l.mb = l.nb = kBlock;
  grid_shape(processes, l.nprow, l.npcol);
  // Row-major placement, the same as the "Row" order given to Cblacs_gridinit: of 6 processes on a
  // 2 x 3 grid, rank 5 sits at row 1, column 2.
  l.myrow = rank / l.npcol;
  l.mycol = rank % l.npcol;
  return l;
}

std::uint64_t bytes_per_process(const BlockCyclic& layout, int directions) {
  const auto n = static_cast<std::uint64_t>(layout.rows);
  const auto d = static_cast<std::uint64_t>(directions);
  const auto rows = static_cast<std::uint64_t>(layout.local_rows());
  constexpr std::uint64_t kComplex = 8;
  // For n = 1000 and 10 directions on one process this is 16,000,000 bytes, the pivots take 4,256
  // and the directions 640,000.
  const std::uint64_t matrices = 2 * layout.local_size() * kComplex;
  const std::uint64_t pivots = (rows + static_cast<std::uint64_t>(layout.mb)) * 4;
  // b, x and a correction on every process and the gathered pieces; the residual sums in
  // double and the right-hand sides of this process's rows.
  const std::uint64_t directions_storage = 4 * n * d * kComplex + rows * d * (16 + 2 * kComplex);
  // The tables of the largest block filled at once (an id, a displacement and a value per
  // entry, in a hash table at most half full) and PCGETRF's panels.
  const auto run = [](int n_, int nb, int procs) {
    // Follows the choice of step in runs(), so the two have to change together.
    return static_cast<std::uint64_t>(procs == 1 ? std::min(n_, coupling::kFillTile) : std::min(n_, nb));
  };
  const std::uint64_t block = run(layout.rows, layout.mb, layout.nprow) * run(layout.cols, layout.nb, layout.npcol);
  const std::uint64_t working = block * 44 + 2 * (rows + n) * static_cast<std::uint64_t>(layout.nb) * kComplex;
  return matrices + pivots + directions_storage + working;
}

DistributedAdmittance::DistributedAdmittance(MPI_Comm world, int n) : world_(world) {
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  MPI_Comm_size(world_, &processes_);
  layout_ = matrix_layout(n, processes_, rank);
  y_.resize(layout_.local_size());
  lu_.resize(layout_.local_size());
  // PCGETRF requires room for one row block beyond the local rows in its pivot array.
  pivots_.resize(static_cast<std::size_t>(layout_.local_rows() + layout_.mb));

  Cblacs_get(-1, 0, &context_);
  Cblacs_gridinit(&context_, "Row", layout_.nprow, layout_.npcol);
  int nprow = 0, npcol = 0, myrow = 0, mycol = 0;
  Cblacs_gridinfo(context_, &nprow, &npcol, &myrow, &mycol);
  // gather_whole works out each process's grid position from its rank alone, so a different
  // placement would scatter entries to the wrong rows and columns.
  if (myrow != layout_.myrow || mycol != layout_.mycol)
    throw std::logic_error("BLACS placed process " + std::to_string(rank) + " elsewhere in the grid");
  // Processes with the same grid row hold the same matrix rows but different columns; improve sums
  // its partial products over them.
  MPI_Comm_split(world_, layout_.myrow, layout_.mycol, &row_comm_);

  const int zero = 0, lld = layout_.leading();
  int info = 0;
  descinit_(desc_, &n, &n, &layout_.mb, &layout_.nb, &zero, &zero, &context_, &lld, &info);
  check(info, "DESCINIT");
}

// Both calls need a running MPI, so the object must be destroyed before MPI_Finalize, and on all
// processes, as freeing a communicator is collective.
DistributedAdmittance::~DistributedAdmittance() {
  if (row_comm_ != MPI_COMM_NULL) MPI_Comm_free(&row_comm_);
  if (context_ >= 0) Cblacs_gridexit(context_);
}

void DistributedAdmittance::fill(const coupling::FillPreparation& fill, int threads,
                                 const std::function<void(int, int)>& progress) {
  const std::vector<Run> row_runs = runs(layout_.rows, layout_.mb, layout_.myrow, layout_.nprow);
  const std::vector<Run> col_runs = runs(layout_.cols, layout_.nb, layout_.mycol, layout_.npcol);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  for (std::size_t c = 0; c < col_runs.size(); ++c) {
    const Run& col = col_runs[c];
    for (const Run& row : row_runs) {
      // The block's bounds count from 1 and include both ends: a run at global 64 of length 64
      // becomes 65 to 128.
      const coupling::MatrixBlock block{row.global + 1, row.global + row.length, col.global + 1,
                                        col.global + col.length};
      const std::size_t offset = static_cast<std::size_t>(col.local) * lld + static_cast<std::size_t>(row.local);
      coupling::fill_prepared_block(fill, block, {std::span(y_).subspan(offset), lld}, {.threads = threads});
    }
    // Column runs finished are scaled to rows: the second of four runs with n = 1000 reports 500.
    // The product is taken in a wider type than int.
    if (progress) progress(static_cast<int>(static_cast<long>(layout_.rows) * (c + 1) / col_runs.size()), layout_.rows);
  }
}

void DistributedAdmittance::factorise() {
  // PCGETRF overwrites its input, and improve still needs the unfactorised matrix.
  std::copy(y_.begin(), y_.end(), lu_.begin());
  const int one = 1;
  int info = 0;
  pcgetrf_(&layout_.rows, &layout_.cols, lu_.data(), &one, &one, desc_, pivots_.data(), &info);
  check(info, "PCGETRF");
  int zero_pivot = info;
  // Sharing the largest value makes all processes throw together; one that threw alone would leave
  // the others waiting in their next collective call.
  MPI_Allreduce(MPI_IN_PLACE, &zero_pivot, 1, MPI_INT, MPI_MAX, world_);
  if (zero_pivot > 0) {
    throw std::runtime_error("the admittance matrix is singular: pivot " + std::to_string(zero_pivot) +
                             " of its factorisation is zero");
  }
}

BlockCyclic DistributedAdmittance::rhs_layout(int count) const {
  // Keeping the row blocks and grid aligns the right-hand sides with the matrix rows, as PCGETRS
  // requires. With 100 directions on three process columns, they hold 64, 36 and 0.
  BlockCyclic r = layout_;
  r.cols = count;
  return r;
}

void DistributedAdmittance::take_local(const BlockCyclic& rhs, std::span<const numeric::Complex> whole,
                                       std::vector<numeric::Complex>& local) const {
  local.assign(rhs.local_size(), {});
  const auto n = static_cast<std::size_t>(rhs.rows);
  const auto lld = static_cast<std::size_t>(rhs.leading());
  for (int lj = 0; lj < rhs.local_cols(); ++lj) {
    // The whole array has stride n between directions, the local one stride lld.
    const std::size_t d = static_cast<std::size_t>(rhs.global_col(lj));
    for (int li = 0; li < rhs.local_rows(); ++li)
      local[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)] =
          whole[d * n + static_cast<std::size_t>(rhs.global_row(li))];
  }
}

void DistributedAdmittance::gather_whole(const BlockCyclic& rhs, std::span<const numeric::Complex> local,
                                         std::span<numeric::Complex> whole) const {
  // Every process's piece, rows of a column together, in rank order.
  std::vector<int> counts(static_cast<std::size_t>(processes_)), offsets(counts.size());
  int total = 0;
  // Each process computes all counts from the layout, so no sizes are exchanged. Counts and
  // offsets are in floats, two per complex value.
  for (int q = 0; q < processes_; ++q) {
    BlockCyclic other = rhs;
    other.myrow = q / rhs.npcol;
    other.mycol = q % rhs.npcol;
    counts[static_cast<std::size_t>(q)] = 2 * other.local_rows() * other.local_cols();
    offsets[static_cast<std::size_t>(q)] = total;
    total += counts[static_cast<std::size_t>(q)];
  }
  // Packed without padding; leading() exceeds the row count only where no row is held, and then
  // nothing is sent.
  std::vector<numeric::Complex> mine(static_cast<std::size_t>(rhs.local_rows()) * static_cast<std::size_t>(rhs.local_cols()));
  const auto lld = static_cast<std::size_t>(rhs.leading());
  for (int lj = 0; lj < rhs.local_cols(); ++lj)
    for (int li = 0; li < rhs.local_rows(); ++li)
      mine[static_cast<std::size_t>(lj * rhs.local_rows() + li)] = local[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
  std::vector<numeric::Complex> all(static_cast<std::size_t>(total / 2));
  MPI_Allgatherv(mine.data(), static_cast<int>(2 * mine.size()), MPI_FLOAT, all.data(), counts.data(), offsets.data(),
                 MPI_FLOAT, world_);
  const auto n = static_cast<std::size_t>(rhs.rows);
  for (int q = 0; q < processes_; ++q) {
    BlockCyclic other = rhs;
    other.myrow = q / rhs.npcol;
    other.mycol = q % rhs.npcol;
    // Offsets count floats, so half of one indexes complex values.
    const numeric::Complex* piece = all.data() + offsets[static_cast<std::size_t>(q)] / 2;
    for (int lj = 0; lj < other.local_cols(); ++lj) {
      const std::size_t d = static_cast<std::size_t>(other.global_col(lj));
      for (int li = 0; li < other.local_rows(); ++li)
        whole[d * n + static_cast<std::size_t>(other.global_row(li))] = piece[lj * other.local_rows() + li];
    }
  }
}

void DistributedAdmittance::substitute(const BlockCyclic& rhs, std::vector<numeric::Complex>& local) const {
  int desc_b[9];
  const int zero = 0, one = 1, lld = rhs.leading();
  int info = 0;
  descinit_(desc_b, &rhs.rows, &rhs.cols, &rhs.mb, &rhs.nb, &zero, &zero, &context_, &lld, &info);
  check(info, "DESCINIT");
  // Overwrites local with the solution and needs lu_ and pivots_ from factorise. The last argument
  // is the hidden Fortran length of "N".
  pcgetrs_("N", &layout_.rows, &rhs.cols, lu_.data(), &one, &one, desc_, pivots_.data(), local.data(), &one, &one,
           desc_b, &info, 1);
  check(info, "PCGETRS");
}

void DistributedAdmittance::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                                  int threads) {
  // Returns before any communication, which is sound because all processes pass the same count.
  if (count <= 0) return;
  const BlockCyclic rhs = rhs_layout(count);
  std::vector<numeric::Complex> local;
  take_local(rhs, b, local);
  substitute(rhs, local);
  // From here x is overwritten while improve still reads b, so the two must not overlap.
  gather_whole(rhs, local, x);
  improve(b, x, count, threads);
  improve(b, x, count, threads);
}

// One step of iterative improvement (the engine's MPROVC): the residual Y x - b of this
// process's rows in double precision, each process of the grid row adding the products
// of its columns, summed over the row; the correction solved with the factors and taken
// from x.
void DistributedAdmittance::improve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                                    int threads) {
  const int rows = layout_.local_rows();
  const auto urows = static_cast<std::size_t>(rows);
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<double> sum(2 * urows * static_cast<std::size_t>(count), 0.0);  // re, im of row li of direction d
  // Each direction writes its own slice of sum, so the threads need no locking.
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    double* const sr = sum.data() + 2 * urows * d;
    double* const si = sr + urows;
    for (int lj = 0; lj < layout_.local_cols(); ++lj) {
      add_column_product(sr, si, y_.data() + static_cast<std::size_t>(lj) * lld,
                         x[d * n + static_cast<std::size_t>(layout_.global_col(lj))], urows);
    }
  });
  // Afterwards every process of the grid row has the full sums for all directions, and below it
  // takes just the columns it holds.
  MPI_Allreduce(MPI_IN_PLACE, sum.data(), static_cast<int>(sum.size()), MPI_DOUBLE, MPI_SUM, row_comm_);

  // The residual in the layout of the right-hand sides: this process's rows, its columns.
  const BlockCyclic rhs = rhs_layout(count);
  std::vector<numeric::Complex> local(rhs.local_size());
  const auto rlld = static_cast<std::size_t>(rhs.leading());
  for (int lj = 0; lj < rhs.local_cols(); ++lj) {
    const auto d = static_cast<std::size_t>(rhs.global_col(lj));
    const double* const sr = sum.data() + 2 * urows * d;
    const double* const si = sr + urows;
    for (std::size_t i = 0; i < urows; ++i) {
      const numeric::Complex bi = b[d * n + static_cast<std::size_t>(layout_.global_row(static_cast<int>(i)))];
      // Subtracted in double and only then narrowed: a sum of 1.00000001 against b = 1 leaves
      // 1e-8, whereas rounding the sum to float first would leave 0.
      local[static_cast<std::size_t>(lj) * rlld + i] = {static_cast<float>(sr[i] - static_cast<double>(bi.re)),
                                                        static_cast<float>(si[i] - static_cast<double>(bi.im))};
    }
  }
  substitute(rhs, local);
  std::vector<numeric::Complex> correction(x.size());
  gather_whole(rhs, local, correction);
  // The correction e satisfies Y e = Y x - b, so Y (x - e) = b up to rounding. All processes
  // subtract the same gathered values, which keeps their copies of x equal.
  for (std::size_t k = 0; k < x.size(); ++k) x[k] = x[k] - correction[k];
}

}  // namespace study::distributed
