#include "compressed/compressed_admittance.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <random>

#include "compressed/leaf_factors.hpp"
#include "compressed/recompression.hpp"
#include "numeric/parallel.hpp"

namespace compressed {

using numeric::Complex;
using CD = std::complex<double>;

struct BlockPair {
  int row = 0, col = 0;  // clusters; row == col on the diagonal
};

struct NearBlock {
  BlockPair at;
  std::vector<Complex> a;  // rows x cols in the tree's order, column by column
};

struct FarBlock {
  BlockPair at;
  LowRankBlock lr;
};

// A block of the preconditioner: a cluster's elements and their neighbours across its
// edge, factorised together; the solve keeps the cluster's own part (restricted additive
// Schwarz), so a strongly coupled pair on either side of an edge is solved together.
struct PreconditionerBlock {
  std::vector<int> elements;  // (from 0) the cluster's own first, then its neighbours
  int own = 0;
  std::unique_ptr<LeafFactors> factors;
};

struct CompressedAdmittance::Blocks {
  std::vector<BlockPair> near_pairs, far_pairs;
  std::vector<NearBlock> near;
  std::vector<FarBlock> far;
  std::vector<PreconditionerBlock> preconditioner;
  std::vector<std::size_t> chunk_end;  // products: blocks (near, then far) [chunk_end[c-1], chunk_end[c])
};

namespace {

// Below this many complex multiply-adds a product runs on the calling thread alone.
constexpr double kThreadedProductWork = 4.0e6;
// Chunks of blocks of a product, each summed into its own vector: enough to share out
// over the cores of one machine.
constexpr std::size_t kProductChunks = 48;

// The blocks of cluster pair (a, b), a before b or a == b, each pair of mirror blocks once.
void partition(const std::vector<Cluster>& c, int a, int b, double eta, std::vector<BlockPair>& near,
               std::vector<BlockPair>& far) {
  const Cluster& ca = c[static_cast<std::size_t>(a)];
  const Cluster& cb = c[static_cast<std::size_t>(b)];
  if (a != b && admissible(ca, cb, eta)) {
    far.push_back({a, b});
  } else if (ca.leaf() && cb.leaf()) {
    near.push_back({a, b});
  } else if (a == b) {
    partition(c, ca.left, ca.left, eta, near, far);
    partition(c, ca.left, ca.right, eta, near, far);
    partition(c, ca.right, ca.right, eta, near, far);
  } else if (ca.leaf() || (!cb.leaf() && cb.size() > ca.size())) {
    partition(c, a, cb.left, eta, near, far);
    partition(c, a, cb.right, eta, near, far);
  } else {
    partition(c, ca.left, b, eta, near, far);
    partition(c, ca.right, b, eta, near, far);
  }
}

// The block counted in its size class (smaller side from 2^p to 2^(p+1) - 1); the ranks
// summed, divided by the count once every block is in.
void add_to_sizes(std::vector<FarBlocksOfSize>& sizes, const LowRankBlock& lr, int aca_rank) {
  const int side = std::min(lr.rows, lr.cols);
  std::size_t p = 0;
  while ((2 << p) <= side) ++p;
  if (sizes.size() <= p)
    for (std::size_t q = sizes.size(); q <= p; ++q) sizes.push_back({1 << q});
  FarBlocksOfSize& s = sizes[p];
  ++s.blocks;
  s.bytes += lr.bytes();
  s.mean_rank += lr.rank;
  s.mean_aca_rank += aca_rank;
}

std::span<const int> elements_of(const ClusterTree& t, const Cluster& c) {
  return std::span(t.order()).subspan(static_cast<std::size_t>(c.begin), static_cast<std::size_t>(c.size()));
}

double norm2(std::span<const Complex> a) {
  double s = 0.0;
  for (const Complex& z : a) s += double(z.re) * z.re + double(z.im) * z.im;
  return s;
}

// y += A x, A rows x cols column by column (transposed: y += A^T x).
void add_dense(const Complex* a, int rows, int cols, const Complex* x, Complex* y, bool transposed) {
  for (int j = 0; j < cols; ++j) {
    const Complex* col = a + static_cast<std::size_t>(j) * static_cast<std::size_t>(rows);
    if (!transposed) {
      const Complex xj = x[j];
      for (int i = 0; i < rows; ++i) y[i] += col[i] * xj;
    } else {
      Complex s{0.0f, 0.0f};
      for (int i = 0; i < rows; ++i) s += col[i] * x[i];
      y[j] += s;
    }
  }
}

// y += U (V^T x), U rows x k, V cols x k; t the work of k entries.
void add_low_rank(const LowRankBlock& b, const Complex* x, Complex* y, bool transposed, std::vector<CD>& t) {
  const Complex* p = transposed ? b.u.data() : b.v.data();  // applied first
  const Complex* q = transposed ? b.v.data() : b.u.data();
  const auto inner = static_cast<std::size_t>(transposed ? b.rows : b.cols);
  const auto outer = static_cast<std::size_t>(transposed ? b.cols : b.rows);
  t.assign(static_cast<std::size_t>(b.rank), CD{});
  for (std::size_t k = 0; k < t.size(); ++k) {
    const Complex* pk = p + k * inner;
    double re = 0.0, im = 0.0;
    for (std::size_t j = 0; j < inner; ++j) {
      re += double(pk[j].re) * x[j].re - double(pk[j].im) * x[j].im;
      im += double(pk[j].re) * x[j].im + double(pk[j].im) * x[j].re;
    }
    t[k] = {re, im};
  }
  for (std::size_t k = 0; k < t.size(); ++k) {
    const Complex tk{static_cast<float>(t[k].real()), static_cast<float>(t[k].imag())};
    const Complex* qk = q + k * outer;
    for (std::size_t i = 0; i < outer; ++i) y[i] += qk[i] * tk;
  }
}

}  // namespace

CompressedAdmittance::CompressedAdmittance(const coupling::FillPreparation& fill, const CompressionOptions& options)
    : entries_(fill),
      tree_(fill.x, fill.y, options.leaf_size),
      threads_(options.threads),
      blocks_(std::make_unique<Blocks>()) {
  if (tree_.size() > 0) partition(tree_.clusters(), 0, 0, options.eta, blocks_->near_pairs, blocks_->far_pairs);
  numeric::ProgressCounter progress(options.progress, blocks_->near_pairs.size() + blocks_->far_pairs.size());
  build_far(options, progress);
  build_near(options, progress);
  build_preconditioner(fill, options.preconditioner_size, options.preconditioner_overlap);
  plan_products();
}

CompressedAdmittance::~CompressedAdmittance() = default;

void CompressedAdmittance::build_far(const CompressionOptions& options, numeric::ProgressCounter& progress) {
  Blocks& b = *blocks_;
  std::vector<std::optional<LowRankBlock>> lr(b.far_pairs.size());
  std::vector<int> aca_rank(b.far_pairs.size(), 0);
  const auto& c = tree_.clusters();
  numeric::run_parts(b.far_pairs.size(), threads_, [&](std::size_t k) {
    const Cluster& rows = c[static_cast<std::size_t>(b.far_pairs[k].row)];
    const Cluster& cols = c[static_cast<std::size_t>(b.far_pairs[k].col)];
    const std::span<const int> re = elements_of(tree_, rows), ce = elements_of(tree_, cols);
    const auto row = [&](int i, std::span<Complex> out) { entries_.block(re.subspan(static_cast<std::size_t>(i), 1), ce, out); };
    const auto column = [&](int j, std::span<Complex> out) { entries_.block(re, ce.subspan(static_cast<std::size_t>(j), 1), out); };
    // A rank beyond half the smaller side holds more than the whole block (k (m + n) > m n).
    const int most = std::min(rows.size(), cols.size()) / 2;
    // The block's share of the error budget tolerance x |Y|_F, |Y|_F at least the
    // diagonal's 2 sqrt(N): tolerance x 2 sqrt(m n / N).
    const double absolute = options.tolerance * 2.0 * std::sqrt(double(rows.size()) * cols.size() / size());
    lr[k] = cross_approximation(rows.size(), cols.size(), row, column, options.tolerance, absolute, most);
    if (lr[k]) {
      aca_rank[k] = lr[k]->rank;
      // The truncation may drop half of what the cross approximation's stopping rule
      // allows: the error of entries sampled anew then grows little (at 16 384 elements
      // 1.3e-5 of |Y| against 1.2e-5 without it; dropping the whole allowance gave 1.4e-5).
      if (options.recompress) recompress(*lr[k], 0.5 * std::max(options.tolerance * lr[k]->norm, absolute));
      // Held whole when that is no more than its recompressed factors.
      if (static_cast<double>(lr[k]->rank) * (rows.size() + cols.size()) >= double(rows.size()) * cols.size()) lr[k].reset();
    }
    progress.part_done();
  });
  double error2 = 0.0, norm2_far = 0.0, ranks = 0.0, aca_ranks = 0.0;
  std::vector<BlockPair> far_pairs;
  for (std::size_t k = 0; k < lr.size(); ++k) {
    if (!lr[k]) {  // held whole after all
      b.near_pairs.push_back(b.far_pairs[k]);
      continue;
    }
    error2 += lr[k]->error * lr[k]->error;
    norm2_far += 2.0 * lr[k]->norm * lr[k]->norm;  // the block and its mirror
    ranks += lr[k]->rank;
    aca_ranks += aca_rank[k];
    add_to_sizes(figures_.far_by_size, *lr[k], aca_rank[k]);
    figures_.largest_rank = std::max(figures_.largest_rank, lr[k]->rank);
    figures_.far_bytes += lr[k]->bytes();
    far_pairs.push_back(b.far_pairs[k]);
    b.far.push_back({b.far_pairs[k], std::move(*lr[k])});
  }
  b.far_pairs = std::move(far_pairs);
  figures_.far_blocks = b.far.size();
  figures_.mean_rank = b.far.empty() ? 0.0 : ranks / static_cast<double>(b.far.size());
  figures_.mean_aca_rank = b.far.empty() ? 0.0 : aca_ranks / static_cast<double>(b.far.size());
  for (FarBlocksOfSize& s : figures_.far_by_size)
    if (s.blocks > 0) s.mean_rank /= static_cast<double>(s.blocks), s.mean_aca_rank /= static_cast<double>(s.blocks);
  figures_.estimated_error = 2.0 * error2;  // squared, both halves; divided by |Y|^2 in build_near
  figures_.matrix_norm = norm2_far;         // squared until build_near
}

void CompressedAdmittance::build_near(const CompressionOptions&, numeric::ProgressCounter& progress) {
  Blocks& b = *blocks_;
  const auto& c = tree_.clusters();
  b.near.resize(b.near_pairs.size());
  numeric::run_parts(b.near_pairs.size(), threads_, [&](std::size_t k) {
    const Cluster& rows = c[static_cast<std::size_t>(b.near_pairs[k].row)];
    const Cluster& cols = c[static_cast<std::size_t>(b.near_pairs[k].col)];
    b.near[k].at = b.near_pairs[k];
    b.near[k].a.resize(static_cast<std::size_t>(rows.size()) * static_cast<std::size_t>(cols.size()));
    entries_.block(elements_of(tree_, rows), elements_of(tree_, cols), b.near[k].a);
    progress.part_done();
  });
  double norm2_near = 0.0;
  for (const NearBlock& nb : b.near) {
    norm2_near += (nb.at.row == nb.at.col ? 1.0 : 2.0) * norm2(nb.a);
    figures_.near_bytes += nb.a.size() * sizeof(Complex);
  }
  figures_.near_blocks = b.near.size();
  figures_.matrix_norm = std::sqrt(figures_.matrix_norm + norm2_near);
  figures_.estimated_error =
      figures_.matrix_norm > 0.0 ? std::sqrt(figures_.estimated_error) / figures_.matrix_norm : 0.0;
}

namespace {

// The preconditioner's clusters: the largest of at most `most` elements (a leaf when its
// parent is larger), in the tree's order.
void preconditioner_clusters(const std::vector<Cluster>& c, int at, int most, std::vector<int>& out) {
  const Cluster& k = c[static_cast<std::size_t>(at)];
  if (k.size() <= most || k.leaf()) {
    out.push_back(at);
    return;
  }
  preconditioner_clusters(c, k.left, most, out);
  preconditioner_clusters(c, k.right, most, out);
}

bool inside(const Cluster& part, const Cluster& whole) { return part.begin >= whole.begin && part.end <= whole.end; }

// The mean distance between neighbours in a cluster: the side of the square each element
// holds in its bounding box (of a row of elements: its length over their count).
double mean_spacing(const Cluster& k) {
  const double area = (k.high[0] - k.low[0]) * (k.high[1] - k.low[1]);
  return area > 0.0 ? std::sqrt(area / k.size()) : k.diameter() / std::max(1, k.size() - 1);
}

// The elements of other clusters than `whole` within `reach` of its bounding box, appended
// in the tree's order.
void add_neighbours(const ClusterTree& t, const coupling::FillPreparation& fill, const Cluster& whole, double reach,
                    std::vector<int>& out) {
  const auto& c = t.clusters();
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const Cluster& k = c[static_cast<std::size_t>(stack.back())];
    stack.pop_back();
    if (inside(k, whole) || box_distance(k, whole) > reach) continue;
    if (!k.leaf()) {
      stack.push_back(k.right);
      stack.push_back(k.left);
      continue;
    }
    for (int p = k.begin; p < k.end; ++p) {
      const int e = t.order()[static_cast<std::size_t>(p)];
      const double px = fill.x[static_cast<std::size_t>(e)], py = fill.y[static_cast<std::size_t>(e)];
      const double dx = std::max({0.0, whole.low[0] - px, px - whole.high[0]});
      const double dy = std::max({0.0, whole.low[1] - py, py - whole.high[1]});
      if (std::hypot(dx, dy) <= reach) out.push_back(e);
    }
  }
}

}  // namespace

