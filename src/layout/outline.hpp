#pragma once
// The outline of an aperture that cuts a lattice: a circle, an ellipse, a regular hexagon
// or any simple polygon, centred on the origin, in the lattice's length unit. A site is in
// the aperture when it lies inside the outline or on it (within a millionth of the
// outline's size, so that sites on a boundary through lattice points are kept on every
// side alike).

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace layout {

struct Outline {
  enum class Kind { circle, ellipse, hexagon, polygon };
  Kind kind = Kind::circle;
  double a = 0.0;          // circle: radius; ellipse: semi-axis along x; hexagon: corner radius
  double b = 0.0;          // ellipse: semi-axis along y
  double angle_deg = 0.0;  // hexagon: direction of its first corner from the x axis
  std::vector<std::pair<double, double>> corners;  // polygon (and hexagon, filled by parse)

  bool contains(double x, double y) const;
  // Half widths of the smallest box about the origin holding the outline.
  std::pair<double, double> half_extent() const;
  // The enclosed area, in the unit squared.
  double area() const;
  // The outline's own radius of a point: 1 on a circle or ellipse; for a hexagon or
  // polygon the distance divided by the largest distance of a corner. A taper over the
  // outline is a function of it.
  double normalised_radius(double x, double y) const;
};

// Reads "circle:R", "ellipse:A:B", "hexagon:R[:ANGLE_DEG]" or
// "polygon:X1,Y1;X2,Y2;X3,Y3[;...]" (corners in order, at least three). Throws
// files::RequestError naming the text and what is wrong.
Outline parse_outline(std::string_view text);

// The outline in words, for the summary of a run ("circle of radius 20 lambda").
std::string describe(const Outline& outline, const char* unit);

}  // namespace layout
