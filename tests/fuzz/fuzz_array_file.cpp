// Fuzz target: the array definition file reader. Any bytes are either refused with a
// FatalError or give an array of 1 to 1024 elements at a frequency within the bounds,
// with positions within the bound and finite coefficients, whose every record can be read, whose
// coincident elements can be searched, and whose adjusted copy reads back the same.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "files/array_file.hpp"
#include "files/fatal_error.hpp"
#include "fuzz_support.hpp"
#include "numeric/capacities.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile file("znt");
  static const fuzz::ScratchFile copy("adj");
  file.write(data, size);
  try {
    const files::ArrayFile array = files::ArrayFile::open(file.path());
    const int n = array.element_count();
    if (n < 1 || n > 1024 || !(array.frequency_ghz() >= capacity::kLowestFrequencyGHz) ||
        !(array.frequency_ghz() <= capacity::kHighestFrequencyGHz)) {
      std::abort();
    }
    std::vector<numeric::Complex> coefficients(static_cast<std::size_t>(n));
    for (int i = 1; i <= n; ++i) {
      const files::ArrayElement e = array.element(i);
      for (const float p : {e.x, e.y, e.z})
        if (!(std::fabs(p) <= capacity::kLargestPositionRadians)) std::abort();
      if (!std::isfinite(e.coefficient.re) || !std::isfinite(e.coefficient.im)) std::abort();
      coefficients[static_cast<std::size_t>(i - 1)] = {e.coefficient.im, e.x};
    }
    if (const auto pair = files::find_coincident_elements(array)) {
      if (pair->first < 1 || pair->first >= pair->second || pair->second > n) std::abort();
    }
    copy.remove();
    files::write_adjusted_copy(array, coefficients, copy.path());
    const files::ArrayFile again = files::ArrayFile::open(copy.path());
    if (again.element_count() != n) std::abort();
    for (int i = 1; i <= n + 1; ++i) {
      const files::ArrayRecord& a = array.record(i);
      const files::ArrayRecord& b = again.record(i);
      for (std::size_t k = 0; k < a.size(); ++k) {
        const bool coefficient_byte = i > 1 && k >= 12 && k < 20;
        if (!coefficient_byte && a[k] != b[k]) std::abort();
      }
    }
  } catch (const files::FatalError&) {
    // Refused with a message naming the file.
  }
  return 0;
}
