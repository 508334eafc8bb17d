#pragma once
// The patch array in ohms as the study runner's solver and the analyses' network, at one
// frequency of the band. The port-normalised matrix M = Z0 Y + I (array/patch_band.hpp)
// is solved: M x = b gives the port voltages of sources of EMF b behind the port impedance
// Z0. The analyses' questions are answered in the same units (admittances times Z0), with
// every port's matched source the port impedance: the isolated reference is 1 (Z0), so an
// element's reflection is measured against the fixed port and the isolated patch reads its
// own Gamma, as a real patch does. The array's own admittance Ya = Z0 Y (M less the
// sources) answers the products of the power balance and the passivity figure.
//
// The analyses' routines read a matrix whose diagonal holds twice each element's matched
// source; the products here go through the matrix P = Z0 Y off the diagonal and 2 Z0 Y(m, m)
// on it, whose routines give (P - diag(P)/2) x = Ya x, and the solves through M.

#include <memory>
#include <optional>

#include "array/array_layout.hpp"
#include "array/patch_network.hpp"
#include "study/solver.hpp"

namespace study {

class PortNetwork final : public array::NetworkSolver {
 public:
  // `solves`: M with its factors; `products`: P (any factors).
  PortNetwork(array::CoupledNetwork solves, array::CoupledNetwork products)
      : solves_(std::move(solves)), products_(std::move(products)) {}
  int size() const override { return solves_.size(); }
  // Twice the port's matched source, 1 (the port impedance).
  numeric::Complex diagonal(int) const override { return {2.0f, 0.0f}; }
  bool symmetric() const override { return products_.symmetric(); }
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int threads) const override {
    solves_.solve(b, x, count, threads);
  }
  void active_admittances(std::span<const numeric::Complex> x, int count, std::span<std::optional<numeric::Complex>> out,
                          int threads) const override {
    products_.active_admittances(x, count, out, threads);
  }
  // The share of the sources' available power the ports accept, 4 Re(x^H Ya x) / |M x|^2,
  // whatever the mode asked (the programs' coupled efficiency is a figure of their
  // normalised element).
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x, int count) const override;
  void network_currents(std::span<const numeric::Complex> x, std::span<std::complex<double>> out, int count,
                        int threads) const override {
    products_.network_currents(x, out, count, threads);
  }
  void hermitian_product(std::span<const std::complex<double>> v, std::span<std::complex<double>> out, int count,
                         int threads) const override {
    products_.hermitian_product(v, out, count, threads);
  }
  void hermitian_columns(int first, int count, std::span<std::complex<double>> out) const override {
    products_.hermitian_columns(first, count, out);
  }

 private:
  array::CoupledNetwork solves_, products_;
};

// The band's solver at one frequency: M and its factors from the network in ohms. It fills
// nothing (the band's networks come from band_networks.hpp) and saves no factors.
class BandSolver final : public CoupledSolver {
 public:
  BandSolver(const array::PatchArrayNetwork& net, int threads);
  void fill(const coupling::FillPreparation&, const FillProgress&) override;
  void factorise(const std::function<void(int element)>& on_singular_row, const numeric::Progress& progress) override;
  numeric::PivotRatio pivot_ratio() const override;
  void save(const std::string& file, const files::FactorsHeader& header) const override;
  void load(const std::string& file, const files::FactorsOrigin& wanted) override;
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count) override;
  // None: the matrix in the programs' sense is not this one (no factors file, no
  // programs' Touchstone of it; the band's Touchstone is written in ohms).
  std::optional<array::CoupledNetwork> local_network() const override { return std::nullopt; }
  std::unique_ptr<array::NetworkSolver> network() const override;

 private:
  int n_;
  int threads_;
  std::shared_ptr<numeric::ComplexMatrix> m_, lu_, p_;
  std::vector<int> pivots_;
  float pivsgn_ = 1.0f;
};

}  // namespace study
