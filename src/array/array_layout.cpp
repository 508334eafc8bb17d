/*
 * Turns an array file into position and coefficient vectors, and pairs an admittance matrix with
 * its LU factors so that the analyses can query both. Each way of making a network ends with the
 * same state: the matrix, its factors, the row interchanges and the element count. The solve reads
 * the factors, while the admittance, efficiency and Hermitian queries read the unfactorised
 * matrix, so both are kept. Several vectors in one call lie end to end, one block of nel_ entries
 * each.
 */
#include "array/array_layout.hpp"

#include <algorithm>
#include <utility>

#include "array/admittance.hpp"
#include "array/excitation.hpp"
#include "array/passivity.hpp"
#include "array/port_power.hpp"
#include "files/matrix_file.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/parallel.hpp"

namespace array {

// File elements are numbered from 1, the vectors from 0. steering_fnorm keeps its 0, so the
// steering phases follow `fnorm` until a caller sets it.
ArrayLayout ArrayLayout::from_file(const files::ArrayFile& file, float fnorm, int phase_bits) {
  ArrayLayout layout;
  layout.fnorm = fnorm;
  layout.phase_bits = phase_bits;
  for (int i = 1; i <= file.element_count(); ++i) {
    const files::ArrayElement e = file.element(i);
    layout.x.push_back(e.x);
    layout.y.push_back(e.y);
    layout.z.push_back(e.z);
    layout.coefficient.push_back(e.coefficient);
  }
  return layout;
}

// A non-empty `coefficients` needs at least size() entries; the length is not checked.
std::vector<files::ArrayElement> ArrayLayout::elements(std::span<const numeric::Complex> coefficients) const {
  const std::span<const numeric::Complex> c = coefficients.empty() ? std::span<const numeric::Complex>(coefficient)
                                                                   : coefficients;
  std::vector<files::ArrayElement> out(static_cast<std::size_t>(size()));
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {x[i], y[i], z[i], c[i]};
  return out;
}

std::vector<numeric::Complex> ArrayLayout::excitation(ScanAngle scan, std::span<const numeric::Complex> coefficients) const {
  std::vector<numeric::Complex> out(static_cast<std::size_t>(size()));
  form_excitation(elements(coefficients), excitation_fnorm(), scan.theta_deg, scan.phi_deg, phase_bits, out);
  return out;
}

// Takes fnorm rather than excitation_fnorm(): the array radiates at the operating frequency even
// when its phase shifters were set at another.
pattern::ArrayExcitation ArrayLayout::radiating(std::span<const numeric::Complex> currents) const {
  return pattern::ArrayExcitation{fnorm, size(), currents, x, y, z};
}

CoupledNetwork::CoupledNetwork(int ldim)
    : ymut_(std::make_shared<numeric::ComplexMatrix>(ldim)), ylu_(std::make_shared<numeric::ComplexMatrix>(ldim)) {}

// LUDCMC works in place, so the matrix is first copied into ylu_ and ymut_ stays as filled. nel_
// must be set before the call, since it bounds the copy and sizes the interchanges. The callback
// counts singular rows, and the sign of the interchanges is not kept.
void CoupledNetwork::factorise_in_place() {
  for (int j = 1; j <= nel_; ++j)
    for (int i = 1; i <= nel_; ++i) (*ylu_)(i, j) = (*ymut_)(i, j);
  pivrec_.assign(static_cast<std::size_t>(nel_), 0);
  float pivsgn = 1.0f;
  numeric::LUDCMC(*ylu_, nel_, pivrec_, pivsgn, [this] { ++singular_rows_; });
}

CoupledNetwork CoupledNetwork::factorise(const numeric::ComplexMatrix& ymut, int nel) {
  CoupledNetwork net(std::max(nel, 1));
  net.nel_ = nel;
  for (int j = 1; j <= nel; ++j)
    for (int i = 1; i <= nel; ++i) (*net.ymut_)(i, j) = ymut(i, j);
  net.factorise_in_place();
  return net;
}

// The interchanges are given full capacity before the read, as the element count is known only
// from the header, and are cut to that count afterwards. The factors come from the file, so
// nothing is factorised here and singular_rows() stays 0.
CoupledNetwork CoupledNetwork::load(const std::string& matrix_file) {
  CoupledNetwork net(capacity::kLdim);
  net.pivrec_.assign(static_cast<std::size_t>(capacity::kElements), 0);
  const files::MatrixFileHeader h = files::read_matrix_file(matrix_file, *net.ymut_, *net.ylu_, net.pivrec_);
  net.nel_ = h.nel;
  net.fnorm_ = h.fnorm;
  net.pivrec_.resize(static_cast<std::size_t>(h.nel));
  return net;
}

CoupledNetwork CoupledNetwork::fill(const ElementModel& model, const files::ArrayFile& array, float fnorm,
                                    const ElementParameters& element, float metres_per_unit,
                                    const std::string& scratch_file, files::CurrentModel& currents) {
  CoupledNetwork net(capacity::kLdim);
  net.nel_ = array.element_count();
  net.fnorm_ = fnorm;
  // The element lengths are converted to metres before the model sees them. The factors can only
  // be formed once this fill is done.
  model.fill(*net.ymut_, array, fnorm, patch_in_metres(element, metres_per_unit), scratch_file, currents, {});
  net.factorise_in_place();
  return net;
}

CoupledNetwork CoupledNetwork::uncoupled(int nel) {
  numeric::ComplexMatrix y(std::max(nel, 1));
  // Only the diagonal is written; the rest relies on a new matrix starting at zero.
  for (int i = 1; i <= nel; ++i) y(i, i) = {2.0f, 0.0f};
  return factorise(y, nel);
}

// The factors must belong to this very matrix, which is not checked. As the storage is shared, a
// later change to either matrix by its other owner shows up in this network's answers.
// singular_rows() stays 0.
CoupledNetwork CoupledNetwork::share(std::shared_ptr<numeric::ComplexMatrix> ymut,
                                     std::shared_ptr<numeric::ComplexMatrix> ylu, std::vector<int> pivrec, int nel) {
  CoupledNetwork net;
  net.nel_ = nel;
  net.ymut_ = std::move(ymut);
  net.ylu_ = std::move(ylu);
  net.pivrec_ = std::move(pivrec);
  return net;
}

// Compares exactly, each pair across the diagonal once, so a difference in the last bit is enough
// to return false.
bool CoupledNetwork::symmetric() const {
  for (int j = 1; j <= nel_; ++j)
    for (int i = j + 1; i <= nel_; ++i)
      if (!((*ymut_)(i, j) == (*ymut_)(j, i))) return false;
  return true;
}

void CoupledNetwork::solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                           int threads) const {
  solve_coupled(matrix(), b, x, count, {threads});
}

