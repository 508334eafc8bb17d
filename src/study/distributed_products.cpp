// What the array analyses ask of the distributed matrix besides solves: the active
// admittance of every element (a product of Y's columns with the currents), the coupled
// efficiency (sums of |x_i| |x_j| Re Y(j, i)), and the products with the array's own
// admittance and its Hermitian part that the port power balance and the passivity figure
// read, each process summing its own blocks in double precision, the sums added on
// process 0.

#include <algorithm>
#include <cmath>

#include "study/distributed_admittance.hpp"
#include "numeric/parallel.hpp"

namespace study::distributed {

std::vector<numeric::Complex> DistributedAdmittance::diagonal() const {
  const auto n = static_cast<std::size_t>(layout_.rows);
  std::vector<float> d(2 * n, 0.0f);  // re, im of each; zero where another process holds it
  const auto lld = static_cast<std::size_t>(layout_.leading());
  for (int lj = 0; lj < layout_.local_cols(); ++lj)
    for (int li = 0; li < layout_.local_rows(); ++li)
      if (layout_.global_row(li) == layout_.global_col(lj)) {
        const numeric::Complex a = y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
        const auto g = static_cast<std::size_t>(layout_.global_row(li));
        d[2 * g] = a.re, d[2 * g + 1] = a.im;
      }
  MPI_Allreduce(MPI_IN_PLACE, d.data(), static_cast<int>(d.size()), MPI_FLOAT, MPI_SUM, world_);
  std::vector<numeric::Complex> out(n);
  for (std::size_t g = 0; g < n; ++g) out[g] = {d[2 * g], d[2 * g + 1]};
  return out;
}

// t(m) = sum over j != m of Y(j, m) x(j) for every element m and direction: each process
// its rows of its columns, the sums added on process 0. On process 0 the active
// admittance Y(m,m)/2 + t(m)/x(m), nothing where x(m) is zero.
void DistributedAdmittance::active_admittances(std::span<const numeric::Complex> x, int count,
                                               std::span<std::optional<numeric::Complex>> out, int threads) const {
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<double> t(2 * n * static_cast<std::size_t>(count), 0.0);
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    const numeric::Complex* xd = x.data() + d * n;
    for (int lj = 0; lj < layout_.local_cols(); ++lj) {
      const auto m = static_cast<std::size_t>(layout_.global_col(lj));
      double re = 0.0, im = 0.0;
      for (int li = 0; li < layout_.local_rows(); ++li) {
        const auto j = static_cast<std::size_t>(layout_.global_row(li));
        if (j == m) continue;
        const numeric::Complex a = y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
        re += double{a.re} * xd[j].re - double{a.im} * xd[j].im;
        im += double{a.re} * xd[j].im + double{a.im} * xd[j].re;
      }
      t[2 * (d * n + m)] = re, t[2 * (d * n + m) + 1] = im;
    }
  });
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  MPI_Reduce(rank == 0 ? MPI_IN_PLACE : t.data(), t.data(), static_cast<int>(t.size()), MPI_DOUBLE, MPI_SUM, 0, world_);
  if (rank != 0) return;
  const std::vector<numeric::Complex> diag = diagonal_;
  for (std::size_t k = 0; k < t.size() / 2; ++k) {
    const numeric::Complex xm = x[k];
    if (xm.re == 0.0f && xm.im == 0.0f) {
      out[k] = std::nullopt;
      continue;
    }
    // t / x(m) in double, then rounded once.
    const double xr = xm.re, xi = xm.im, q = xr * xr + xi * xi;
    const numeric::Complex ratio{static_cast<float>((t[2 * k] * xr + t[2 * k + 1] * xi) / q),
                                 static_cast<float>((t[2 * k + 1] * xr - t[2 * k] * xi) / q)};
    out[k] = diag[k % n] / 2.0f + ratio;
  }
}

