#pragma once
// The line-of-sight hook of the field summations: a predicate called once per current
// point with an opaque parameter, the source point and the observation point (near
// field) or the direction of observation (far field); a nonzero value skips the point.
// Both programs pass BLOCKN, which never blocks; the summations recognise it and take
// their fast path without calling it per point.

#include "numeric/vec3.hpp"

namespace numeric {

using BlockingPredicate = float (*)(float parameter, const Vec3& source, const Vec3& target);

// BLOCKN: no path is ever blocked.
inline float BLOCKN(float, const Vec3&, const Vec3&) { return 0.0f; }

}  // namespace numeric
