// The Touchstone text of an array from its admittance matrix, by the same writer as
// arraydump --touchstone.

#include "bindings.hpp"

#include <pybind11/stl.h>

#include "files/touchstone.hpp"
#include "numpy_bridge.hpp"
#include "progress.hpp"

namespace patcharray {

// The binding is one lambda: it turns the NumPy matrix into a ComplexMatrix, fills a Description
// and hands both to the files::touchstone writer.
void bind_export(py::module_& m) {
  m.def(
      "touchstone_text",
      [](const ComplexArray& ymut, float fnorm, std::optional<float> frequency_ghz, const std::string& source,
         const std::string& form) {
        const numeric::ComplexMatrix y = matrix_from_numpy(ymut);
        // The match is exact, so 'S' is refused like any other word. With this check done, the
        // choice below can read whatever is not "s" as admittance.
        if (form != "s" && form != "y") throw py::value_error("form must be 's' or 'y', not '" + form + "'");
        const files::touchstone::Form f = form == "s" ? files::touchstone::Form::scattering : files::touchstone::Form::admittance;
        files::touchstone::Description d;
        d.source = source;
        d.fnorm = fnorm;
        d.frequency_ghz = frequency_ghz;
        d.form = f;
        d.progress = signal_checks();  // Ctrl-C stops a long text between blocks of rows
        std::string text;
        {
          // The writer works on y and d, which are C++ objects, so other Python threads can run
          // meanwhile. The text is declared outside the block because pybind11 needs the lock
          // again to make a str of it.
          py::gil_scoped_release unlocked;
          text = files::touchstone::text(y, y.ldim(), d);
        }
        return text;
      },
      py::arg("ymut"), py::arg("fnorm"), py::arg("frequency_ghz"), py::arg("source"), py::arg("form") = "s",
      "The Touchstone (version 1) text of the array: form 's' the S-parameters of its own ports against the "
      "element's matched admittance ('# GHZ S RI R 1'), form 'y' YMUT as the matrix file keeps it "
      "('# GHZ Y RI R 1').");
}

}  // namespace patcharray
