// The patch in ohms across a band for Python: the cavity model of one patch with its feed
// (array/patch_network.hpp), the array's N-port in ohms at any frequency, the active
// reflection at the ports and the band's Touchstone file (array/patch_band.hpp), the
// coupling over the band from a few anchor fills (coupling/band_interpolation.hpp).
// Lengths in metres, frequencies in GHz; arrays of complex128 (the model is in double
// precision). The long computations run without the interpreter lock.

#include "bindings.hpp"

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/stl.h>

#include <complex>
#include <limits>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "array/patch_band.hpp"
#include "array/patch_network.hpp"
#include "coupling/band_interpolation.hpp"
#include "study/band_networks.hpp"
#include "coupling/edge_pair_model.hpp"
#include "coupling/rect_patch_model.hpp"

namespace patcharray {

namespace {

using CD = std::complex<double>;
using Doubles = py::array_t<double, py::array::c_style | py::array::forcecast>;
using Floats = py::array_t<float, py::array::c_style | py::array::forcecast>;
using ComplexDoubles = py::array_t<CD, py::array::c_style | py::array::forcecast>;

// The address of the model's steps goes into the design, not a copy, so the named model must live
// at least as long as the elements built on it. An unknown name is left to element_model_named.
const coupling::ElementModelSteps* model_named(const std::string& name) { return &element_model_named(name).steps(); }

// Names match exactly, so "Inset" throws. pybind11 turns invalid_argument into a Python
// ValueError, here and in the other checks.
array::FeedKind feed_named(const std::string& name) {
  if (name == "inset") return array::FeedKind::inset;
  if (name == "probe") return array::FeedKind::probe;
  throw std::invalid_argument("feed \"" + name + "\": inset or probe");
}

// Copies the array in C order, so a two-dimensional input is flattened row by row. Floats has
// already cast other number types to single precision. The copy lets the computations run unlocked
// without reading NumPy memory.
std::vector<float> floats(const Floats& a) { return std::vector<float>(a.data(), a.data() + a.size()); }
std::vector<double> doubles(const Doubles& a) { return std::vector<double>(a.data(), a.data() + a.size()); }

// Testing x alone for emptiness is enough, because the sizes are known to be equal by then.
// Callers run this while they still hold the interpreter lock, before the element count is taken
// from x.
void require_positions(const std::vector<float>& x, const std::vector<float>& y) {
  if (x.size() != y.size() || x.empty()) throw std::invalid_argument("x and y must be positions of the same, nonzero length");
}

// Allocates a NumPy array, so the interpreter lock must be held.
py::array_t<CD> matrix_out(const numeric::DenseComplex& m) {
  py::array_t<CD> out({m.n, m.n});
  CD* dst = out.mutable_data();
  // The new array is row-major: with n = 3, entry (1, 2) lands at 1 * 3 + 2 = 5. The index is
  // widened before multiplying because n * n passes the range of a 32-bit int from n = 46341.
  for (int i = 0; i < m.n; ++i)
    for (int j = 0; j < m.n; ++j) dst[static_cast<std::size_t>(i) * static_cast<std::size_t>(m.n) + static_cast<std::size_t>(j)] = m(i, j);
  return out;
}

// The result is one-dimensional with f.size() entries whatever the shape of f: a scalar gives
// length 1, an empty array an empty result. The lock stays held throughout, since each step reads
// and writes NumPy memory.
template <class F>
py::array_t<CD> over_frequencies(const Doubles& f, F value) {
  py::array_t<CD> out(f.size());
  for (py::ssize_t i = 0; i < f.size(); ++i) out.mutable_data()[i] = value(f.data()[i]);
  return out;
}

// Works on C++ data alone, so patch_network can call it unlocked. If it throws, unwinding takes
// the lock back before pybind11 raises the Python error.
numeric::DenseComplex network_form(const array::PatchArrayNetwork& net, const std::string& form) {
  if (form == "s") return array::scattering_matrix(net);
  if (form == "y") return net.y;
  if (form == "z") return array::impedance_matrix(net);
  throw std::invalid_argument("form \"" + form + "\": s, y or z");
}

// The network of the array at every frequency: a direct fill each time, or the band's
// interpolated coupling when anchors > 0.
array::NetworkAt network_at(const array::PatchElementInOhms& e, std::vector<float> x, std::vector<float> y,
                            std::shared_ptr<const coupling::BandCoupling> band) {
  // The element is captured by reference and must outlive the returned function; the positions are
  // moved in and the band is shared, so those stay alive with it. A null band selects the direct
  // fill.
  return [&e, x = std::move(x), y = std::move(y), band](double f) {
    if (!band) return array::patch_array_network(e, x, y, f);
    // A new matrix for each call, so evaluations at different frequencies share no scratch storage
    // here.
    numeric::ComplexMatrix mutual(static_cast<int>(x.size()));
    band->mutual_at(f, mutual);
    return array::patch_array_network(e, mutual, static_cast<int>(x.size()), f);
  };
}

array::PatchElementInOhms make_element(double eps_r, double height, double width, double length, double tan_delta,
                                       double conductivity, const std::string& feed, double feed_position,
                                       double probe_radius, double port_ohm, const std::string& model, int points) {
  array::PatchDesign d;
  d.patch.width_m = width;
  d.patch.length_m = length;
  // Filled by position: all four are doubles, so a swapped pair would still compile.
  d.patch.substrate = {eps_r, height, tan_delta, conductivity};
  d.feed = {feed_named(feed), feed_position, probe_radius};
  d.port_ohm = port_ohm;
  d.model = model_named(model);
  d.points_per_edge = points;
  return array::PatchElementInOhms(d);
}

// The py::arg names and defaults pair with make_element's parameters by position, so a reordering
// there has to be repeated here. The default conductivity, infinity, stands for a perfect
// conductor.
void bind_element(py::module_& m) {
  py::class_<array::PatchElementInOhms>(m, "PatchInOhms",
                                         "A rectangular patch by the cavity model of its dominant mode, its edges "
                                         "radiating as the element model's, fed by an inset or a probe.")
      .def(py::init(&make_element), py::arg("eps_r"), py::arg("height"), py::arg("width"), py::arg("length"),
           py::arg("tan_delta") = 0.0, py::arg("conductivity") = std::numeric_limits<double>::infinity(),
           py::arg("feed") = "inset", py::arg("feed_position") = 0.0, py::arg("probe_radius") = 0.25e-3,
           py::arg("port_ohm") = 50.0, py::arg("model") = "rect_patch", py::arg("points_per_edge") = 20)
      .def_property_readonly("resonant_frequency_ghz", [](const array::PatchElementInOhms& e) { return e.cavity().f_r_ghz; })
      .def_property_readonly("feed_ratio", &array::PatchElementInOhms::feed_ratio)
      .def_property_readonly("port_ohm", [](const array::PatchElementInOhms& e) { return e.design().port_ohm; })
      .def_property_readonly("radiation_q", &array::PatchElementInOhms::radiation_q)
      .def_property_readonly("total_q", &array::PatchElementInOhms::total_q)
      .def("input_impedance", [](const array::PatchElementInOhms& e, const Doubles& f) {
        return over_frequencies(f, [&](double fg) { return e.input_impedance(fg); });
      }, py::arg("frequency_ghz"))
      .def("reflection", [](const array::PatchElementInOhms& e, const Doubles& f) {
        return over_frequencies(f, [&](double fg) { return e.reflection(fg); });
      }, py::arg("frequency_ghz"))
      .def("conductances", [](const array::PatchElementInOhms& e, double f) {
        const array::EdgeConductances g = e.conductances(f);
        py::dict d;
        d["radiated"] = g.radiated;
        d["dielectric"] = g.dielectric;
        d["conductor"] = g.conductor;
        return d;
      }, py::arg("frequency_ghz"))
      .def("impedance_band", [](const array::PatchElementInOhms& e, double lo, double hi, double vswr) {
        const array::ImpedanceBand b = e.impedance_band(lo, hi, vswr);
        py::dict d;
        d["lower_ghz"] = b.lower_ghz;
        d["upper_ghz"] = b.upper_ghz;
        d["best_ghz"] = b.best_ghz;
        d["best_vswr"] = b.best_vswr;
        d["fractional"] = b.fractional();
        return d;
      }, py::arg("lower_ghz"), py::arg("upper_ghz"), py::arg("vswr") = 2.0);
}

void bind_network(py::module_& m) {
  m.def("patch_network", [](const array::PatchElementInOhms& e, const Floats& x, const Floats& y, double f,
                            const std::string& form) {
    std::vector<float> xs = floats(x), ys = floats(y);
    require_positions(xs, ys);
    // Declared outside the block so that the result outlives the unlocked scope and matrix_out
    // runs with the lock held again.
    numeric::DenseComplex out;
    {
      py::gil_scoped_release unlocked;
      out = network_form(array::patch_array_network(e, xs, ys, f), form);
    }
    return matrix_out(out);
  }, py::arg("element"), py::arg("x"), py::arg("y"), py::arg("frequency_ghz"), py::arg("form") = "s",
     "The array's N-port at one frequency in ohms: S against the port impedance, Y in siemens or Z in ohms.");
  m.def("patch_active_reflection", [](const array::PatchElementInOhms& e, const Floats& x, const Floats& y, double f,
                                      const ComplexDoubles& a) {
    std::vector<float> xs = floats(x), ys = floats(y);
    require_positions(xs, ys);
    // Copied while the lock is held, for the same reason as the positions.
    const std::vector<CD> waves(a.data(), a.data() + a.size());
    std::vector<CD> gamma;
    {
      py::gil_scoped_release unlocked;
      gamma = array::active_reflection_in_ohms(array::patch_array_network(e, xs, ys, f), waves);
    }
    py::array_t<CD> out(static_cast<py::ssize_t>(gamma.size()));
    std::copy(gamma.begin(), gamma.end(), out.mutable_data());
    return out;
  }, py::arg("element"), py::arg("x"), py::arg("y"), py::arg("frequency_ghz"), py::arg("incident"),
     "Every port's active reflection under incident waves `incident`, against the port impedance.");
  m.def("write_band_touchstone", [](const std::string& path, const array::PatchElementInOhms& e, const Floats& x,
                                    const Floats& y, const Doubles& f, int version, int block, int anchors) {
    std::vector<float> xs = floats(x), ys = floats(y);
    require_positions(xs, ys);
    const std::vector<double> fs = doubles(f);
    // Checked before the description is filled, because the choice below maps every value other
    // than 2 to version one.
    if (version != 1 && version != 2) throw std::invalid_argument("version " + std::to_string(version) + ": 1 or 2");
    if (fs.empty()) throw std::invalid_argument("no frequencies");
    files::touchstone_band::BandDescription d;
    d.source = "patch in ohms, " + std::to_string(xs.size()) + " elements";
    d.port_ohm = e.design().port_ohm;
    d.version = version == 2 ? files::touchstone_band::Version::two_upper : files::touchstone_band::Version::one;
    d.block_columns = block;
    // Stays unlocked to the end of the function, so nothing below may touch a Python object or the
    // NumPy arguments; only the copies xs, ys and fs are used. The caller's reference keeps the
    // element alive meanwhile.
    py::gil_scoped_release unlocked;
    std::shared_ptr<const coupling::BandCoupling> band;
    // With anchors at 0 or below, band stays null and network_at fills directly at every
    // frequency.
    if (anchors > 0) {
      // The ends are the first and last entries as given, without a search, so the frequencies are
      // expected in ascending order.
      const double lo = fs.front(), hi = fs.back();
      // A single frequency would give a band of no width, so the top is raised slightly: 10 GHz
      // alone spans 10 to 10.00001 GHz.
      band = std::make_shared<coupling::BandCoupling>(e.edges(), xs, ys, lo, hi > lo ? hi : lo * 1.000001, anchors);
    }
    // Named so that it lasts until the write returns, and made after the anchor fills, which
    // therefore run before it takes effect.
    const study::OneBlasThread one_thread;  // thousands of small solves: the library's threads only wait
    array::write_band_touchstone(path, static_cast<int>(xs.size()), fs, network_at(e, xs, ys, band), d);
  }, py::arg("path"), py::arg("element"), py::arg("x"), py::arg("y"), py::arg("frequency_ghz"), py::arg("version") = 1,
     py::arg("block") = 64, py::arg("anchors") = 0,
     "One Touchstone file for every frequency, S against the port impedance; anchors > 0 takes the coupling "
     "from that many fills across the band.");
  // Returns width before length, the order in which PatchInOhms takes them.
  m.def("design_patch", [](double eps_r, double height, double f_r) {
    const coupling::PatchGeometry p = coupling::design_patch(eps_r, height, f_r);
    return py::make_tuple(p.width_m, p.length_m);
  }, py::arg("eps_r"), py::arg("height"), py::arg("resonant_frequency_ghz"),
     "The textbook design (width, length) in metres for a resonance at f_r.");
  m.def("inset_for_resistance", &array::inset_for_resistance, py::arg("length"), py::arg("edge_resistance"),
        py::arg("resistance"));
}

}  // namespace

// The class is registered first so that the functions' generated signatures show its Python name
// instead of the C++ type.
void bind_band(py::module_& m) {
  bind_element(m);
  bind_network(m);
}

}  // namespace patcharray
