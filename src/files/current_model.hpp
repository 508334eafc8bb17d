#pragma once
// The current model of one array element (the CURRENP, CURRENJ and CURRENM blocks):
// sampled current points on the element's edges, each with a position and an electric
// and a magnetic current. All elements of an array share it. Filled from an
// element-current file and read by the near-field and far-field summations.

#include <vector>

#include "numeric/capacities.hpp"
#include "numeric/vec3.hpp"

namespace files {

struct CurrentModel {
  int count = 0;     // number of current points, 0..20000
  int mode = 0;      // <= 0: electric and magnetic currents; 1: electric only; >= 2: magnetic only
  float k = 0.0f;    // wave number, radians per metre at the operating frequency
  std::vector<numeric::Vec3> position;   // P(., k), metres from the element's centre
  std::vector<numeric::CVec3> electric;  // J(., k)
  std::vector<numeric::CVec3> magnetic;  // M(., k)
};

}  // namespace files
