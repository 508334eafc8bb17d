#pragma once
// The array and its coupled matrix as the array analyses hold them in memory: the element
// positions and feed coefficients at one operating frequency with the phase shifters'
// bits, and the admittance matrix with its factors. The excitation is form_excitation's,
// the solve solve_coupled's; these types only own the data those routines read.

#include <memory>
#include <span>
#include <string>
#include <vector>

#include "array/coupled_solve.hpp"
#include "array/element.hpp"
#include "array/network_solver.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "pattern/array_field.hpp"

namespace array {

// A scan direction in degrees, as the user gives it.
struct ScanAngle {
  float theta_deg = 0.0f;
  float phi_deg = 0.0f;
};

// The array as the analyses read it: element positions (radians of free-space phase at
// the array file's frequency, as the array file holds them), the feed coefficients,
// FNORM (the operating frequency over the file frequency) and the bits of the phase
// shifters (0: ideal phases).
struct ArrayLayout {
  float fnorm = 1.0f;
  int phase_bits = 0;
  std::vector<float> x, y, z;
  std::vector<numeric::Complex> coefficient;
  // Phase shifters set at another frequency (excitation.hpp's SteeringAsBuilt): the FNORM
  // the steering phases are formed at; 0: this FNORM (true time delay, the programs').
  float steering_fnorm = 0.0f;

  int size() const { return static_cast<int>(x.size()); }

  // The layout of an array file at FNORM times its frequency.
  static ArrayLayout from_file(const files::ArrayFile& file, float fnorm, int phase_bits = 0);

  // The elements with `coefficients` as their feeds (the layout's own when empty), as
  // form_excitation takes them.
  std::vector<files::ArrayElement> elements(std::span<const numeric::Complex> coefficients = {}) const;

  // The FNORM of the steering phases.
  float excitation_fnorm() const { return steering_fnorm > 0.0f ? steering_fnorm : fnorm; }

  // The excitation towards `scan` (form_excitation at the steering's FNORM and these bits).
  std::vector<numeric::Complex> excitation(ScanAngle scan, std::span<const numeric::Complex> coefficients = {}) const;

  // What the pattern layer needs to radiate `currents` (one per element) from this array.
  pattern::ArrayExcitation radiating(std::span<const numeric::Complex> currents) const;
};

// The admittance matrix of an array (as the element model filled it: diagonal (2, 0) for
// an element's normalised self admittance 1 plus its matched source 1), its LUDCMC
// factors and row interchanges. Copies share the matrices.
class CoupledNetwork final : public NetworkSolver {
 public:
  // Factorises a copy of the leading nel x nel block of `ymut`. A row of zeros is
  // counted in singular_rows() rather than asked about.
  static CoupledNetwork factorise(const numeric::ComplexMatrix& ymut, int nel);
  // Loads a coupling-matrix file written by veskan or vorkan; its FNORM is kept in fnorm().
  static CoupledNetwork load(const std::string& matrix_file);
  // Fills the matrix of `array` at FNORM with an element model from the element
  // parameters (lengths times metres_per_unit), as the programs' set-up does, and
  // factorises it. The element current model is written to `scratch_file` and left in
  // `currents`.
  static CoupledNetwork fill(const ElementModel& model, const files::ArrayFile& array, float fnorm,
                             const ElementParameters& element, float metres_per_unit, const std::string& scratch_file,
                             files::CurrentModel& currents);
  // Elements without coupling: YMUT = 2 I, each element alone with its matched source.
  static CoupledNetwork uncoupled(int nel);
  // A matrix and its LUDCMC factors with their row interchanges (nel entries) that a front
  // end filled and factorised itself, shared rather than copied. fnorm() stays 1: the
  // layout the analyses are given carries the operating frequency.
  static CoupledNetwork share(std::shared_ptr<numeric::ComplexMatrix> ymut, std::shared_ptr<numeric::ComplexMatrix> ylu,
                              std::vector<int> pivrec, int nel);

  int size() const override { return nel_; }
  float fnorm() const { return fnorm_; }
  int singular_rows() const { return singular_rows_; }
  const numeric::ComplexMatrix& ymut() const { return *ymut_; }
  // The matrix as solve_coupled takes it.
  FactorisedMatrix matrix() const { return {*ymut_, *ylu_, pivrec_, nel_}; }

  // The analyses' questions (network_solver.hpp), answered by the array layer's routines.
  numeric::Complex diagonal(int m) const override { return (*ymut_)(m, m); }
  bool symmetric() const override;
  void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count, int threads) const override;
  void active_admittances(std::span<const numeric::Complex> x, int count, std::span<std::optional<numeric::Complex>> out,
                          int threads) const override;
  std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                 int count) const override;
  // The sums of port_power.hpp and passivity.hpp over the matrix, bit for bit.
  void network_currents(std::span<const numeric::Complex> x, std::span<std::complex<double>> out, int count,
                        int threads) const override;
  void hermitian_product(std::span<const std::complex<double>> v, std::span<std::complex<double>> out, int count,
                         int threads) const override;
  void hermitian_columns(int first, int count, std::span<std::complex<double>> out) const override;

 private:
  CoupledNetwork(int ldim);
  CoupledNetwork() = default;
  void factorise_in_place();
  int nel_ = 0;
  float fnorm_ = 1.0f;
  int singular_rows_ = 0;
  std::shared_ptr<numeric::ComplexMatrix> ymut_, ylu_;
  std::vector<int> pivrec_;
};

}  // namespace array
