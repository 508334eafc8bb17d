#pragma once
// Arrays of real patch elements for the power-bookkeeping tests: a rectangular lattice at
// 10 GHz written to a scratch array file and filled with an element model, the layout,
// the network and the element's current model kept together.

#include <memory>
#include <string>
#include <vector>

#include "analysis_fixtures.hpp"
#include "array/array_layout.hpp"
#include "array/element.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "test_support.hpp"

namespace patch_array_fixtures {

// veskan's element of the reported studies: 0.9 cm at 10 GHz, 0.30 wavelengths.
inline array::ElementParameters square_patch(int npts, float length_cm = 0.9f) {
  array::ElementParameters e;
  e.length = length_cm;
  e.npts = npts;
  return e;
}

struct PatchArray {
  test_support::ScratchDir dir;
  array::ArrayLayout layout;
  files::CurrentModel currents;
  std::unique_ptr<array::CoupledNetwork> network;

  // rows x cols elements spaced dx, dy wavelengths at 10 GHz, filled by `model` with the
  // element `e` (lengths in centimetres).
  PatchArray(int rows, int cols, double dx, double dy, const array::ElementParameters& e,
             const array::ElementModel& model = array::kEdgePairModel) {
    layout = analysis_fixtures::lattice(rows, cols, dx, dy);
    const std::string name = dir.file("a.znt");
    files::write_array_file(name, 10.0f, layout.elements());
    const files::ArrayFile file = files::ArrayFile::open(name);
    network = std::make_unique<array::CoupledNetwork>(
        array::CoupledNetwork::fill(model, file, 1.0f, e, 0.01f, dir.file("scratch.cur"), currents));
  }
};

}  // namespace patch_array_fixtures
