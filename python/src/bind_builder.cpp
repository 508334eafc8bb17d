// Arrays built as mkarray builds them: a rectangular or triangular lattice with an
// amplitude taper per axis and an optional steering phase, by mkarray's own code.

#include "bindings.hpp"

#include <optional>

#include "layout/element_list.hpp"
#include "layout/lattice.hpp"
#include "layout/shaped_array.hpp"
#include "layout/taper.hpp"
#include "numpy_bridge.hpp"

namespace patcharray {

namespace {

// Both names and the unit are resolved before anything is built, so a wrong one throws
// std::invalid_argument (ValueError in Python) and no array is made. The tuple is x, y, z,
// coefficients and the text of describe(); index i means the same element in the four arrays,
// since one loop fills them from one list.
py::tuple lattice(int rows, int columns, double dx, double dy, double z, const std::string& lattice_kind,
                  const std::string& unit, double frequency_ghz, const std::string& taper_x,
                  const std::string& taper_y, std::optional<std::pair<double, double>> steer) {
  layout::LatticeLayout layout;
  layout.rows = rows;
  layout.columns = columns;
  layout.dx = dx;
  layout.dy = dy;
  layout.z = z;
  // Two spellings are taken for either kind, compared exactly: "tri" and "triangular" pass, "Tri"
  // is refused.
  if (lattice_kind == "rect" || lattice_kind == "rectangular") layout.triangular = false;
  else if (lattice_kind == "tri" || lattice_kind == "triangular") layout.triangular = true;
  else throw std::invalid_argument("the lattice must be rect or tri, not '" + lattice_kind + "'");
  // The parser answers with something that can be empty, so it has to be tested before it is
  // dereferenced for the layout.
  const auto u = layout::parse_length_unit(unit);
  if (!u) throw std::invalid_argument("unknown unit '" + unit + "': use lambda, rad, m, cm, mm or in");
  layout.unit = *u;
  layout.frequency_ghz = frequency_ghz;
  layout.taper_x = layout::taper::parse(taper_x);
  layout.taper_y = layout::taper::parse(taper_y);
  // The pair is (theta, phi) in degrees. With None from Python the two angles keep the defaults of
  // LatticeLayout.
  if (steer) {
    layout.steer_theta_deg = steer->first;
    layout.steer_phi_deg = steer->second;
  }
  const std::vector<layout::PlacedElement> placed = layout::build_lattice(layout);
  layout::check_elements(placed, "the lattice");
  const std::size_t n = placed.size();
  // The placed elements are split into one column per quantity, because each goes back to Python
  // as a numpy array of its own.
  std::vector<float> x(n), y(n), zz(n);
  std::vector<numeric::Complex> c(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = placed[i].element.x;
    y[i] = placed[i].element.y;
    zz[i] = placed[i].element.z;
    c[i] = placed[i].element.coefficient;
  }
  return py::make_tuple(to_numpy(std::span<const float>(x)), to_numpy(std::span<const float>(y)),
                        to_numpy(std::span<const float>(zz)), to_numpy(std::span<const numeric::Complex>(c)),
                        layout::describe(layout));
}

// A shaped array (layout/shaped_array.hpp) from keyword arguments named as the study
// file's [array] keys; `base` holds the lattice keys as lattice() takes them.
py::tuple shaped(const py::dict& keys, double dx, double dy, double z, const std::string& lattice_kind,
                 const std::string& unit, double frequency_ghz, const std::string& taper_x, const std::string& taper_y,
                 std::optional<std::pair<double, double>> steer) {
  layout::ShapedLayout s;
  // A reference, not a copy: what is written to l lands in s.base, which build_shaped(s) reads.
  // Rows and columns are not set here, as the extent of a shaped array comes from its keys.
  layout::LatticeLayout& l = s.base;
  l.dx = dx, l.dy = dy, l.z = z;
  // The flag is set first and the name checked after it: any name that is not triangular gives
  // false, and the next test refuses those that are not rectangular either.
  l.triangular = lattice_kind == "tri" || lattice_kind == "triangular";
  if (!l.triangular && lattice_kind != "rect" && lattice_kind != "rectangular")
    throw std::invalid_argument("the lattice must be rect or tri, not '" + lattice_kind + "'");
  const auto u = layout::parse_length_unit(unit);
  if (!u) throw std::invalid_argument("unknown unit '" + unit + "': use lambda, rad, m, cm, mm or in");
  l.unit = *u;
  l.frequency_ghz = frequency_ghz;
  l.taper_x = layout::taper::parse(taper_x);
  l.taper_y = layout::taper::parse(taper_y);
  // Lifts the element limit of the base layout to the largest int, so that limit does not stop a
  // large shaped array built in memory.
  l.max_elements = std::numeric_limits<int>::max();
  if (steer) l.steer_theta_deg = steer->first, l.steer_phi_deg = steer->second;
  // Keys are applied in the dictionary's own order. Both layout and positions_file can write
  // s.kind, so the later of them decides: "layout": "sunflower" followed by a positions_file ends
  // as positions. The thinning and failed keys share branches, a conditional picking which of the
  // two structures takes the sites, share or seed. An unknown key throws, so a misspelt one cannot
  // pass unnoticed.
  for (const auto& [k, v] : keys) {
    const std::string key = py::str(k);
    // Text values go through py::str, which takes any Python object that can be turned into a
    // string, a pathlib path for instance. Numbers and lists go through cast, which throws when
    // the type does not fit.
    if (key == "outline") s.outline = layout::parse_outline(py::str(v).cast<std::string>());
    else if (key == "layout") {
      const std::string name = py::str(v);
      // The name "lattice" is accepted without writing anything, so s.kind stays as it was.
      if (name == "sunflower") s.kind = layout::LayoutKind::sunflower;
      else if (name == "random") s.kind = layout::LayoutKind::random_disc;
      else if (name != "lattice") throw std::invalid_argument("layout must be lattice, sunflower or random, not '" + name + "'");
    } else if (key == "elements") s.count = v.cast<long>();
    else if (key == "spacing" || key == "min_spacing") s.spacing = v.cast<double>();
    else if (key == "radius") s.radius = v.cast<double>();
    else if (key == "seed") s.seed = v.cast<std::uint64_t>();
    else if (key == "positions_file") s.kind = layout::LayoutKind::positions, s.positions_file = py::str(v);
    else if (key == "thinning" || key == "failed") (key == "thinning" ? s.thinning : s.failed).sites = v.cast<std::vector<long>>();
    else if (key == "thinning_share" || key == "failed_share") (key == "thinning_share" ? s.thinning : s.failed).share = v.cast<double>();
    else if (key == "thinning_seed" || key == "failed_seed") (key == "thinning_seed" ? s.thinning : s.failed).seed = v.cast<std::uint64_t>();
    else if (key == "circular_taper") s.circular_taper = layout::parse_circular_taper(py::str(v).cast<std::string>());
    else throw std::invalid_argument("'" + key + "' is not a key of a shaped array");
  }
  // These two checks wait for the end of the loop because they join several keys, and the outline
  // may come after the layout in the dictionary.
  if (s.kind == layout::LayoutKind::lattice && !s.outline)
    throw std::invalid_argument("a shaped lattice needs an outline (use lattice() for rows x columns)");
  // For the lattice kind a circular taper needs both axis tapers uniform: uniform along x with
  // another taper along y already throws. Other kinds do not meet this refusal.
  if (s.kind == layout::LayoutKind::lattice && s.circular_taper && (l.taper_x.kind != layout::taper::Kind::uniform ||
                                                                   l.taper_y.kind != layout::taper::Kind::uniform))
    throw std::invalid_argument("circular_taper does not go with taper_x or taper_y: the array has one taper");
  const std::vector<layout::PlacedElement> placed = layout::build_shaped(s);
  const std::size_t n = placed.size();
  std::vector<float> x(n), y(n), zz(n);
  std::vector<numeric::Complex> c(n);
  for (std::size_t i = 0; i < n; ++i) {
    x[i] = placed[i].element.x, y[i] = placed[i].element.y, zz[i] = placed[i].element.z;
    c[i] = placed[i].element.coefficient;
  }
  return py::make_tuple(to_numpy(std::span<const float>(x)), to_numpy(std::span<const float>(y)),
                        to_numpy(std::span<const float>(zz)), to_numpy(std::span<const numeric::Complex>(c)),
                        layout::describe(s));
}

py::array_t<double> taper_weights(const std::string& taper, int n) {
  // Comes before the axis is made and before the division by n below.
  if (n < 1) throw std::invalid_argument("a taper needs at least one element");
  const layout::taper::Axis axis(layout::taper::parse(taper), n);
  py::array_t<double> w(n);
  // The second argument is the element's place along the axis, centred on 0 and as a share of n.
  // For n = 4 the four values are -0.375, -0.125, 0.125 and 0.375; for n = 1 it is 0. Dividing by
  // 2.0 and not 2 keeps the half step in the centre of an even row: (4 - 1) / 2.0 is 1.5.
  for (int i = 0; i < n; ++i) w.mutable_data()[i] = axis.weight(i, (i - (n - 1) / 2.0) / n);
  return w;
}

}  // namespace

// None of the arguments has a default, so Python must pass them all, with None for steer when
// there is no steering. The py::arg names are matched to the C++ parameters by position, so a
// change of order there has to be repeated here.
void bind_builder(py::module_& m) {
  m.def("lattice", &lattice, py::arg("rows"), py::arg("columns"), py::arg("dx"), py::arg("dy"), py::arg("z"),
        py::arg("lattice"), py::arg("unit"), py::arg("frequency_ghz"), py::arg("taper_x"), py::arg("taper_y"),
        py::arg("steer"),
        "The elements of a lattice as mkarray builds it: (x, y, z radians, coefficients, description).");
  m.def("shaped", &shaped, py::arg("keys"), py::arg("dx"), py::arg("dy"), py::arg("z"), py::arg("lattice"),
        py::arg("unit"), py::arg("frequency_ghz"), py::arg("taper_x"), py::arg("taper_y"), py::arg("steer"),
        "A shaped array (outline, thinning, failed elements, sunflower, random or positions layout, circular taper): "
        "(x, y, z radians, coefficients, description).");
  m.def("taper_weights", &taper_weights, py::arg("taper"), py::arg("n"),
        "The weights of a taper along one axis of n equally spaced elements (unnormalised).");
}

}  // namespace patcharray
