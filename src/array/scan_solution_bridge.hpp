#pragma once
// The array analyses' one bridge to the coupled solution of a scan direction.
//
// Everything the analyses need of the scan physics goes through this header: the array
// as positions and feeding coefficients, the steering excitation of a direction, the
// coupled network (the mutual admittance matrix YMUT, its factors and row interchanges)
// with its solve for one excitation or a block of them (LUBKSC then two MPROVC steps, as
// the scan stage solves), the normalisation to unit total power and the coupled
// efficiency. The arithmetic of each step is that of the programs' scan stage, so a
// direction solved here gives the currents veskan and vorkan list for it.
//
// When the array-solution routines of the engine are in place, this is the one file to
// point at them.

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "pattern/array_field.hpp"

namespace array {

// The array as the analyses read it: element positions (radians of free-space phase at
// the array file's frequency, as the array file holds them), the feeding coefficients,
// and FNORM, the operating frequency over the file frequency.
struct ArrayLayout {
  float fnorm = 1.0f;
  std::vector<float> x, y, z;
  std::vector<numeric::Complex> coefficient;

  int size() const { return static_cast<int>(x.size()); }

  // The layout of an array file at FNORM times its frequency.
  static ArrayLayout from_file(const files::ArrayFile& file, float fnorm);

  // What the pattern layer needs to radiate `currents` (one per element) from this array.
  pattern::ArrayExcitation radiating(std::span<const numeric::Complex> currents) const;
};

// A scan direction in degrees, as the user gives it.
struct ScanAngle {
  float theta_deg = 0.0f;
  float phi_deg = 0.0f;
};

// The excitation of every element for a beam towards `scan`, with ideal (unquantised)
// phases: c(i) exp(-j psi(i)), psi(i) = (x u + y v + z w) FNORM, exactly as the scan
// stage forms it. `coefficients` replaces the layout's own feeding coefficients when
// given (same length), for perturbed or tapered excitations.
std::vector<numeric::Complex> steering_excitation(const ArrayLayout& layout, ScanAngle scan,
                                                  std::span<const numeric::Complex> coefficients = {});

// The coupled network of an array: YMUT (unfactorised, as the element model filled it:
// diagonal (2, 0), that is the element's normalised self admittance 1 plus its matched
// source 1), its LU factors and row interchanges.
class CoupledNetwork {
 public:
  // Factorises a copy of the leading nel x nel block of `ymut`. A row of zeros is
  // counted in singular_rows() rather than asked about.
  static CoupledNetwork factorise(const numeric::ComplexMatrix& ymut, int nel);
  // Loads a coupling-matrix file written by veskan or vorkan (the matrix, its factors and
  // interchanges); the FNORM it was computed at is kept in fnorm().
  static CoupledNetwork load(const std::string& matrix_file);
  // Elements without coupling: YMUT = 2 I, each element alone with its matched source.
  static CoupledNetwork uncoupled(int nel);

  int size() const { return nel_; }
  float fnorm() const { return fnorm_; }
  int singular_rows() const { return singular_rows_; }
  const numeric::ComplexMatrix& ymut() const { return *ymut_; }

  // Solves YMUT x = b in place (b in, x out; nel entries): LUBKSC, then two MPROVC steps.
  void solve(std::span<numeric::Complex> x) const;

  // Solves `count` right-hand sides stored one after another (column c at
  // columns[c*nel .. c*nel+nel-1]) in place, each exactly as solve() would, on `threads`
  // threads (0: all cores).
  void solve_block(std::span<numeric::Complex> columns, int count, int threads = 0) const;

 private:
  CoupledNetwork();
  int nel_ = 0;
  float fnorm_ = 1.0f;
  int singular_rows_ = 0;
  std::shared_ptr<numeric::ComplexMatrix> ymut_, ylu_;
  std::vector<int> pivrec_;
};

// Divides the currents by the square root of their total power, as the scan stage does.
// Returns false, leaving them as they are, when they are all zero.
bool normalise_currents(std::span<numeric::Complex> currents);

// How the coupled efficiency weights the elements, as the programs' efficiency mode:
// 1 uniform (every element alike), 2 tapered (the current magnitudes weight the mutual
// terms); any other mode gives 1.
enum class EfficiencyMode { none = 0, uniform = 1, tapered = 2 };

// The coupled efficiency (a power ratio) for currents normalised to unit total power, with
// the programs' sums; nothing when it is undefined because every current is zero.
std::optional<float> coupled_efficiency(const numeric::ComplexMatrix& ymut, std::span<const numeric::Complex> currents,
                                        EfficiencyMode mode);

}  // namespace array
