#pragma once
// The patch array in ohms over a band: S a block of columns at a time from the factors of
// one frequency, the active reflection at the ports, and the band's Touchstone file
// (files/touchstone_band.hpp). Frequencies in GHz.

#include <complex>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "array/patch_network.hpp"
#include "files/touchstone_band.hpp"
#include "numeric/dense_complex.hpp"

namespace array {

// S of one network by columns: (Y0 + Y) factorised once, column j of S is
// 2 Y0 (Y0 + Y)^-1 e_j - e_j.
class ScatteringColumns {
 public:
  explicit ScatteringColumns(const PatchArrayNetwork& net);
  int order() const { return lu_.order(); }
  // Columns j0..j1 (from 0) into `out`, column-major n x (j1 - j0 + 1), each solved on
  // its own (the same bits whatever the block).
  void columns(int j0, int j1, std::span<std::complex<double>> out) const;

 private:
  numeric::DenseLu lu_;
  double y0_;
};

// The active reflection of every port under incident waves `a` (the sources' EMF
// 2 sqrt(Z0) a behind the port impedance Z0): the port voltages solve (Y + Y0) V = Y0 E,
// Y_act(n) = (Y V)_n / V_n and Gamma_n = (Y0 - Y_act(n)) / (Y0 + Y_act(n)).
std::vector<std::complex<double>> active_reflection_in_ohms(const PatchArrayNetwork& net,
                                                            std::span<const std::complex<double>> a);

// The N-port in the analyses' normalised form against the port impedance, for the
// engine's solvers and analyses: YMUT_port = Z0 Y + I in single precision. Its diagonal
// holds the port's matched source (1, the port impedance) beside the patch; the coupled
// solve YMUT_port x = b gives the port voltages of sources of EMF b behind Z0, so the
// analyses' isolated reference (1) is the port impedance and their Gamma = 2 x / b - 1 is
// the active reflection against it (= active_reflection_in_ohms with a = b / (2 sqrt Z0)).
// The way the band's networks enter the study layer; the programs' YMUT is another matrix.
numeric::ComplexMatrix port_normalised_matrix(const PatchArrayNetwork& net);

// The network at any frequency of the band.
using NetworkAt = std::function<PatchArrayNetwork(double f_ghz)>;

// The Touchstone source over `network_at`: the factors of the frequency last asked for are
// kept, so the blocks of one frequency share them.
files::touchstone_band::ColumnSource band_columns(NetworkAt network_at);

// The band's Touchstone file `name` (written whole or not at all).
void write_band_touchstone(const std::string& name, int n, std::span<const double> f_ghz, NetworkAt network_at,
                           const files::touchstone_band::BandDescription& d);

}  // namespace array