// Each preconditioner cluster's block, widened by the elements of other clusters within
// the overlap of its bounding box, computed by the fill and factorised.
void CompressedAdmittance::build_preconditioner(const coupling::FillPreparation& fill, int most, double overlap) {
  Blocks& b = *blocks_;
  const auto& c = tree_.clusters();
  std::vector<int> roots;
  if (size() > 0) preconditioner_clusters(c, 0, std::max(1, most), roots);
  b.preconditioner.resize(roots.size());
  numeric::run_parts(roots.size(), threads_, [&](std::size_t k) {
    PreconditionerBlock& p = b.preconditioner[k];
    const Cluster& whole = c[static_cast<std::size_t>(roots[k])];
    const std::span<const int> own = elements_of(tree_, whole);
    p.elements.assign(own.begin(), own.end());
    p.own = whole.size();
    if (overlap > 0.0) add_neighbours(tree_, fill, whole, overlap * mean_spacing(whole), p.elements);
    const auto m = p.elements.size();
    std::vector<Complex> d(m * m);
    entries_.block(p.elements, p.elements, d);
    p.factors = std::make_unique<LeafFactors>(roots[k], static_cast<int>(m), d);
  });
  for (const PreconditionerBlock& p : b.preconditioner) {
    figures_.preconditioner_bytes += p.factors->bytes() + p.elements.size() * sizeof(int);
    figures_.preconditioner_elements += p.elements.size();
  }
}

