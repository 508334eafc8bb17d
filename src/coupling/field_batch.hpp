#pragma once
// The magnetic field of an element's current model at many observation points at once:
// the fast form of NFPATR's H for the matrix fill. Each observation point is one lane
// that sums the current points in their order, with every operation of NFPATR in its
// order, so the result is bit for bit NFPATR's H (offset applied, never blocked). The
// lanes run in the vector units; the electric field, which the fill does not use and
// which no bit of H depends on, is not formed.

#include <span>
#include <vector>

#include "numeric/vector_units.hpp"

#include "files/current_model.hpp"
#include "numeric/vec3.hpp"

namespace coupling {

// The builds of the batch summation (numeric/vector_units.hpp).
using numeric::best_vector_units;
using numeric::vector_units_available;
using numeric::VectorUnits;

// The current model laid out one array per coordinate and current component, positions
// already shifted by the offset, as the batch summation reads it.
struct FieldSources {
  const files::CurrentModel* model = nullptr;  // for the models whose electric currents contribute
  numeric::Vec3 offset{};
  VectorUnits units = VectorUnits::best;  // which build of the summation to run
  int count = 0;
  int mode = 0;
  float k = 0.0f;
  std::vector<float> px, py, pz;            // source points (model point + offset)
  std::vector<float> mxr, mxi, myr, myi, mzr, mzi;  // magnetic currents
};

// Prepares the sources of `model` for the batch summation; `model` must outlive the result.
FieldSources prepare_field_sources(const files::CurrentModel& model, const numeric::Vec3& offset);

// Observation points and their magnetic fields, one array per component. The arrays are
// sized to a whole number of vector lanes; the first `size()` entries are in use.
class ObservationBatch {
 public:
  // Removes all points; keeps the storage.
  void clear() { n_ = 0; }
  void add(float x, float y, float z);
  std::size_t size() const { return n_; }
  numeric::CVec3 field(std::size_t i) const {
    return {numeric::Complex{hxr[i], hxi[i]}, numeric::Complex{hyr[i], hyi[i]}, numeric::Complex{hzr[i], hzi[i]}};
  }

  std::vector<float> x, y, z;
  std::vector<float> hxr, hxi, hyr, hyi, hzr, hzi;

 private:
  std::size_t n_ = 0;
};

// H at every point of the batch (NFPATR's H, bit for bit).
void magnetic_field_batch(const FieldSources& sources, ObservationBatch& batch);

// Convenience form: H at each of `points` (h.size() == points.size()), with the given
// build of the summation.
void magnetic_field_at(const files::CurrentModel& model, const numeric::Vec3& offset,
                       std::span<const numeric::Vec3> points, std::span<numeric::CVec3> h,
                       VectorUnits units = VectorUnits::best);

}  // namespace coupling
