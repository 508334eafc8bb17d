#pragma once
// The mutual admittance matrix of an irregular array held compressed (a hierarchical
// matrix): the elements are put in a cluster tree (cluster_tree.hpp), the matrix is cut
// into blocks between pairs of clusters, the blocks of clusters close together are held
// whole (the near field) and those of clusters far apart as low-rank products from
// adaptive cross approximation (cross_approximation.hpp). Storage and a product Y x grow
// as N log N times the far blocks' ranks, which grow slowly with the clusters' size in
// wavelengths (measured: as N^1.33 to N^1.42 from 4096 to 100 000 elements, docs/cluster.md),
// against N^2 for the whole matrix.
//
// Every entry computed is the ordinary fill's, bit for bit (admittance_entries.hpp); the
// far blocks are good to the compression tolerance, relative to each block's own norm or
// to its share of the matrix's.
// The matrix is symmetric entry for entry (both halves of the fill take the same
// displacement), so of each pair of mirror blocks one is held and the other used
// transposed.
//
// Each far block's cross approximation is then recompressed to the least rank its
// tolerance allows (recompression.hpp): 17 % lower ranks. A block is held whole only
// where that is no more than its recompressed factors.
//
// The iterative solve's preconditioner solves the block of each of the largest clusters
// of at most 256 elements (four leaves) widened by the elements of other clusters within
// one mean spacing of its bounding box, and keeps the cluster's own part of the solution
// (restricted additive Schwarz): the strong coupling of neighbours is solved exactly on
// both sides of every cluster edge, what remains is the weaker coupling between clusters.
// Measured on the random array of nearly touching patches (bench/compressed_path.cpp):
// blocks ending at the cluster edge took 1 795 iterations a direction at 16 384 elements,
// the widened blocks 16; on the sunflower 29 against 16, for 1.23 times the elements per
// block (its factors in single precision, 3 kB per element).

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "compressed/admittance_entries.hpp"
#include "compressed/cluster_tree.hpp"
#include "compressed/cross_approximation.hpp"
#include "coupling/element_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/iterative_solve.hpp"
#include "numeric/progress.hpp"
#include "numeric/worker_team.hpp"

namespace compressed {

// The default compression tolerance: each far block to 1e-5 of its own Frobenius norm or
// of its share of the matrix's. Measured on random, spiral, thinned and jittered arrays of
// 1024 to 16 384 coupled patches (tests/compressed, bench/compressed_path.cpp): the
// currents then agree with the dense solve to 5e-6 to 3e-5 relative (2-norm), inside the
// 1e-4 the path promises, with the margin the rounding of single-precision blocks needs.
inline constexpr double kDefaultTolerance = 1e-5;

struct CompressionOptions {
  double tolerance = kDefaultTolerance;  // of each far block, relative to its norm
  double eta = 1.5;                      // admissible: larger diameter <= eta x distance
  int leaf_size = 64;                    // elements of a leaf cluster at most
  int preconditioner_size = 256;         // elements of a preconditioner block at most
  double preconditioner_overlap = 1.0;   // its neighbours across its edge: within so many mean spacings
  bool recompress = true;                // far blocks brought to their least rank (recompression.hpp)
  int threads = 0;                       // 0: all cores
  numeric::Progress progress{};          // told the share of the blocks built
};

// The far blocks of one size: the smaller side of each between `side` and 2 side - 1.
struct FarBlocksOfSize {
  int side = 0;
  std::size_t blocks = 0, bytes = 0;
  double mean_rank = 0.0, mean_aca_rank = 0.0;  // kept, and as the cross approximation found it
};

// What the compression holds and how good it is.
struct CompressionFigures {
  std::size_t near_blocks = 0, far_blocks = 0;
  std::size_t near_bytes = 0, far_bytes = 0, preconditioner_bytes = 0;
  std::size_t preconditioner_elements = 0;  // over its blocks, the overlaps counted in each
  int largest_rank = 0;
  double mean_rank = 0.0;
  double mean_aca_rank = 0.0;      // before the recompression
  std::vector<FarBlocksOfSize> far_by_size;  // smallest side first
  double matrix_norm = 0.0;        // estimate of |Y|_F
  double estimated_error = 0.0;    // the cross approximation's own estimate of |Y - Yc|_F / |Y|_F
  std::size_t bytes() const { return near_bytes + far_bytes + preconditioner_bytes; }
  // The share of the whole matrix's 8 N^2 bytes held.
  double share_of_dense(int n) const { return static_cast<double>(bytes()) / (8.0 * n * static_cast<double>(n)); }
};

class CompressedAdmittance {
 public:
  CompressedAdmittance(const coupling::FillPreparation& fill, const CompressionOptions& options = {});
  ~CompressedAdmittance();

  int size() const { return tree_.size(); }
  // YMUT(m, m): (2.0, 0.0), as the fill puts it.
  numeric::Complex diagonal() const { return {2.0f, 0.0f}; }
  // Entry (i, j), both from 1, computed by the fill (not from the compressed blocks).
  numeric::Complex entry(int i, int j) const;
  // Column j (from 1) into out (N entries), computed by the fill in one batch.
  void column(int j, std::span<numeric::Complex> out) const;

  // y = Y x for `count` vectors of N entries one after another (compressed Y). One product
  // or preconditioning at a time per object (it owns the threads and the partial sums).
  void multiply(std::span<const numeric::Complex> x, std::span<numeric::Complex> y, int count = 1) const;
  // z = D^-1 r, D the block diagonal of the preconditioner clusters' own blocks.
  void precondition(std::span<const numeric::Complex> r, std::span<numeric::Complex> z) const;

  const CompressionFigures& figures() const { return figures_; }
  // Elements i, j (from 1) of an entry that is not finite (touching patches), or of the
  // first row and column of a far block whose factors hold one; nothing when all are.
  std::optional<std::pair<int, int>> non_finite_entry() const;
  // |Y - Yc|_F / |Y|_F estimated from `samples` entries of the far blocks drawn at random
  // (seeded: the same draws each time) and computed anew by the fill.
  double sampled_error(int samples, std::uint64_t seed = 1) const;

 private:
  struct Blocks;
  void build_near(const CompressionOptions& options, numeric::ProgressCounter& progress);
  void build_far(const CompressionOptions& options, numeric::ProgressCounter& progress);
  void build_preconditioner(const coupling::FillPreparation& fill, int most, double overlap);
  void plan_products();
  void multiply_one(std::span<const numeric::Complex> x, std::span<numeric::Complex> y) const;

  AdmittanceEntries entries_;
  ClusterTree tree_;
  int threads_;
  int product_threads_ = 1;  // of the products and the preconditioner: 1 for a small matrix
  std::unique_ptr<Blocks> blocks_;
  // The threads of the products, kept for the object's life: an iterative solve makes
  // hundreds of products of milliseconds each.
  std::unique_ptr<numeric::WorkerTeam> team_;
  mutable std::vector<std::vector<numeric::Complex>> partial_;  // per chunk of blocks
  mutable std::vector<numeric::Complex> tree_order_;
  CompressionFigures figures_;
};

// The admittance's products and preconditioner as the operator of the iterative solve
// and of the figures from products (numeric/iterative_solve.hpp, product_figures.hpp);
// `y` must outlive it.
numeric::LinearOperator operator_of(const CompressedAdmittance& y);

}  // namespace compressed