// Chunks of blocks of about equal work, each added into its own vector by one thread.
void CompressedAdmittance::plan_products() {
  Blocks& b = *blocks_;
  const auto& c = tree_.clusters();
  std::vector<double> cost;
  for (const NearBlock& nb : b.near) cost.push_back((nb.at.row == nb.at.col ? 1.0 : 2.0) * static_cast<double>(nb.a.size()));
  for (const FarBlock& fb : b.far) cost.push_back(2.0 * static_cast<double>(fb.lr.u.size() + fb.lr.v.size()));
  (void)c;
  double total = 0.0;
  for (double w : cost) total += w;
  // A small matrix is one chunk on the calling thread: starting threads would cost more
  // than its product (the analyses of a small array make thousands of products). The
  // chunks do not depend on the thread count, nor their sums' order: the same bits on any
  // number of threads.
  const std::size_t chunks = total < kThreadedProductWork ? 1 : kProductChunks;
  product_threads_ = chunks == 1 ? 1 : threads_;
  team_ = std::make_unique<numeric::WorkerTeam>(product_threads_);
  double done = 0.0;
  for (std::size_t k = 0; k < cost.size(); ++k) {
    done += cost[k];
    if (done >= total * static_cast<double>(b.chunk_end.size() + 1) / static_cast<double>(chunks)) b.chunk_end.push_back(k + 1);
  }
  if (b.chunk_end.empty() || b.chunk_end.back() != cost.size()) b.chunk_end.push_back(cost.size());
}

