// The infinite array for Python: an element of an endless lattice scanned over a set of
// directions (array/infinite_array.hpp), the long computation without the interpreter lock;
// Ctrl-C stops it between pieces of the lattice's fill and blocks of directions (progress.hpp).

#include "bindings.hpp"

#include <pybind11/complex.h>
#include <pybind11/stl.h>

#include <optional>

#include "array/infinite_array.hpp"
#include "array/radiated_self_admittance.hpp"
#include "numpy_bridge.hpp"
#include "progress.hpp"

namespace patcharray {

namespace {

// Works in three stages: the arguments become C++ values with the interpreter lock held, the array
// is prepared and scanned without it, and the results become NumPy arrays with it held again.
py::dict infinite_array(const std::string& model, float length, float width, float pol, int npts, float ratio_db,
                        float metres_per_unit, float frequency_ghz, float fnorm, double dx_m, double dy_m, double offset_m, const RealArray& theta,
                        const RealArray& phi, bool programs_self, double window,
                        const std::optional<std::complex<float>>& reference, int threads) {
  if (theta.size() != phi.size()) throw std::invalid_argument("theta and phi must have the same length");
  array::InfiniteArrayInput in;
  in.model = element_model_named(model);
  // The element's sizes are brought to metres here, in line with the lattice spacings, which
  // arrive in metres.
  in.element = array::patch_in_metres({length, width, pol, npts, ratio_db}, metres_per_unit);
  in.f_file_ghz = frequency_ghz;
  in.fnorm = fnorm;
  in.lattice = {dx_m, dy_m, offset_m};
  in.window.edge_wavelengths = window;
  // When programs_self is false the field is left alone, so the input's own default applies. The
  // reference below is treated in the same way when it is None.
  if (programs_self) in.self_admittance = array::kProgramsSelfAdmittance;
  if (reference) in.reference.value = numeric::Complex{reference->real(), reference->imag()};
  in.threads = threads;
  in.progress = signal_checks();
  std::vector<array::ScanAngle> scans;
  // The angles are paired by index and do not form a grid: theta (0, 30) with phi (0, 90) gives
  // the two directions (0, 0) and (30, 90), not four.
  for (py::ssize_t i = 0; i < theta.size(); ++i) scans.push_back({theta.data()[i], phi.data()[i]});
  // The array is created inside the unlocked block but still read after it, so the optional holds
  // its place out here until emplace fills it.
  std::optional<array::InfiniteArray> a;
  array::InfiniteArrayScan r;
  {
    // From here to the end of the block no NumPy array or other Python object may be touched; in
    // and scans already hold copies of the angles and settings.
    py::gil_scoped_release unlocked;
    a.emplace(array::InfiniteArray::prepare(in));
    r = a->scan(scans, signal_checks());
  }
  std::vector<numeric::Complex> y, gamma;
  std::vector<float> vswr, onset;
  // std::vector<bool> packs its values as bits and has no bool data to view as a span, which is
  // why near_onset is filled entry by entry further down.
  std::vector<bool> near;
  py::list modes;
  for (std::size_t s = 0; s < r.points.size(); ++s) {
    const array::InfiniteArrayPoint& p = r.points[s];
    y.push_back(p.admittance);
    gamma.push_back(p.gamma);
    vswr.push_back(p.vswr);
    onset.push_back(p.onset_distance);
    near.push_back(p.near_onset);
    // The number of propagating modes can differ from one direction to the next, so they go out as
    // a list of lists, one for each scan, and not as a rectangular array.
    py::list m;
    for (const array::FloquetMode& f : r.modes_of(s)) m.append(py::make_tuple(f.p, f.q, f.theta_deg, f.phi_deg));
    modes.append(m);
  }
  py::dict d;
  d["admittance"] = to_numpy(std::span<const numeric::Complex>(y));
  d["gamma"] = to_numpy(std::span<const numeric::Complex>(gamma));
  d["vswr"] = to_numpy(std::span<const float>(vswr));
  d["onset_distance"] = to_numpy(std::span<const float>(onset));
  py::array_t<bool> near_onset(static_cast<py::ssize_t>(near.size()));
  // The index is the scan's, so entry i belongs to the same direction here as in the other arrays
  // and in modes.
  for (std::size_t i = 0; i < near.size(); ++i) near_onset.mutable_data()[i] = near[i];
  d["near_onset"] = near_onset;
  d["modes"] = modes;
  // The values from here on are asked of the array itself and hold for all directions, hence
  // scalars.
  d["self_admittance"] = std::complex<float>(a->self_admittance().re, a->self_admittance().im);
  d["reference"] = std::complex<float>(a->reference().re, a->reference().im);
  d["onset_band"] = a->onset_band();
  d["terms"] = a->terms();
  d["wavelength_m"] = a->wavelength_m();
  return d;
}

}  // namespace

void bind_infinite(py::module_& m) {
  m.def("infinite_array", &infinite_array, py::arg("model"), py::arg("length"), py::arg("width"), py::arg("pol"),
        py::arg("npts"), py::arg("ratio_db"), py::arg("metres_per_unit"), py::arg("frequency_ghz"), py::arg("fnorm"), py::arg("dx_m"), py::arg("dy_m"),
        py::arg("offset_m"), py::arg("theta"), py::arg("phi"), py::arg("programs_self"), py::arg("window"),
        py::arg("reference") = py::none(), py::arg("threads") = 0,
        "An element of the infinite array on a planar lattice scanned to (theta, phi): active admittance, Gamma, "
        "VSWR, propagating Floquet modes (array/infinite_array.hpp).");
}

}  // namespace patcharray
