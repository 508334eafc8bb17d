/*
 * Turns a lattice request into a list of elements with positions in radians and complex feed
 * coefficients, and words the same request for the console. Building takes two passes: the first
 * places the elements in the user's unit and finds the largest taper amplitude, the second scales
 * by that peak, applies the steering phase and narrows to single precision. The peak is not known
 * until every element has been weighted, hence the intermediate list.
 */
#include "lattice.hpp"

#include <cmath>
#include <complex>
#include <numbers>

#include "files/text_input.hpp"
#include "numeric/capacities.hpp"

namespace layout {

std::vector<PlacedElement> build_lattice(const LatticeLayout& s) {
  if (s.rows < 1 || s.columns < 1) throw files::RequestError("--rows and --cols must be at least 1");
  if (static_cast<long>(s.rows) * s.columns > s.max_elements) {
    throw files::RequestError(std::to_string(s.rows) + " x " + std::to_string(s.columns) + " = " +
                     std::to_string(static_cast<long>(s.rows) * s.columns) +
                     " elements; the programs take at most " + std::to_string(s.max_elements));
  }
  if (!(s.frequency_ghz > 0.0)) throw files::RequestError("--freq must be a frequency above 0 GHz");
  // A single column still needs dx when the lattice is triangular, because the row shift is a
  // fraction of it.
  if ((s.columns > 1 || s.triangular) && !(s.dx > 0.0)) throw files::RequestError("--dx must be above 0");
  if (s.rows > 1 && !(s.dy > 0.0)) throw files::RequestError("--dy must be above 0");

  const double to_rad = radians_per(s.unit, s.frequency_ghz);
  const taper::Axis along_x(s.taper_x, s.columns);
  const taper::Axis along_y(s.taper_y, s.rows);
  // The span is columns times spacing, half a spacing beyond the outer elements: 4 columns at 0.5
  // span 2.0, the outer ones stand at -0.75 and 0.75, and the taper sees -0.375 and 0.375 when
  // there is no row shift.
  const double length_x = s.columns * s.dx;  // aperture lengths the continuous tapers span
  const double length_y = s.rows * s.dy;

  // Direction cosines of the steered beam; the phases e^{-j(x u + y v + z w)} make every
  // element's contribution arrive in phase there.
  double u0 = 0, v0 = 0, w0 = 0;
  // Without a steering angle the cosines stay 0 and so does every phase.
  if (s.steer_theta_deg) {
    const double th = *s.steer_theta_deg * std::numbers::pi / 180.0;
    const double ph = s.steer_phi_deg * std::numbers::pi / 180.0;
    u0 = std::sin(th) * std::cos(ph);
    v0 = std::sin(th) * std::sin(ph);
    w0 = std::cos(th);
  }

  struct Raw {
    double x, y, z, amplitude;
    int row, column;
  };
  std::vector<Raw> raw;
  double peak = 0.0;
  for (int r = 0; r < s.rows; ++r) {
    const double y = (r - (s.rows - 1) / 2.0) * s.dy;
    // Opposite quarter shifts put neighbouring rows half a spacing apart without pushing the
    // lattice to one side.
    const double shift = s.triangular ? (r % 2 == 0 ? -0.25 : 0.25) * s.dx : 0.0;
    for (int c = 0; c < s.columns; ++c) {
      const double x = (c - (s.columns - 1) / 2.0) * s.dx + shift;
      // A single column may come with dx 0; its taper coordinate is then 0 instead of 0 / 0.
      const double tx = length_x > 0 ? x / length_x : 0.0;
      const double ty = length_y > 0 ? y / length_y : 0.0;
      const double a = along_x.weight(c, tx) * along_y.weight(r, ty);
      // The peak is a magnitude, so a negative weight keeps its sign through the scaling.
      peak = std::max(peak, std::fabs(a));
      raw.push_back({x, y, s.z, a, r, c});
    }
  }
  if (!(peak > 0.0)) throw files::RequestError("the taper leaves every element without feed");

  std::vector<PlacedElement> out;
  for (const Raw& e : raw) {
    const double xr = e.x * to_rad, yr = e.y * to_rad, zr = e.z * to_rad;
    // An element at x = 0.5 wavelength steered to theta 30, phi 0 has xr = 3.1416 and u0 = 0.5, so
    // its phase is -1.5708.
    const std::complex<double> c = (e.amplitude / peak) * std::polar(1.0, -(xr * u0 + yr * v0 + zr * w0));
    // + 0.0 turns the -0.0 of an unsteered element's imaginary part into 0.0.
    PlacedElement p;
    p.element = {static_cast<float>(xr), static_cast<float>(yr), static_cast<float>(zr),
                 {static_cast<float>(c.real() + 0.0), static_cast<float>(c.imag() + 0.0)}};
    p.origin = "row " + std::to_string(e.row + 1) + ", column " + std::to_string(e.column + 1);
    out.push_back(p);
  }
  return out;
}

std::string describe(const LatticeLayout& s) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "%d x %d %s lattice, dx %g %s", s.rows, s.columns,
                s.triangular ? "triangular" : "rectangular", s.dx, unit_name(s.unit));
  std::string text = buf;
  // A single row sits at y = 0 whatever dy is, so dy is left out.
  if (s.rows > 1) {
    std::snprintf(buf, sizeof buf, ", dy %g %s", s.dy, unit_name(s.unit));
    text += buf;
  }
  if (s.z != 0.0) {
    std::snprintf(buf, sizeof buf, ", z %g %s", s.z, unit_name(s.unit));
    text += buf;
  }
  if (s.columns > 1) text += "; taper along x: " + taper::describe(s.taper_x);
  if (s.rows > 1) text += "; taper along y: " + taper::describe(s.taper_y);
  if (s.steer_theta_deg) {
    std::snprintf(buf, sizeof buf, "; steered to theta %g, phi %g deg", *s.steer_theta_deg, s.steer_phi_deg);
    text += buf;
  }
  return text;
}

}  // namespace layout
