// Fuzz target: the coupling-matrix file reader. Any bytes are either refused with a
// FatalError or give a matrix that the scan-direction solves (forward and back
// substitution, one step of iterative improvement) can use without reaching outside it,
// with a positive, finite FNORM.
#include <cmath>
#include <cstdint>
#include <memory>
#include <vector>

#include "files/fatal_error.hpp"
#include "files/matrix_file.hpp"
#include "fuzz_support.hpp"
#include "numeric/lu_solver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile file("mat");
  static const auto ymut = std::make_unique<numeric::ComplexMatrix>();
  static const auto ylu = std::make_unique<numeric::ComplexMatrix>();
  file.write(data, size);
  std::vector<int> pivrec(1024, 0);
  try {
    const files::MatrixFileHeader h = files::read_matrix_file(file.path(), *ymut, *ylu, pivrec);
    if (h.nel < 1 || h.nel > 1024 || !(h.fnorm > 0.0f) || !std::isfinite(h.fnorm)) std::abort();
    // Only the rows in use: the solves must not need more.
    const auto n = static_cast<std::size_t>(h.nel);
    std::vector<numeric::Complex> b(n, numeric::Complex{1.0f, -0.5f});
    std::vector<numeric::Complex> x = b;
    numeric::LUBKSC(*ylu, h.nel, std::span<const int>(pivrec.data(), n), x);
    numeric::MPROVC(*ymut, *ylu, h.nel, std::span<const int>(pivrec.data(), n), b, x);
  } catch (const files::FatalError&) {
    // Refused with a message naming the file.
  }
  return 0;
}