void CompressedAdmittance::multiply_one(std::span<const Complex> x, std::span<Complex> y) const {
  const Blocks& b = *blocks_;
  const auto n = static_cast<std::size_t>(size());
  const auto& c = tree_.clusters();
  const std::vector<int>& order = tree_.order();
  std::vector<Complex>& xt = tree_order_;
  xt.resize(n);
  for (std::size_t p = 0; p < n; ++p) xt[p] = x[static_cast<std::size_t>(order[p])];
  std::vector<std::vector<Complex>>& part = partial_;
  part.resize(b.chunk_end.size());
  team_->run(b.chunk_end.size(), [&](std::size_t k) {
    std::vector<Complex>& acc = part[k];
    acc.assign(n, Complex{0.0f, 0.0f});
    std::vector<CD> t;
    for (std::size_t i = k == 0 ? 0 : b.chunk_end[k - 1]; i < b.chunk_end[k]; ++i) {
      const BlockPair at = i < b.near.size() ? b.near[i].at : b.far[i - b.near.size()].at;
      const Cluster& rc = c[static_cast<std::size_t>(at.row)];
      const Cluster& cc = c[static_cast<std::size_t>(at.col)];
      const auto r0 = static_cast<std::size_t>(rc.begin), c0 = static_cast<std::size_t>(cc.begin);
      if (i < b.near.size()) {
        const Complex* a = b.near[i].a.data();
        add_dense(a, rc.size(), cc.size(), xt.data() + c0, acc.data() + r0, false);
        if (at.row != at.col) add_dense(a, rc.size(), cc.size(), xt.data() + r0, acc.data() + c0, true);
      } else {
        const LowRankBlock& lr = b.far[i - b.near.size()].lr;
        add_low_rank(lr, xt.data() + c0, acc.data() + r0, false, t);
        add_low_rank(lr, xt.data() + r0, acc.data() + c0, true, t);
      }
    }
  });
  // The chunks' sums, in a fixed order: the same bits for any thread count.
  const std::size_t pieces = 64;
  team_->run(pieces, [&](std::size_t s) {
    for (std::size_t p = s * n / pieces; p < (s + 1) * n / pieces; ++p) {
      Complex sum{0.0f, 0.0f};
      for (const std::vector<Complex>& acc : part) sum += acc[p];
      y[static_cast<std::size_t>(order[p])] = sum;
    }
  });
}

