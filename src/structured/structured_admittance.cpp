#include "structured/structured_admittance.hpp"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "numeric/parallel.hpp"
#include <string>

namespace structured {
namespace {

// Complex product written out (std::complex's operator checks for infinities on the way).
inline std::complex<float> times(std::complex<float> a, std::complex<float> b) {
  return {a.real() * b.real() - a.imag() * b.imag(), a.real() * b.imag() + a.imag() * b.real()};
}

struct Difference {
  int s, t;
};

// Whether the fill takes difference (s, t) as it stands (a later element seen from an
// earlier one in the listing's order) rather than its opposite: across the rows, or along
// a row when it lies in one.
bool later_from_earlier(const LatticeSites& l, int s, int t) {
  const double ox = s * l.a1[0] + t * l.a2[0], oy = s * l.a1[1] + t * l.a2[1];
  const double across = ox * l.across[0] + oy * l.across[1];
  const double row = 1e-6 * std::sqrt(l.a1[0] * l.a1[0] + l.a1[1] * l.a1[1]);
  if (std::fabs(across) > row) return across > 0.0;
  return ox * l.along[0] + oy * l.along[1] > 0.0;
}

// The differences the fill computes: of each pair (s, t), (-s, -t) the one it takes.
std::vector<Difference> computed_differences(const LatticeSites& l) {
  std::vector<Difference> d;
  d.reserve(static_cast<std::size_t>(2 * l.extent1 - 1) * static_cast<std::size_t>(l.extent2));
  for (int t = 1 - l.extent2; t < l.extent2; ++t)
    for (int s = 1 - l.extent1; s < l.extent1; ++s)
      if (later_from_earlier(l, s, t)) d.push_back({s, t});
  return d;
}

// The admittance of each difference by the ordinary fill: a block of one row whose first
// element sits at (0, 0) and the others at the differences, so that every entry is the
// fill's value at exactly that displacement.
std::vector<numeric::Complex> difference_admittances(const coupling::FillPreparation& fill, const LatticeSites& l,
                                                     const std::vector<Difference>& diff,
                                                     const coupling::FillOptions& options) {
  std::vector<float> x(diff.size() + 1, 0.0f), y(diff.size() + 1, 0.0f);
  for (std::size_t k = 0; k < diff.size(); ++k) {
    x[k + 1] = static_cast<float>(diff[k].s * l.a1[0] + diff[k].t * l.a2[0]);
    y[k + 1] = static_cast<float>(diff[k].s * l.a1[1] + diff[k].t * l.a2[1]);
  }
  std::vector<numeric::Complex> value(diff.size());
  if (diff.empty()) return value;
  const coupling::MatrixBlock row{1, 1, 2, static_cast<int>(diff.size()) + 1};
  coupling::fill_mutual_block(row, {value, 1}, x, y, fill.model, fill.edges, fill.q, options);
  return value;
}

}  // namespace

StructuredAdmittance::StructuredAdmittance(const coupling::FillPreparation& fill, const LatticeSites& lattice,
                                           const coupling::FillOptions& options)
    : d_(std::make_shared<Data>()) {
  d_->lattice = lattice;
  if (!lattice.on_lattice) throw std::invalid_argument("The array is not on a lattice: " + lattice.why_not);
  if (lattice.site.size() != fill.x.size())
    throw std::invalid_argument("The lattice holds " + std::to_string(lattice.site.size()) + " elements; the array has " +
                                std::to_string(fill.x.size()));
  const int e1 = lattice.extent1, e2 = lattice.extent2;
  const std::vector<Difference> diff = computed_differences(lattice);
  const std::vector<numeric::Complex> value = difference_admittances(fill, lattice, diff, options);

  // Every difference and its opposite (the matrix is symmetric); (0, 0) the diagonal.
  d_->table.assign(static_cast<std::size_t>(2 * e1 - 1) * static_cast<std::size_t>(2 * e2 - 1), numeric::Complex{2.0f, 0.0f});
  for (std::size_t k = 0; k < diff.size(); ++k) {
    d_->table[table_index(diff[k].s, diff[k].t)] = value[k];
    d_->table[table_index(-diff[k].s, -diff[k].t)] = value[k];
  }

  threads_ = options.threads;
  work_ = std::make_unique<FftGrid>(fft_friendly_size(2 * e1 - 1), fft_friendly_size(2 * e2 - 1), threads_);
  const int m1 = work_->rows(), m2 = work_->cols();
  d_->site.resize(lattice.site.size());
  for (std::size_t k = 0; k < d_->site.size(); ++k)
    d_->site[k] = lattice.site[k] % e1 + static_cast<std::int64_t>(m1) * (lattice.site[k] / e1);

  // The kernel over the padded grid: difference (s, t) at (s mod m1, t mod m2), both halves.
  work_->clear();
  std::complex<float>* g = work_->data();
  const auto wrap = [](int v, int m) { return static_cast<std::size_t>(v < 0 ? v + m : v); };
  for (int t = 1 - e2; t < e2; ++t) {
    for (int s = 1 - e1; s < e1; ++s) {
      const numeric::Complex k = d_->table[table_index(s, t)];
      g[wrap(s, m1) + static_cast<std::size_t>(m1) * wrap(t, m2)] = {k.re, k.im};
    }
  }
  work_->forward();
  const float scale = 1.0f / static_cast<float>(work_->size());
  d_->spectrum.assign(g, g + work_->size());
  for (auto& v : d_->spectrum) v *= scale;
}

std::size_t StructuredAdmittance::table_index(int s, int t) const {
  const int e1 = d_->lattice.extent1, e2 = d_->lattice.extent2;
  return static_cast<std::size_t>(s + e1 - 1) + static_cast<std::size_t>(2 * e1 - 1) * static_cast<std::size_t>(t + e2 - 1);
}

numeric::Complex StructuredAdmittance::entry(int i, int j) const {
  const std::int64_t e1 = d_->lattice.extent1;
  const auto a = d_->lattice.site[static_cast<std::size_t>(i - 1)], b = d_->lattice.site[static_cast<std::size_t>(j - 1)];
  return d_->table[table_index(static_cast<int>(b % e1 - a % e1), static_cast<int>(b / e1 - a / e1))];
}

void StructuredAdmittance::scatter(std::span<const numeric::Complex> x) const {
  work_->clear();
  std::complex<float>* g = work_->data();
  for (std::size_t k = 0; k < d_->site.size(); ++k) g[d_->site[k]] = {x[k].re, x[k].im};
  work_->forward();
}

void StructuredAdmittance::gather(std::span<numeric::Complex> y) const {
  work_->backward();
  const std::complex<float>* g = work_->data();
  for (std::size_t k = 0; k < d_->site.size(); ++k) y[k] = {g[d_->site[k]].real(), g[d_->site[k]].imag()};
}

void StructuredAdmittance::multiply(std::span<const numeric::Complex> x, std::span<numeric::Complex> y,
                                    int count) const {
  const std::size_t n = d_->site.size();
  for (int d = 0; d < count; ++d) {
    scatter(x.subspan(static_cast<std::size_t>(d) * n, n));
    std::complex<float>* g = work_->data();
    for (std::size_t p = 0; p < d_->spectrum.size(); ++p) g[p] = times(g[p], d_->spectrum[p]);
    gather(y.subspan(static_cast<std::size_t>(d) * n, n));
  }
}

void StructuredAdmittance::precondition(std::span<const numeric::Complex> r, std::span<numeric::Complex> z) const {
  scatter(r);
  std::complex<float>* g = work_->data();
  const float m = static_cast<float>(work_->size());
  for (std::size_t p = 0; p < d_->spectrum.size(); ++p) {
    const std::complex<float> c = d_->spectrum[p] * m;
    const float d = c.real() * c.real() + c.imag() * c.imag();
    if (d == 0.0f) throw std::runtime_error("The lattice's admittance has a zero Floquet mode; it cannot precondition");
    // g / (c m): the conjugate of c over |c|^2, and the grid size once more.
    g[p] = times(g[p], {c.real() / d / m, -c.imag() / d / m});
  }
  gather(z);
}

StructuredAdmittance::StructuredAdmittance(std::shared_ptr<Data> data, int rows, int cols, int threads)
    : d_(std::move(data)), work_(std::make_unique<FftGrid>(rows, cols, threads)), threads_(threads) {}

namespace {

// Whether the grid's transforms give the same bits on one thread as on `threads`: a
// forward and a backward transform of the same values by both plans.
bool one_thread_rounds_alike(int rows, int cols, int threads) {
  if (numeric::worker_count(threads) <= 1) return true;
  FftGrid one(rows, cols, 1), many(rows, cols, threads);
  std::uint32_t state = 12345u;
  for (std::size_t p = 0; p < one.size(); ++p) {
    const auto next = [&state] { return static_cast<float>((state = state * 1664525u + 1013904223u) >> 8) / 16777216.0f - 0.5f; };
    const float re = next();
    one.data()[p] = many.data()[p] = {re, next()};
  }
  const auto same = [&] { return std::memcmp(one.data(), many.data(), one.size() * sizeof(std::complex<float>)) == 0; };
  one.forward(), many.forward();
  if (!same()) return false;
  one.backward(), many.backward();
  return same();
}

}  // namespace

StructuredAdmittance StructuredAdmittance::sharing() const {
  std::call_once(d_->probed, [this] {
    d_->sharing_threads = one_thread_rounds_alike(work_->rows(), work_->cols(), threads_) ? 1 : threads_;
  });
  return StructuredAdmittance(d_, work_->rows(), work_->cols(), d_->sharing_threads);
}

std::size_t StructuredAdmittance::bytes() const {
  return d_->table.size() * sizeof(numeric::Complex) + 2 * d_->spectrum.size() * sizeof(std::complex<float>) +
         d_->site.size() * sizeof(std::int64_t) + d_->lattice.site.size() * sizeof(std::int64_t);
}

numeric::LinearOperator operator_of(const StructuredAdmittance& y) {
  return {y.size(), [&y](std::span<const numeric::Complex> x, std::span<numeric::Complex> out) { y.multiply(x, out); },
          [&y](std::span<const numeric::Complex> r, std::span<numeric::Complex> z) { y.precondition(r, z); }};
}

}  // namespace structured
