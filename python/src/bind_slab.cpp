// The grounded slab for Python: its surface waves and cut-offs (coupling/grounded_slab.hpp),
// a lone element's power to the space wave and to the surface waves, and the infinite array
// on the slab (array/infinite_array_slab.hpp), the long computations without the
// interpreter lock.

#include "bindings.hpp"

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <optional>

#include "array/element.hpp"
#include "array/infinite_array_slab.hpp"
#include "array/radiated_self_admittance.hpp"
#include "coupling/grounded_slab.hpp"
#include "coupling/grounded_slab_element.hpp"
#include "numeric/constants.hpp"
#include "numpy_bridge.hpp"

namespace patcharray {

namespace {

// Used both ways: 2 pi times a frequency over the speed of light gives a wave number, and 2 pi
// over a wave number gives a wavelength.
constexpr double kTwoPi = 6.283185307179586;

// The frequency in GHz is divided by kLightSpeed with no power of ten, so for radians per metre
// that constant has to be in metres per nanosecond, about 0.2998. At 10 GHz the result is 62.83 /
// 0.2998, about 209.6 rad/m.
double wave_number(double frequency_ghz) {
  // NaN fails the comparison and is refused along with zero and negative values, which keeps the
  // divisions by k0 elsewhere finite.
  if (!(frequency_ghz > 0.0)) throw std::invalid_argument("frequency_ghz must be above 0");
  return kTwoPi * frequency_ghz / static_cast<double>(numeric::kLightSpeed);
}

// The spelling must match exactly, capitals included; anything else raises ValueError in Python
// and does not fall back to one of the kinds.
coupling::WaveKind kind_of(const std::string& kind) {
  if (kind == "TM") return coupling::WaveKind::tm;
  if (kind == "TE") return coupling::WaveKind::te;
  throw std::invalid_argument("surface wave kinds are TM and TE, not " + kind);
}

// k0 must be the wave number the waves were found for, as the ratio beta / k0 means nothing
// otherwise. A slab with no waves in the list gives an empty Python list.
py::list waves_list(const std::vector<coupling::SurfaceWave>& waves, double k0) {
  py::list out;
  for (const coupling::SurfaceWave& w : waves) {
    py::dict d;
    d["name"] = coupling::wave_name(w.kind, w.order);
    d["kind"] = w.kind == coupling::WaveKind::tm ? "TM" : "TE";
    d["order"] = w.order;
    d["beta"] = w.beta;
    d["beta_over_k0"] = w.beta / k0;
    out.append(d);
  }
  return out;
}

// The frequency is taken as it stands, with no fnorm: a caller with a normalised frequency has to
// multiply it in first.
py::list slab_surface_waves(double permittivity, double thickness_m, double loss_tangent, double frequency_ghz) {
  const double k0 = wave_number(frequency_ghz);
  return waves_list(coupling::surface_waves({permittivity, thickness_m, loss_tangent}, k0), k0);
}

double slab_cutoff_thickness(const std::string& kind, int order, double permittivity, double frequency_ghz) {
  // The wavelength is found by way of wave_number, which brings its frequency check along. At 10
  // GHz, 2 pi / 209.6 gives about 0.02998 m.
  return coupling::cutoff_thickness_m(kind_of(kind), order, permittivity, kTwoPi / wave_number(frequency_ghz));
}

// Gathers the arguments shared by the three element functions into one input, so that they all
// describe the element and slab alike. The reference and thread count are not among them;
// infinite_array_slab sets those afterwards.
array::InfiniteArraySlabInput slab_input(bool rect_patch, float length, float width, float pol, int npts, float ratio_db,
                                         float metres_per_unit, float frequency_ghz, float fnorm, double dx_m,
                                         double dy_m, double offset_m, double permittivity, double thickness_m,
                                         double loss_tangent, double reach) {
  array::InfiniteArraySlabInput in;
  in.array.model = rect_patch ? array::kRectPatchModel : array::kEdgePairModel;
  in.array.element = array::patch_in_metres({length, width, pol, npts, ratio_db}, metres_per_unit);
  // The file frequency and fnorm are stored apart, not as a product. Passing a frequency already
  // multiplied by fnorm would apply the factor twice.
  in.array.f_file_ghz = frequency_ghz;
  in.array.fnorm = fnorm;
  in.array.lattice = {dx_m, dy_m, offset_m};
  in.slab = {permittivity, thickness_m, loss_tangent};
  in.spectral_reach = reach;
  return in;
}

py::dict lone_element_on_slab(bool rect_patch, float length, float width, float pol, int npts, float ratio_db,
                              float metres_per_unit, float frequency_ghz, float fnorm, double permittivity,
                              double thickness_m) {
  // The spacings of 1.0, the zero offset and the reach of 120.0 merely fill the signature: a lone
  // element has no lattice, and only the model, the element and the slab are read from the input
  // below. The loss tangent is set to 0 for the lossless slab.
  const array::InfiniteArraySlabInput in = slab_input(rect_patch, length, width, pol, npts, ratio_db, metres_per_unit,
                                                      frequency_ghz, fnorm, 1.0, 1.0, 0.0, permittivity, thickness_m,
                                                      0.0, 120.0);
  // The slab is solved at the operating frequency, the file frequency times fnorm: 10 GHz with
  // fnorm 1.1 gives 11 GHz and a k0 of about 230.5 rad/m.
  const double k0 = wave_number(static_cast<double>(frequency_ghz) * fnorm);
  // The substrate is checked at the operating wavelength, 2 pi / k0, before the element's coupling
  // is computed.
  coupling::require_patch_substrate(in.slab, kTwoPi / k0);
  const coupling::ElementCoupling e =
      coupling::element_coupling(in.array.model.steps(), in.array.element, frequency_ghz, fnorm);
  const coupling::LoneElementPower p = coupling::lone_element_power(e, in.slab, k0);
  py::dict d;
  d["space_wave"] = p.space_wave;
  d["surface_wave"] = p.surface_wave;
  d["total"] = p.total();
  d["surface_wave_share"] = p.surface_wave_share();
  // The same k0 goes to lone_element_power and to this list, so the beta / k0 values belong to the
  // powers beside them.
  d["waves"] = waves_list(p.waves, k0);
  // The real part of the element's self-admittance computed without the slab, given next to the
  // slab's figures for comparison.
  d["free_space"] = static_cast<double>(array::radiated_self_admittance(e.model).re);
  return d;
}

// The conductance matrices of elements at (x, y) metres on a lossless slab: the power an
// excitation delivers into the space wave and into the surface waves is x^H G x.
py::dict slab_conductance(bool rect_patch, float length, float width, float pol, int npts, float ratio_db,
                          float metres_per_unit, float frequency_ghz, float fnorm, const std::vector<double>& x_m,
                          const std::vector<double>& y_m, double permittivity, double thickness_m) {
  // The loop below reads y_m by indices counted from x_m, so a shorter y would be read past its
  // end.
  if (x_m.size() != y_m.size()) throw std::invalid_argument("x and y must have the same length");
  const array::InfiniteArraySlabInput in = slab_input(rect_patch, length, width, pol, npts, ratio_db, metres_per_unit,
                                                      frequency_ghz, fnorm, 1.0, 1.0, 0.0, permittivity, thickness_m,
                                                      0.0, 120.0);
  const double k0 = wave_number(static_cast<double>(frequency_ghz) * fnorm);
  coupling::require_patch_substrate(in.slab, kTwoPi / k0);
  const coupling::ElementCoupling e =
      coupling::element_coupling(in.array.model.steps(), in.array.element, frequency_ghz, fnorm);
  const auto n = static_cast<py::ssize_t>(x_m.size());
  // Both arrays are allocated while the lock is held, since making a NumPy array needs the
  // interpreter. The loop then only writes numbers into memory that already exists.
  py::array_t<double> space({n, n}), surface({n, n});
  {
    py::gil_scoped_release unlocked;
    for (py::ssize_t i = 0; i < n; ++i) {
      // The power of a pair depends on the offset between its elements and is the same both ways,
      // so only j >= i is computed: 3 elements take 6 evaluations instead of 9. The diagonal is
      // the pair at zero offset, the element with itself.
      for (py::ssize_t j = i; j < n; ++j) {
        const coupling::LoneElementPower p = coupling::pair_power(e, in.slab, k0, x_m[j] - x_m[i], y_m[j] - y_m[i]);
        // The surface-wave part is what remains of the total after the space wave, so the two
        // matrices add up to the total entry by entry.
        const double sw = p.total() - p.space_wave;
        // Each value is written to its own place and to the mirrored one, which fills the lower
        // half that the loop skips. On the diagonal both are the same entry.
        space.mutable_at(i, j) = space.mutable_at(j, i) = p.space_wave;
        surface.mutable_at(i, j) = surface.mutable_at(j, i) = sw;
      }
    }
  }
  py::dict d;
  d["space_wave"] = space;
  d["surface_wave"] = surface;
  return d;
}

// Follows the same three stages as the infinite array without a slab, but hands no progress check
// to prepare or scan. It adds the surface waves and the circles that show where scanning meets
// them.
py::dict infinite_array_slab(bool rect_patch, float length, float width, float pol, int npts, float ratio_db,
                             float metres_per_unit, float frequency_ghz, float fnorm, double dx_m, double dy_m,
                             double offset_m, double permittivity, double thickness_m, double loss_tangent,
                             const RealArray& theta, const RealArray& phi, double reach,
                             const std::optional<std::complex<float>>& reference, int threads) {
  if (theta.size() != phi.size()) throw std::invalid_argument("theta and phi must have the same length");
  array::InfiniteArraySlabInput in = slab_input(rect_patch, length, width, pol, npts, ratio_db, metres_per_unit,
                                                frequency_ghz, fnorm, dx_m, dy_m, offset_m, permittivity, thickness_m,
                                                loss_tangent, reach);
  // Without a reference the input keeps its own default, and the value in use is reported back
  // under "reference" either way.
  if (reference) in.array.reference.value = numeric::Complex{reference->real(), reference->imag()};
  in.array.threads = threads;
  std::vector<array::ScanAngle> scans;
  for (py::ssize_t i = 0; i < theta.size(); ++i) scans.push_back({theta.data()[i], phi.data()[i]});
  // Declared before the unlocked block because the prepared array is still asked for its waves,
  // lattice and wavelength after the scan.
  std::optional<array::InfiniteArraySlab> a;
  array::InfiniteArraySlabScan r;
  {
    py::gil_scoped_release unlocked;
    a.emplace(array::InfiniteArraySlab::prepare(in));
    r = a->scan(scans);
  }
  std::vector<numeric::Complex> y, gamma;
  std::vector<float> vswr;
  // The points are taken in the order of the scan, so entry i of each array answers theta[i] and
  // phi[i].
  for (const array::InfiniteArrayPoint& p : r.scan.points) {
    y.push_back(p.admittance);
    gamma.push_back(p.gamma);
    vswr.push_back(p.vswr);
  }
  // The wave number comes from the prepared array's own wavelength and not from frequency_ghz,
  // which is the file frequency and leaves fnorm out.
  const double k0 = kTwoPi / a->wavelength_m();
  py::list circles;
  // Each tuple is the lattice mode (p, q), the wave, the centre (u, v) and the radius. They are in
  // direction cosines, so they can be drawn on one plot with the grating-lobe circles.
  for (const array::SurfaceWaveCircle& c : array::surface_wave_circles(a->free_space().lattice(), a->wavelength_m(),
                                                                       a->surface_waves()))
    circles.append(py::make_tuple(c.p, c.q, c.wave, c.u, c.v, c.radius));
  py::list grating;
  // A grating lobe appears where a mode's direction cosines reach the unit circle, so these
  // circles share the radius 1 and only their centres come from the lattice.
  for (const auto& c : array::onset_circle_centres(a->free_space().lattice(), a->wavelength_m()))
    grating.append(py::make_tuple(c[0], c[1], 1.0));
  py::dict d;
  d["admittance"] = to_numpy(std::span<const numeric::Complex>(y));
  d["gamma"] = to_numpy(std::span<const numeric::Complex>(gamma));
  d["vswr"] = to_numpy(std::span<const float>(vswr));
  d["blindness_distance"] = to_numpy(std::span<const float>(r.blindness_distance));
  d["reference"] = std::complex<float>(a->reference().re, a->reference().im);
  d["surface_waves"] = waves_list(a->surface_waves(), k0);
  d["surface_wave_circles"] = circles;
  d["grating_lobe_circles"] = grating;
  d["lone_surface_wave_share"] = a->lone_element().surface_wave_share();
  d["wavelength_m"] = a->wavelength_m();
  return d;
}

}  // namespace

// pybind11 pairs the py::arg names with the parameters by position. Many neighbours are plain
// floats or doubles, so a swapped pair of names would still compile and would exchange two values;
// change a signature and its list together.
void bind_slab(py::module_& m) {
  m.def("slab_surface_waves", &slab_surface_waves, py::arg("permittivity"), py::arg("thickness_m"),
        py::arg("loss_tangent"), py::arg("frequency_ghz"),
        "The surface waves a grounded dielectric slab guides: name, kind, order, beta (rad/m) and beta/k0.");
  m.def("slab_cutoff_thickness", &slab_cutoff_thickness, py::arg("kind"), py::arg("order"), py::arg("permittivity"),
        py::arg("frequency_ghz"), "The slab thickness (m) at which surface wave TM_n or TE_n appears.");
  m.def("lone_element_on_slab", &lone_element_on_slab, py::arg("rect_patch"), py::arg("length"), py::arg("width"),
        py::arg("pol"), py::arg("npts"), py::arg("ratio_db"), py::arg("metres_per_unit"), py::arg("frequency_ghz"),
        py::arg("fnorm"), py::arg("permittivity"), py::arg("thickness_m"),
        "A lone element's conductance on a lossless slab: space wave, each surface wave, their share.");
  m.def("slab_conductance", &slab_conductance, py::arg("rect_patch"), py::arg("length"), py::arg("width"),
        py::arg("pol"), py::arg("npts"), py::arg("ratio_db"), py::arg("metres_per_unit"), py::arg("frequency_ghz"),
        py::arg("fnorm"), py::arg("x_m"), py::arg("y_m"), py::arg("permittivity"), py::arg("thickness_m"),
        "The conductance matrices (space wave, surface waves) of elements at (x_m, y_m) on a lossless slab.");
  // The defaults can be left out from reach onwards, as Python wants them last. None for the
  // reference arrives as an empty optional, and the default reach is the same 120.0 that the
  // lone-element functions pass.
  m.def("infinite_array_slab", &infinite_array_slab, py::arg("rect_patch"), py::arg("length"), py::arg("width"),
        py::arg("pol"), py::arg("npts"), py::arg("ratio_db"), py::arg("metres_per_unit"), py::arg("frequency_ghz"),
        py::arg("fnorm"), py::arg("dx_m"), py::arg("dy_m"), py::arg("offset_m"), py::arg("permittivity"),
        py::arg("thickness_m"), py::arg("loss_tangent"), py::arg("theta"), py::arg("phi"), py::arg("reach") = 120.0,
        py::arg("reference") = py::none(), py::arg("threads") = 0,
        "An element of the infinite array on a grounded slab scanned to (theta, phi): active admittance, Gamma, "
        "VSWR, distance to scan blindness, the surface-wave and grating-lobe circles (array/infinite_array_slab.hpp).");
}

}  // namespace patcharray
