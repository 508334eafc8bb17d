/*
 * Asks the running processor which vector builds it can execute and picks the widest, with
 * baseline as the fallback that needs no test.
 */
#include "numeric/vector_units.hpp"

#include <initializer_list>

namespace numeric {

bool vector_units_available(VectorUnits units) {
  switch (units) {
    case VectorUnits::best:
    case VectorUnits::baseline: return true;
#if defined(__x86_64__) && defined(__GNUC__)
    case VectorUnits::avx512: return __builtin_cpu_supports("avx512f");
    case VectorUnits::avx2: return __builtin_cpu_supports("avx2");
#endif
    // Also reached by avx512 and avx2 where their cases are not compiled in.
    default: return false;
  }
}

VectorUnits best_vector_units() {
  for (VectorUnits u : {VectorUnits::avx512, VectorUnits::avx2})
    if (vector_units_available(u)) return u;
  return VectorUnits::baseline;
}

}  // namespace numeric
