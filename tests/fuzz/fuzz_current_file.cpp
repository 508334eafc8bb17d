// Fuzz target: the element-current file reader (CURCOM) and its copy (CUREQU). Any bytes
// are either refused with a FatalError or give a current model of 0 to 20000 points,
// every value finite, and a copy that reads back bit for bit.
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "files/current_file.hpp"
#include "files/fatal_error.hpp"
#include "fuzz_support.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile file("cur");
  static const fuzz::ScratchFile copy("cpy");
  file.write(data, size);
  try {
    const files::CurrentModel m = files::CURCOM(file.path());
    if (m.count < 0 || m.count > 20000) std::abort();
    const auto n = static_cast<std::size_t>(m.count);
    if (m.position.size() != n || m.electric.size() != n || m.magnetic.size() != n) std::abort();
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t i = 0; i < 3; ++i)
        if (!std::isfinite(m.position[k][i]) || !std::isfinite(m.electric[k][i].re) ||
            !std::isfinite(m.electric[k][i].im) || !std::isfinite(m.magnetic[k][i].re) ||
            !std::isfinite(m.magnetic[k][i].im))
          std::abort();
    copy.remove();
    files::CUREQU(file.path(), copy.path());
    const files::CurrentModel c = files::CURCOM(copy.path());
    if (c.count != m.count || c.mode != m.mode || std::bit_cast<std::uint32_t>(c.k) != std::bit_cast<std::uint32_t>(m.k))
      std::abort();
    for (std::size_t k = 0; k < n; ++k)
      for (std::size_t i = 0; i < 3; ++i)
        if (std::bit_cast<std::uint32_t>(c.position[k][i]) != std::bit_cast<std::uint32_t>(m.position[k][i]) ||
            std::bit_cast<std::uint64_t>(c.magnetic[k][i]) != std::bit_cast<std::uint64_t>(m.magnetic[k][i]) ||
            std::bit_cast<std::uint64_t>(c.electric[k][i]) != std::bit_cast<std::uint64_t>(m.electric[k][i]))
          std::abort();
  } catch (const files::FatalError&) {
    // Refused with a message naming the file.
  }
  return 0;
}