void CoupledNetwork::active_admittances(std::span<const numeric::Complex> x, int count,
                                        std::span<std::optional<numeric::Complex>> out, int threads) const {
  const auto n = static_cast<std::size_t>(nel_);
  // One part per vector, each writing only its own block of `out`, so the parts need no lock. With
  // n = 3, vector d = 1 fills entries 3..5. The element number passed on is 1-based, hence m + 1.
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    const std::span<const numeric::Complex> xd = x.subspan(d * n, n);
    for (std::size_t m = 0; m < n; ++m) out[d * n + m] = active_admittance(*ymut_, xd, static_cast<int>(m) + 1);
  });
}

std::vector<std::optional<float>> CoupledNetwork::efficiencies(int mode, std::span<const numeric::Complex> x,
                                                               int count) const {
  return coupled_efficiencies(mode, *ymut_, x, count);
}

void CoupledNetwork::network_currents(std::span<const numeric::Complex> x, std::span<std::complex<double>> out,
                                      int count, int threads) const {
  const auto n = static_cast<std::size_t>(nel_);
  numeric::run_parts(static_cast<std::size_t>(count), threads, [&](std::size_t d) {
    // The array:: is needed: inside the class the plain name finds this member instead of the free
    // function.
    const std::vector<std::complex<double>> current = array::network_currents(*ymut_, x.subspan(d * n, n));
    std::copy(current.begin(), current.end(), out.begin() + static_cast<std::ptrdiff_t>(d * n));
  });
}

void CoupledNetwork::hermitian_product(std::span<const std::complex<double>> v, std::span<std::complex<double>> out,
                                       int count, int threads) const {
  const auto n = static_cast<std::size_t>(nel_);
  // The vectors are taken one after another and the threads go to the work inside each product,
  // unlike the queries above that share out whole vectors.
  for (std::size_t d = 0; d < static_cast<std::size_t>(count); ++d)
    array::hermitian_product(*ymut_, nel_, v.subspan(d * n, n), out.subspan(d * n, n), threads);
}

// `first` is a 1-based column, and `out` needs count * nel_ entries, column after column. With
// nel_ = 4 and first = 3, entry (2, 4) lands at (4 - 3) * 4 + 1 = 5.
void CoupledNetwork::hermitian_columns(int first, int count, std::span<std::complex<double>> out) const {
  const auto n = static_cast<std::size_t>(nel_);
  for (int j = first; j < first + count; ++j)
    for (int i = 1; i <= nel_; ++i)
      out[static_cast<std::size_t>(j - first) * n + static_cast<std::size_t>(i - 1)] = hermitian_entry(*ymut_, i, j);
}

}  // namespace array
