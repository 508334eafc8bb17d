#pragma once
// The factors file: an array's mutual admittance matrix with its LU factors, kept so that
// a later study of the same array and element loads them instead of filling and
// factorising again, at any number of elements (the coupling-matrix file of the programs
// stops at 1024 by its 16-bit fields). docs/file-formats.md describes it.
//
// The file (format 2) is seven NumPy .npy arrays one after another (np.load on an open
// file reads them in turn): a description (UTF-8 text as bytes: the element model and its
// parameters, the self conductance, the substrate, FNORM, the array file's frequency,
// GNORM, PIVSGN), the positions (N x 3 float32), YMUT and YLU (N x N complex64,
// column-major), PIVREC (N int32, 1-based), the row scales of LUDCMC (N float32) and the
// checksums (6 uint32: the CRC-32 of zlib, the one of PNG and gzip, of the values of each
// of the six blocks before, in order). Every block's place follows from N and the
// description, so that the processes of an MPI job can each write and read their own
// parts of the two matrices. A load checks every checksum and refuses a damaged file
// naming the block; format 1 (no checksums, no self conductance) is refused naming it.

#include <array>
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
  std::string model;  // "edge_pair" or "rect_patch"
  float length = 0.0f, width = 0.0f, metres_per_unit = 1.0f, pol = 0.0f;
  int points_per_edge = 0;
  float ratio_db = 0.0f;
  float fnorm = 1.0f;
  float frequency_ghz = 0.0f;   // of the array file
  std::string self_conductance = "closed_form";  // or "radiated": the diagonal of YMUT
  std::string substrate = "none";                // the elements couple through free space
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
// the two matrices' values, the pivots, the row scales and the checksums (the
// description, the positions and the .npy headers); the matrices' values start at ymut_at
// and ylu_at (8 N^2 bytes each, column-major), the pivots at pivots_at, the scales at
// scales_at, the checksums at checksums_at.
struct FactorsLayout {
  std::vector<FactorsPiece> fixed;
  std::uint64_t ymut_at = 0, ylu_at = 0, pivots_at = 0, scales_at = 0, checksums_at = 0, end = 0;
  // Where the values of each checksummed block lie (offset, bytes), in kFactorsBlocks' order.
  std::array<std::pair<std::uint64_t, std::uint64_t>, 6> blocks{};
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
// wrong. `layout` receives the places of the blocks. The checksums are not read here
// (check_factors_checksums reads the whole file; read_factors checks them as it reads).
FactorsHeader read_factors_header(const std::string& path, FactorsLayout& layout);

// The six blocks in the order of their checksums, by the names a refusal gives them.
inline constexpr const char* kFactorsBlocks[6] = {"description", "positions", "YMUT", "YLU", "PIVREC", "row scales"};

// The checksums of the six blocks of the file at `path` laid out as `layout`, computed
// from its bytes (a reading of the whole file).
std::array<std::uint32_t, 6> factors_checksums_of_file(const std::string& path, const FactorsLayout& layout);

// Writes the checksums of the file's blocks into it (the file written by the processes of
// an MPI job, each its own parts, is sealed so by process 0 before its rename).
void seal_factors_file(const std::string& path, const FactorsLayout& layout);

// Refuses, with a FatalError naming the file and the first damaged block, a file whose
// blocks do not give the checksums it holds.
void check_factors_checksums(const std::string& path, const FactorsLayout& layout);

// The whole file, its checksums checked.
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
