#pragma once
// The parts of the extension module patcharray._engine, each registered by its own file.

#include <pybind11/pybind11.h>

#include <stdexcept>
#include <string>

#include "coupling/element_models.hpp"

namespace patcharray {

namespace py = pybind11;

void bind_files(py::module_& m);    // bind_files.cpp: array, matrix and current files
void bind_builder(py::module_& m);  // bind_builder.cpp: lattices, tapers, steering (as mkarray)
void bind_engine(py::module_& m);   // bind_engine.cpp: fill, factorise, solve, admittance, far field
void bind_export(py::module_& m);   // bind_export.cpp: Touchstone text of the admittance matrix
void bind_study(py::module_& m);    // bind_study.cpp: a whole study file, as arraystudy runs it
void bind_study_class(py::module_& m);  // bind_study_class.cpp: study::Study and its parts, as study::run takes them
void bind_infinite(py::module_& m); // bind_infinite.cpp: an element of the infinite array against scan
void bind_rules(py::module_& m);    // bind_rules.cpp: the defaults of a default-made study and the rule table
void bind_band(py::module_& m);     // bind_band.cpp: the patch in ohms across a band, its N-port and Touchstone
void bind_slab(py::module_& m);     // bind_slab.cpp: the grounded slab's surface waves, the infinite array on it

// The element model named `name` (its name or its program's: coupling/element_models.hpp);
// a ValueError naming every model otherwise.
inline const coupling::ElementModel& element_model_named(const std::string& name) {
  if (const auto id = coupling::find_element_model(name)) return coupling::element_model(*id);
  throw std::invalid_argument("model \"" + name + "\" must be " + coupling::element_model_names());
}

}  // namespace patcharray