void CompressedAdmittance::multiply(std::span<const Complex> x, std::span<Complex> y, int count) const {
  const auto n = static_cast<std::size_t>(size());
  for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d) multiply_one(x.subspan(d * n, n), y.subspan(d * n, n));
}

void CompressedAdmittance::precondition(std::span<const Complex> r, std::span<Complex> z) const {
  const Blocks& b = *blocks_;
  team_->run(b.preconditioner.size(), [&](std::size_t k) {
    const PreconditionerBlock& p = b.preconditioner[k];
    std::vector<CD> v(p.elements.size());
    for (std::size_t i = 0; i < v.size(); ++i) {
      const Complex ri = r[static_cast<std::size_t>(p.elements[i])];
      v[i] = {ri.re, ri.im};
    }
    p.factors->solve(v);
    for (std::size_t i = 0; i < static_cast<std::size_t>(p.own); ++i)
      z[static_cast<std::size_t>(p.elements[i])] = {static_cast<float>(v[i].real()), static_cast<float>(v[i].imag())};
  });
}

std::optional<std::pair<int, int>> CompressedAdmittance::non_finite_entry() const {
  const auto finite = [](const Complex& z) { return std::isfinite(z.re) && std::isfinite(z.im); };
  const auto& c = tree_.clusters();
  const auto element = [&](int cluster, std::size_t k) {
    return tree_.order()[static_cast<std::size_t>(c[static_cast<std::size_t>(cluster)].begin) + k] + 1;
  };
  for (const NearBlock& nb : blocks_->near) {
    const auto rows = static_cast<std::size_t>(c[static_cast<std::size_t>(nb.at.row)].size());
    for (std::size_t k = 0; k < nb.a.size(); ++k)
      if (!finite(nb.a[k])) return std::pair(element(nb.at.row, k % rows), element(nb.at.col, k / rows));
  }
  for (const FarBlock& fb : blocks_->far)
    if (!std::all_of(fb.lr.u.begin(), fb.lr.u.end(), finite) || !std::all_of(fb.lr.v.begin(), fb.lr.v.end(), finite))
      return std::pair(element(fb.at.row, 0), element(fb.at.col, 0));
  return std::nullopt;
}

