#pragma once
// The factors file: an array's mutual admittance matrix with its LU factors, kept so that
// a later study of the same array and element loads them instead of filling and
// factorising again, at any number of elements (the coupling-matrix file of the programs
// stops at 1024 by its 16-bit fields). docs/file-formats.md describes it.
//
// The file is six NumPy .npy arrays one after another (np.load on an open file reads
// them in turn): a description (UTF-8 text as bytes: the element model and its
// parameters, FNORM, the array file's frequency, GNORM, PIVSGN), the positions (N x 3
// float32), YMUT and YLU (N x N complex64, column-major), PIVREC (N int32, 1-based) and
// the row scales of LUDCMC (N float32). Every block's place follows from N and the
// description, so that the processes of an MPI job can each write and read their own
// parts of the two matrices.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"

namespace files {

// What the matrix was computed for: a study may use it only for the same.
struct FactorsOrigin {
  std::string model;  // the element model's name, as the study names it: "edge_pair", "rect_patch"
  float length = 0.0f, width = 0.0f, metres_per_unit = 1.0f, pol = 0.0f;
  int points_per_edge = 0;
  float ratio_db = 0.0f;
  float fnorm = 1.0f;
  float frequency_ghz = 0.0f;   // of the array file
  std::vector<float> x, y, z;   // element positions, radians at the array file's frequency
  int size() const { return static_cast<int>(x.size()); }
};

struct FactorsHeader {
  FactorsOrigin origin;
  float gnorm = 0.0f;   // the element model's normalisation value
  float pivsgn = 1.0f;
};

// A piece of the file: bytes at an offset.
struct FactorsPiece {
  std::uint64_t offset = 0;
  std::vector<char> bytes;
};

// Where everything lies in the factors file of `header`: `fixed` holds every byte but
// the two matrices' values, the pivots and the row scales (the description, the
// positions and the .npy headers); the matrices' values start at ymut_at and ylu_at
// (8 N^2 bytes each, column-major), the pivots at pivots_at, the scales at scales_at.
struct FactorsLayout {
  std::vector<FactorsPiece> fixed;
  std::uint64_t ymut_at = 0, ylu_at = 0, pivots_at = 0, scales_at = 0, end = 0;
};
FactorsLayout factors_layout(const FactorsHeader& header);

// The whole content in memory, as one machine holds it.
struct Factors {
  FactorsHeader header;
  numeric::ComplexMatrix ymut, ylu;   // row capacity N
  std::vector<int> pivrec;            // 1-based
  std::vector<float> row_scales;
};

// Writes the factors (N = header.origin.size(); matrices of any row capacity >= N) under
// a temporary name in the same folder and renames it over `path`: the file is whole or
// absent. Throws FatalError naming the file.
void write_factors(const std::string& path, const FactorsHeader& header, const numeric::ComplexMatrix& ymut,
                   const numeric::ComplexMatrix& ylu, std::span<const int> pivrec, std::span<const float> row_scales);

// Reads the description and positions, checks that every block is where it must be and
// that the file has exactly their bytes. Throws FatalError naming the file and what is
// wrong. `layout` receives the places of the blocks.
FactorsHeader read_factors_header(const std::string& path, FactorsLayout& layout);

// The whole file.
Factors read_factors(const std::string& path);

// The first difference between what a saved matrix was computed for and what a study
// needs ("the element length: saved 0.9, the study has 1"), nothing when they agree bit
// for bit.
std::optional<std::string> factors_difference(const FactorsOrigin& saved, const FactorsOrigin& wanted);

// The row scales of LUDCMC: 1 / the largest modulus over each row of the leading n x n
// block of `y` (+infinity for a row of zeros).
std::vector<float> lu_row_scales(const numeric::ComplexMatrix& y, int n);

// Temporary name beside `path` for writing it whole, and its rename into place.
std::string temporary_beside(const std::string& path);
void rename_into_place(const std::string& temporary, const std::string& path);

}  // namespace files
