/*
 * Turns the port admittance matrix Y of a patch array into scattering columns, active reflections,
 * a single-precision normalised matrix and a Touchstone file. The first two solve against the same
 * matrix, Y with 1 / port_ohm added on its diagonal. For the file, write_band_touchstone passes on
 * the source made by band_columns, which builds the network and its factors for a frequency and
 * then answers blocks of columns from them.
 */
#include "array/patch_band.hpp"

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>

namespace array {
namespace {

using CD = std::complex<double>;

numeric::DenseComplex plus_reference(const PatchArrayNetwork& net) {
  numeric::DenseComplex m = net.y;
  for (int i = 0; i < m.n; ++i) m(i, i) += 1.0 / net.port_ohm;
  return m;
}

}  // namespace

ScatteringColumns::ScatteringColumns(const PatchArrayNetwork& net) : lu_(plus_reference(net)), y0_(1.0 / net.port_ohm) {}

void ScatteringColumns::columns(int j0, int j1, std::span<CD> out) const {
  const int n = order();
  // j1 < j0 is ruled out before the width is cast to an unsigned size. `out` may be longer than
  // the block: columns 1 to 2 of 4 ports need 8 entries and the rest stay untouched.
  if (j0 < 0 || j1 >= n || j1 < j0 || out.size() < static_cast<std::size_t>(n) * static_cast<std::size_t>(j1 - j0 + 1))
    throw std::invalid_argument("S columns " + std::to_string(j0) + " to " + std::to_string(j1) + " of " +
                                std::to_string(n) + " ports");
  const std::size_t nn = static_cast<std::size_t>(n);
  for (int j = j0; j <= j1; ++j) {
    CD* col = out.data() + static_cast<std::size_t>(j - j0) * nn;
    for (std::size_t i = 0; i < nn; ++i) col[i] = 0.0;
    // The solve overwrites this right-hand side in place. One port with Y = Y0 gives 2 Y0 / (2 Y0)
    // = 1, and the final subtraction leaves S = 0, a match.
    col[j] = 2.0 * y0_;
  }
  // One column at a time: a column's bits do not depend on the block it is asked in.
  for (int j = j0; j <= j1; ++j) lu_.solve(out.data() + static_cast<std::size_t>(j - j0) * nn, 1);
  for (int j = j0; j <= j1; ++j) out[static_cast<std::size_t>(j - j0) * nn + static_cast<std::size_t>(j)] -= 1.0;
}

std::vector<CD> active_reflection_in_ohms(const PatchArrayNetwork& net, std::span<const CD> a) {
  const int n = net.y.n;
  if (static_cast<int>(a.size()) != n)
    throw std::invalid_argument("active reflection: " + std::to_string(a.size()) + " incident waves for " +
                                std::to_string(n) + " ports");
  const double y0 = 1.0 / net.port_ohm;
  std::vector<CD> v(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) v[static_cast<std::size_t>(i)] = y0 * 2.0 * std::sqrt(net.port_ohm) * a[static_cast<std::size_t>(i)];
  numeric::DenseLu(plus_reference(net)).solve(v.data(), 1);
  std::vector<CD> gamma(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    CD current = 0.0;
    for (int j = 0; j < n; ++j) current += net.y(i, j) * v[static_cast<std::size_t>(j)];
    // Current and voltage both scale with the incident waves, so Gamma depends on the ratios among
    // the entries of `a`, not on their common level.
    const CD y_act = current / v[static_cast<std::size_t>(i)];
    gamma[static_cast<std::size_t>(i)] = (y0 - y_act) / (y0 + y_act);
  }
  return gamma;
}

numeric::ComplexMatrix port_normalised_matrix(const PatchArrayNetwork& net) {
  const int n = net.y.n;
  numeric::ComplexMatrix m(std::max(n, 1));
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < n; ++i) {
      // Formed in double and rounded once, when stored; the target counts from 1. At 50 ohm a
      // diagonal entry of 0.02 S becomes 1 + 1 = 2.
      const CD v = net.port_ohm * net.y(i, j) + (i == j ? 1.0 : 0.0);
      m(i + 1, j + 1) = {static_cast<float>(v.real()), static_cast<float>(v.imag())};
    }
  }
  return m;
}

files::touchstone_band::ColumnSource band_columns(NetworkAt network_at) {
  struct Cache {
    double f = -1.0;
    std::unique_ptr<ScatteringColumns> s;
  };
  // Shared, because a lambda owning the unique_ptr directly could not be copied; copies of the
  // source use one cache.
  auto cache = std::make_shared<Cache>();
  return [network_at = std::move(network_at), cache](double f, int j0, int j1, std::span<CD> out) {
    // Frequencies are compared exactly and one is kept, so blocks should be asked frequency by
    // frequency: alternating between two factorises at every call.
    if (!cache->s || cache->f != f) {
      cache->s = std::make_unique<ScatteringColumns>(network_at(f));
      // Set after the factors: if network_at throws, the old frequency and its factors still
      // belong together.
      cache->f = f;
    }
    cache->s->columns(j0, j1, out);
  };
}

void write_band_touchstone(const std::string& name, int n, std::span<const double> f_ghz, NetworkAt network_at,
                           const files::touchstone_band::BandDescription& d) {
  files::touchstone_band::write_file(name, n, f_ghz, band_columns(std::move(network_at)), d);
}

}  // namespace array
