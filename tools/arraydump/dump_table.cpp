// Dump of an element table (files/element_table.hpp): the heading, the elements in
// radians and wavelengths, and what the programs would make of it.
#include <cmath>
#include <numbers>

#include "dump.hpp"
#include "files/element_table.hpp"
#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"
#include "numeric/edit_format.hpp"

namespace tools::dump {

// A table the reader refuses becomes a fault in the returned findings, not an exception, so the
// caller still gets a printed report to take its exit status from. Everything found after a
// successful read, such as the element count or unfed elements, is only a note.
Findings dump_element_table(const std::string& name, Output& out) {
  Findings f;
  out.summary("File: " + name);
  out.summary("Kind: element table (text, any number of elements)");
  files::ElementTable t;
  try {
    t = files::read_element_table(name);
  } catch (const files::FatalError& e) {
    f.fault(std::string("the table is refused: ") + e.what());
    out.findings(f);
    return f;
  }
  const std::size_t n = t.elements.size();
  out.summary("Elements: " + std::to_string(n));
  // 299.7925 over a frequency in GHz gives millimetres: 10 GHz gives 29.97925 mm.
  out.summary("File frequency: " + plain(t.frequency_ghz) + " GHz (free-space wavelength " +
              plain(299.7925 / t.frequency_ghz) + " mm)");
  if (n > static_cast<std::size_t>(capacity::kElements))
    f.note(std::to_string(n) + " elements: more than the " + std::to_string(capacity::kElements) +
           " veskan and vorkan take; arraystudy, arrayscan and Python take it as it is");
  else
    f.note("veskan and vorkan read array definition files; 'mkarray -o FILE --table' makes one of these elements");
  std::size_t unfed = 0;
  // Each comparison adds 0 or 1. Both parts must be exactly zero, so a coefficient of (1e-30, 0)
  // still counts as fed.
  for (const files::ArrayElement& e : t.elements) unfed += e.coefficient.re == 0.0f && e.coefficient.im == 0.0f;
  if (unfed > 0) f.note(std::to_string(unfed) + " element(s) have the coefficient (0, 0): they are not fed");
  const std::size_t shown = out.shown(n);
  if (shown > 0) {
    // Positions are phases in radians at the file frequency, so dividing by 2 pi gives
    // wavelengths: 3.14159 rad is 0.5.
    const float to_wl = static_cast<float>(1.0 / (2.0 * std::numbers::pi));
    out.blank();
    if (out.options().csv) out.row("element,x_rad,y_rad,z_rad,re,im\n");
    else
      out.row(numeric::edit("(' Element',5A15,2A12)", "x (rad)", "y (rad)", "z (rad)", "Re(c)", "Im(c)", "x (lambda)",
                            "y (lambda)"));
    for (std::size_t i = 0; i < shown; ++i) {
      const files::ArrayElement& e = t.elements[i];
      // CSV rows carry radians only; the text adds x and y in wavelengths. The 0P ends the 1P
      // scale factor, which would otherwise make F12.5 print 0.5 as 5.00000.
      if (out.options().csv)
        out.row(std::to_string(i + 1) + "," + exact(e.x) + "," + exact(e.y) + "," + exact(e.z) + "," +
                exact(e.coefficient.re) + "," + exact(e.coefficient.im) + "\n");
      else
        out.row(numeric::edit("(I8,1P,5E15.6,0P,2F12.5)", static_cast<long>(i + 1), e.x, e.y, e.z, e.coefficient.re,
                              e.coefficient.im, e.x * to_wl, e.y * to_wl));
    }
    if (shown < n) out.summary("... " + std::to_string(n - shown) + " more element(s) not shown");
  }
  out.findings(f);
  return f;
}

}  // namespace tools::dump
