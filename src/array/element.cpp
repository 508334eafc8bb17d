/*
 * Scales the entered lengths to metres and turns the dB ratio into an amplitude ratio, so 20 dB
 * becomes 10.
 */
#include "array/element.hpp"

#include <cmath>

namespace array {

coupling::PatchElement patch_in_metres(const ElementParameters& e, float metres_per_unit) {
  return {e.length * metres_per_unit, e.width * metres_per_unit, e.pol, e.npts, std::pow(10.0f, e.ratio_db / 20.0f),
          e.conductance};
}

}  // namespace array