Complex CompressedAdmittance::entry(int i, int j) const {
  const int rows[1] = {i - 1}, cols[1] = {j - 1};
  Complex out[1];
  entries_.block(rows, cols, out);
  return out[0];
}

void CompressedAdmittance::column(int j, std::span<Complex> out) const {
  std::vector<int> rows(static_cast<std::size_t>(size()));
  for (std::size_t i = 0; i < rows.size(); ++i) rows[i] = static_cast<int>(i);
  const int cols[1] = {j - 1};
  entries_.block(rows, cols, out);
}

double CompressedAdmittance::sampled_error(int samples, std::uint64_t seed) const {
  const Blocks& b = *blocks_;
  if (b.far.empty() || samples <= 0 || figures_.matrix_norm == 0.0) return 0.0;
  // Entries drawn uniformly over the far blocks' entries.
  std::vector<double> cumulative;
  double total = 0.0;
  for (const FarBlock& fb : b.far) cumulative.push_back(total += double(fb.lr.rows) * fb.lr.cols);
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> share(0.0, 1.0);
  const auto& c = tree_.clusters();
  double diff2 = 0.0;
  for (int s = 0; s < samples; ++s) {
    const std::size_t k = static_cast<std::size_t>(
        std::upper_bound(cumulative.begin(), cumulative.end(), share(random) * total) - cumulative.begin());
    const FarBlock& fb = b.far[std::min(k, b.far.size() - 1)];
    const int i = std::min(fb.lr.rows - 1, static_cast<int>(share(random) * fb.lr.rows));
    const int j = std::min(fb.lr.cols - 1, static_cast<int>(share(random) * fb.lr.cols));
    CD approx{};
    for (int r = 0; r < fb.lr.rank; ++r) {
      const Complex u = fb.lr.u[static_cast<std::size_t>(r) * static_cast<std::size_t>(fb.lr.rows) + static_cast<std::size_t>(i)];
      const Complex v = fb.lr.v[static_cast<std::size_t>(r) * static_cast<std::size_t>(fb.lr.cols) + static_cast<std::size_t>(j)];
      approx += CD(u.re, u.im) * CD(v.re, v.im);
    }
    const int row = tree_.order()[static_cast<std::size_t>(c[static_cast<std::size_t>(fb.at.row)].begin + i)];
    const int col = tree_.order()[static_cast<std::size_t>(c[static_cast<std::size_t>(fb.at.col)].begin + j)];
    const Complex exact = entry(row + 1, col + 1);
    diff2 += std::norm(approx - CD(exact.re, exact.im));
  }
  // Both halves of the matrix hold the far blocks' entries.
  return std::sqrt(2.0 * diff2 * total / samples) / figures_.matrix_norm;
}

numeric::LinearOperator operator_of(const CompressedAdmittance& y) {
  return {y.size(), [&y](std::span<const numeric::Complex> x, std::span<numeric::Complex> out) { y.multiply(x, out); },
          [&y](std::span<const numeric::Complex> r, std::span<numeric::Complex> z) { y.precondition(r, z); }};
}

}  // namespace compressed
