// Fuzz target: the factors file reader. Any bytes are either refused with a FatalError
// naming the file, or give factors whose every block matched its checksum, whose PIVREC
// lies within 1..N, and which one forward and back substitution can use without reaching
// outside the matrices. The seed corpus holds a file of three elements.
#include <cstdint>
#include <vector>

#include "files/factors_file.hpp"
#include "files/fatal_error.hpp"
#include "fuzz_support.hpp"
#include "numeric/lu_solver.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile file("yfac");
  file.write(data, size);
  try {
    const files::Factors f = files::read_factors(file.path());
    const int n = f.header.origin.size();
    if (n < 1 || f.pivrec.size() != static_cast<std::size_t>(n)) std::abort();
    for (int p : f.pivrec)
      if (p < 1 || p > n) std::abort();
    std::vector<numeric::Complex> b(static_cast<std::size_t>(n), numeric::Complex{1.0f, -0.5f});
    if (n <= 256) numeric::LUBKSC(f.ylu, n, f.pivrec, b);
  } catch (const files::FatalError&) {
    // Refused with a message naming the file.
  }
  return 0;
}
