/*
 * Lays a batch's excitations end to end, turns them into currents through the callback or takes
 * them as they are, then normalises each direction in place.
 */
#include "study/scan_batch.hpp"

#include "array/excitation.hpp"
#include "array/coupled_solve.hpp"

namespace study {

std::vector<bool> solve_scan_batch(const files::ArrayFile& array, float fnorm, int bits,
                                   std::span<const ScanDirection> directions, const BatchSolve& solve,
                                   std::vector<numeric::Complex>& x) {
  const auto un = static_cast<std::size_t>(array.element_count());
  const std::size_t count = directions.size();
  // With 100 elements, direction 2 takes entries 200 to 299.
  std::vector<numeric::Complex> b(count * un);
  for (std::size_t d = 0; d < count; ++d)
    array::form_excitation(array, fnorm, directions[d].theta, directions[d].phi, bits, std::span(b).subspan(d * un, un));
  if (solve) {
    // Sized before the call, since the callback receives a span and cannot grow x.
    x.assign(count * un, {});
    solve(b, x, static_cast<int>(count));
  } else {
    x = std::move(b);
  }
  std::vector<float> power(un);
  std::vector<bool> normalised(count);
  for (std::size_t d = 0; d < count; ++d)
    normalised[d] = array::normalise_currents(std::span(x).subspan(d * un, un), power);
  return normalised;
}

}  // namespace study
