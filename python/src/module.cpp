// patcharray._engine: the engine of veskan and vorkan for Python. A refused file raises
// FileError (an OSError) with the programs' message; a refused value raises ValueError.

#include "bindings.hpp"

#include "files/text_input.hpp"
#include "files/fatal_error.hpp"
#include "patcharray_version.hpp"
#include "study/study.hpp"

namespace py = pybind11;

PYBIND11_MODULE(_engine, m) {
  m.doc() = "The patch-array engine of veskan and vorkan (use the patcharray package).";
  m.attr("__version__") = std::string(pa::kVersion);
  static py::exception<files::FatalError> file_error(m, "FileError", PyExc_OSError);
  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const files::FatalError& e) {
      file_error(e.what());
    } catch (const tools::UsageError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const tools::InputError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    } catch (const study::StudyError& e) {
      PyErr_SetString(PyExc_ValueError, e.what());
    }
  });
  patcharray::bind_files(m);
  patcharray::bind_builder(m);
  patcharray::bind_engine(m);
  patcharray::bind_export(m);
  patcharray::bind_study(m);
  patcharray::bind_infinite(m);
  patcharray::bind_rules(m);
  patcharray::bind_band(m);
  patcharray::bind_slab(m);
}
