// The Touchstone text of an admittance matrix, by the same writer as arraydump --touchstone.

#include "bindings.hpp"

#include <pybind11/stl.h>

#include "files/touchstone.hpp"
#include "numpy_bridge.hpp"

namespace patcharray {

void bind_export(py::module_& m) {
  m.def(
      "touchstone_text",
      [](const ComplexArray& ymut, float fnorm, std::optional<float> frequency_ghz, const std::string& source) {
        const numeric::ComplexMatrix y = matrix_from_numpy(ymut);
        return tools::touchstone::text(y, y.ldim(), {source, fnorm, frequency_ghz});
      },
      py::arg("ymut"), py::arg("fnorm"), py::arg("frequency_ghz"), py::arg("source"),
      "The Touchstone (version 1) text of YMUT: '# GHZ Y RI R 1', entries as the matrix file keeps them.");
}

}  // namespace patcharray