// The coupled efficiency of array::coupled_efficiencies with its sums in double: for
// mode 1 N / (N + sum_{i != j} Re Y(j, i)); for mode 2 P / (P + sum_{i != j} |x_j| |x_i|
// Re Y(j, i)), P the sum of |x_j|^2. On process 0.
std::vector<std::optional<float>> DistributedAdmittance::efficiencies(int mode, std::span<const numeric::Complex> x,
                                                                      int count) const {
  const auto directions = static_cast<std::size_t>(std::max(count, 0));
  if (mode != 1 && mode != 2) return std::vector<std::optional<float>>(directions, 1.0f);
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<double> coupling(directions, 0.0);
  for (std::size_t d = 0; d < directions; ++d) {
    const numeric::Complex* xd = x.data() + d * n;
    for (int lj = 0; lj < layout_.local_cols(); ++lj) {
      const auto i = static_cast<std::size_t>(layout_.global_col(lj));
      const double mi = mode == 1 ? 1.0 : std::hypot(double{xd[i].re}, double{xd[i].im});
      double column = 0.0;
      for (int li = 0; li < layout_.local_rows(); ++li) {
        const auto j = static_cast<std::size_t>(layout_.global_row(li));
        if (j == i) continue;
        const double mj = mode == 1 ? 1.0 : std::hypot(double{xd[j].re}, double{xd[j].im});
        column += mj * double{y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)].re};
      }
      coupling[d] += mi * column;
    }
  }
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  MPI_Reduce(rank == 0 ? MPI_IN_PLACE : coupling.data(), coupling.data(), static_cast<int>(directions), MPI_DOUBLE,
             MPI_SUM, 0, world_);
  std::vector<std::optional<float>> out(directions);
  if (rank != 0) return out;
  for (std::size_t d = 0; d < directions; ++d) {
    double power = 0.0;
    for (std::size_t j = 0; j < n; ++j) {
      const numeric::Complex xj = x[d * n + j];
      power += mode == 1 ? 1.0 : double{xj.re} * xj.re + double{xj.im} * xj.im;
    }
    const double den = power + coupling[d];
    if (den == 0.0) continue;
    out[d] = static_cast<float>(power / den);
  }
  return out;
}

std::vector<std::complex<double>> DistributedAdmittance::summed_on_root(std::vector<std::complex<double>> t) const {
  int rank = 0;
  MPI_Comm_rank(world_, &rank);
  MPI_Reduce(rank == 0 ? MPI_IN_PLACE : t.data(), t.data(), static_cast<int>(t.size()), MPI_C_DOUBLE_COMPLEX, MPI_SUM, 0,
             world_);
  if (rank != 0) t.clear();
  return t;
}

std::vector<std::complex<double>> DistributedAdmittance::network_currents(std::span<const numeric::Complex> x, int count,
                                                                          int threads) const {
  using CD = std::complex<double>;
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<CD> t(n * static_cast<std::size_t>(count), 0.0);
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    for (int lj = 0; lj < layout_.local_cols(); ++lj) {
      const auto j = static_cast<std::size_t>(layout_.global_col(lj));
      const CD xj{x[d * n + j].re, x[d * n + j].im};
      for (int li = 0; li < layout_.local_rows(); ++li) {
        const auto i = static_cast<std::size_t>(layout_.global_row(li));
        const numeric::Complex a = y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
        const CD y = i == j ? CD{a.re, a.im} / 2.0 : CD{a.re, a.im};
        t[d * n + i] += y * xj;
      }
    }
  });
  return summed_on_root(std::move(t));
}

std::vector<std::complex<double>> DistributedAdmittance::hermitian_product(std::span<const std::complex<double>> v,
                                                                           int count, int threads) const {
  using CD = std::complex<double>;
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<CD> t(n * static_cast<std::size_t>(count), 0.0);
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    for (int lj = 0; lj < layout_.local_cols(); ++lj) {
      const auto j = static_cast<std::size_t>(layout_.global_col(lj));
      for (int li = 0; li < layout_.local_rows(); ++li) {
        const auto i = static_cast<std::size_t>(layout_.global_row(li));
        const numeric::Complex a = y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
        if (i == j) {
          t[d * n + i] += a.re / 2.0 * v[d * n + i];
          continue;
        }
        // Y(i, j) is H(i, j)'s half and conj of it H(j, i)'s.
        const CD half = CD{a.re, a.im} / 2.0;
        t[d * n + i] += half * v[d * n + j];
        t[d * n + j] += std::conj(half) * v[d * n + i];
      }
    }
  });
  return summed_on_root(std::move(t));
}

std::vector<std::complex<double>> DistributedAdmittance::hermitian_columns(int first, int count) const {
  using CD = std::complex<double>;
  const auto n = static_cast<std::size_t>(layout_.rows);
  const auto lld = static_cast<std::size_t>(layout_.leading());
  std::vector<CD> t(n * static_cast<std::size_t>(count), 0.0);
  const auto begin = static_cast<std::size_t>(first - 1), end = begin + static_cast<std::size_t>(count);
  for (int lj = 0; lj < layout_.local_cols(); ++lj) {
    const auto j = static_cast<std::size_t>(layout_.global_col(lj));
    for (int li = 0; li < layout_.local_rows(); ++li) {
      const auto i = static_cast<std::size_t>(layout_.global_row(li));
      const numeric::Complex a = y_[static_cast<std::size_t>(lj) * lld + static_cast<std::size_t>(li)];
      if (i == j) {
        if (j >= begin && j < end) t[(j - begin) * n + i] = {a.re / 2.0, 0.0};
        continue;
      }
      const CD half = CD{a.re, a.im} / 2.0;
      if (j >= begin && j < end) t[(j - begin) * n + i] += half;
      if (i >= begin && i < end) t[(i - begin) * n + j] += std::conj(half);
    }
  }
  return summed_on_root(std::move(t));
}

}  // namespace study::distributed
