#pragma once
// The coupling layer: the mutual admittance matrix of an array of patches. Each element
// model describes one patch by the magnetic currents on its four edges and fills the
// matrix from the near field of one element's currents on the edges of another. Asks
// nothing; uses the files and numeric layers.
//
//   element_model.hpp     PatchElement, the shared fill skeleton, MatrixFill
//   element_models.hpp    the table of element models: names, width, fill, scratch file
//   edge_pair_model.hpp   SPMIMC: square patches, conductance from a table (veskan)
//   rect_patch_model.hpp  RPMIMC: rectangular patches, conductance by integration (vorkan)
//   near_field.hpp        NFPATR, GREJC, GRHJC: exact near fields of sampled currents
//   mutual_fill.hpp       FillOptions, the threaded fill and its one-entry reference

#include "coupling/edge_pair_model.hpp"
#include "coupling/element_model.hpp"
#include "coupling/element_models.hpp"
#include "coupling/mutual_fill.hpp"
#include "coupling/near_field.hpp"
#include "coupling/rect_patch_model.hpp"
