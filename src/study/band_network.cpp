#include "study/band_network.hpp"

#include <algorithm>
#include <stdexcept>

#include "array/coupled_solve.hpp"
#include "array/patch_band.hpp"
#include "numeric/lu_solver.hpp"
#include "study/study.hpp"

namespace study {

std::vector<std::optional<float>> PortNetwork::efficiencies(int, std::span<const numeric::Complex> x, int count) const {
  const auto n = static_cast<std::size_t>(size());
  std::vector<std::complex<double>> ya(x.size());
  products_.network_currents(x, ya, count, 0);
  std::vector<std::optional<float>> out(static_cast<std::size_t>(count));
  for (std::size_t d = 0; d < out.size(); ++d) {
    // For one port with Ya = 3 and an EMF of 1, x = 0.25 and Ya x = 0.75: accepted is 0.1875, emf
    // is 1 and the share 0.75, which equals 1 - |Gamma|^2 for Gamma = -0.5. A column without any
    // EMF keeps an empty result, avoiding 0 / 0.
    double accepted = 0.0, emf = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const std::complex<double> v(x[d * n + i].re, x[d * n + i].im);
      accepted += std::real(std::conj(v) * ya[d * n + i]);
      emf += std::norm(v + ya[d * n + i]);  // b = M x = x + Ya x
    }
    if (emf > 0.0) out[d] = static_cast<float>(4.0 * accepted / emf);
  }
  return out;
}

BandSolver::BandSolver(const array::PatchArrayNetwork& net, int threads)
    : n_(net.y.n),
      threads_(threads),
      m_(std::make_shared<numeric::ComplexMatrix>(array::port_normalised_matrix(net))),
      lu_(std::make_shared<numeric::ComplexMatrix>(std::max(net.y.n, 1))),
      p_(std::make_shared<numeric::ComplexMatrix>(std::max(net.y.n, 1))),
      pivots_(static_cast<std::size_t>(net.y.n), 0) {
  // The network counts ports from 0, the matrix from 1.
  for (int j = 0; j < n_; ++j)
    for (int i = 0; i < n_; ++i) {
      const std::complex<double> v = net.port_ohm * net.y(i, j) * (i == j ? 2.0 : 1.0);
      (*p_)(i + 1, j + 1) = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
    }
}

void BandSolver::fill(const coupling::FillPreparation&, const FillProgress&) {
  throw std::logic_error("the band's solver is given its network, it fills none");
}

void BandSolver::factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) {
  // The elimination overwrites its matrix, so it works on a copy: pivot_ratio and solve still need
  // M itself.
  std::copy(m_->data().begin(), m_->data().end(), lu_->data().begin());
  int zero_rows = 0;
  numeric::LUDCMC(*lu_, n_, pivots_, pivsgn_, [&] { ++zero_rows; }, {.threads = threads_, .progress = progress});
  // Reported once however many rows were singular, with 0 in place of an element number.
  if (zero_rows > 0) on_singular_row(0);
}

numeric::PivotRatio BandSolver::pivot_ratio() const { return numeric::smallest_pivot_ratio(*lu_, *m_, n_); }

void BandSolver::save(const std::string& file, const files::FactorsHeader&) const {
  throw StudyError(file + ": a study of the patch in ohms saves no factors file");
}

void BandSolver::load(const std::string& file, const files::FactorsOrigin&) {
  throw StudyError(file + ": a study of the patch in ohms loads no factors file");
}

void BandSolver::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) {
  array::solve_coupled({*m_, *lu_, pivots_, n_}, b, x, count, {.threads = threads_});
}

// Call after factorise(); until then the pivots are all 0. The factors given beside P are those of
// M, which holds only because PortNetwork never solves through its products.
std::unique_ptr<array::NetworkSolver> BandSolver::network() const {
  return std::make_unique<PortNetwork>(array::CoupledNetwork::share(m_, lu_, pivots_, n_),
                                       array::CoupledNetwork::share(p_, lu_, pivots_, n_));
}

}  // namespace study
