// The three binary files of the programs, read into NumPy arrays and written back: the
// array definition, the coupling matrix and the element currents. The same readers and
// writers as the programs; a refused file raises FileError with the programs' message.

#include "bindings.hpp"

#include "files/element_table.hpp"
#include "files/files.hpp"
#include "files/output_file.hpp"
#include "numpy_bridge.hpp"

namespace patcharray {

namespace {

// The name alone chooses the reader. Both readers give an ArrayFile, so everything after the
// choice is one path for tables and binary files.
py::tuple read_array(const std::string& name) {
  const files::ArrayFile file =
      files::is_element_table(name) ? files::open_element_table(name) : files::ArrayFile::open(name);
  const int n = file.element_count();
  std::vector<float> x(n), y(n), z(n);
  std::vector<numeric::Complex> c(n);
  // Elements are numbered from 1 and the vectors from 0: element 1 lands in x[0] and element n in
  // x[n - 1].
  for (int i = 1; i <= n; ++i) {
    const files::ArrayElement e = file.element(i);
    x[i - 1] = e.x;
    y[i - 1] = e.y;
    z[i - 1] = e.z;
    c[i - 1] = e.coefficient;
  }
  return py::make_tuple(file.frequency_ghz(), to_numpy(std::span<const float>(x)), to_numpy(std::span<const float>(y)),
                        to_numpy(std::span<const float>(z)), to_numpy(std::span<const numeric::Complex>(c)));
}

// All refusals come before the first write, so a bad argument leaves a file already at that path
// untouched. The std::invalid_argument thrown here reaches Python as ValueError.
void write_array(const std::string& name, float frequency_ghz, const RealArray& x, const RealArray& y,
                 const RealArray& z, const ComplexArray& coefficients) {
  // size() counts entries whatever the shape, and x sets the count the other three arrays must
  // match.
  const auto n = static_cast<std::size_t>(x.size());
  if (static_cast<std::size_t>(y.size()) != n || static_cast<std::size_t>(z.size()) != n ||
      static_cast<std::size_t>(coefficients.size()) != n) {
    throw std::invalid_argument("x, y, z and the coefficients must have one entry per element");
  }
  // An element table (a name ending in .csv) takes any number of elements; the array
  // definition file what the programs take.
  const bool table = name.size() >= 4 && name.compare(name.size() - 4, 4, ".csv") == 0;
  // An empty array is refused for both formats, the upper limit for the binary one alone. The hint
  // about .csv is added only when n is above 0, since a table could not take an empty array
  // either.
  if (n < 1 || (!table && n > static_cast<std::size_t>(capacity::kElements))) {
    throw std::invalid_argument("an array definition file has 1 to " + std::to_string(capacity::kElements) +
                                " elements, not " + std::to_string(n) +
                                (n > 0 ? "; write an element table (a path ending in .csv) for more" : ""));
  }
  // Written as a negated comparison so that NaN is refused too: NaN > 0 is false, while a test for
  // <= 0 would let it through.
  if (!(frequency_ghz > 0.0f)) throw std::invalid_argument("the file frequency must be above 0 GHz");
  // The cast reads NumPy's complex64 entries in place. It holds only while numeric::Complex is
  // laid out as two floats, real part first; a change to that type must revisit each such cast.
  const auto* c = reinterpret_cast<const numeric::Complex*>(coefficients.data());
  std::vector<files::ArrayElement> elements(n);
  // The braces fill ArrayElement by position, so its fields must stay in the order x, y, z,
  // coefficient.
  for (std::size_t i = 0; i < n; ++i) elements[i] = {x.data()[i], y.data()[i], z.data()[i], c[i]};
  if (table) files::write_element_table(name, frequency_ghz, elements);
  else files::write_array_file(name, frequency_ghz, elements);
}

py::tuple read_matrix(const std::string& name) {
  numeric::ComplexMatrix ymut, ylu;
  // The order of the matrix is known only once the header is read, so the buffer gets the full
  // kLdim entries. Just the first h.nel of them are copied to Python below.
  std::vector<int> pivrec(capacity::kLdim);
  const files::MatrixFileHeader h = files::read_matrix_file(name, ymut, ylu, pivrec);
  py::array_t<int> pivots(h.nel);
  std::copy_n(pivrec.begin(), h.nel, pivots.mutable_data());
  // The order h.nel is passed with each matrix, so the returned arrays are h.nel by h.nel whatever
  // size the reader gave the storage.
  return py::make_tuple(h.nel, h.gnorm, h.fnorm, matrix_to_numpy(ymut, h.nel), matrix_to_numpy(ylu, h.nel), pivots);
}

// The flags on pivrec make pybind11 convert what it is given, such as NumPy's usual 64-bit
// integers, to a contiguous array of int, which the span below relies on.
void write_matrix(const std::string& name, float gnorm, float fnorm, float pivsgn, const ComplexArray& ymut,
                  const ComplexArray& ylu, const py::array_t<int, py::array::c_style | py::array::forcecast>& pivrec) {
  const numeric::ComplexMatrix y = matrix_from_numpy(ymut);
  const numeric::ComplexMatrix lu = matrix_from_numpy(ylu);
  const int n = y.ldim();
  // The order is taken from ymut, and the factors and interchanges are held to it. The span below
  // would otherwise read past the end of a shorter pivrec.
  if (lu.ldim() != n || pivrec.size() != n) {
    throw std::invalid_argument("the matrix, its factors and the row interchanges must have the same order");
  }
  if (n > capacity::kElements) throw std::invalid_argument("a matrix has at most 1024 rows");
  files::write_matrix_file(name, n, gnorm, fnorm, pivsgn, y, lu, std::span<const int>(pivrec.data(), n));
}

// Copies the model's three lists of points into fresh (n, 3) arrays, so the result does not depend
// on m, which ends with the call.
py::tuple read_currents(const std::string& name) {
  const files::CurrentModel m = files::CURCOM(name);
  const py::ssize_t n = m.count;
  py::array_t<float> position({n, py::ssize_t{3}});
  py::array_t<std::complex<float>> electric({n, py::ssize_t{3}}), magnetic({n, py::ssize_t{3}});
  auto* p = position.mutable_data();
  auto* j = reinterpret_cast<numeric::Complex*>(electric.mutable_data());
  auto* h = reinterpret_cast<numeric::Complex*>(magnetic.mutable_data());
  for (py::ssize_t k = 0; k < n; ++k)
    for (int c = 0; c < 3; ++c) {
      const auto u = static_cast<std::size_t>(k);
      // New arrays are in row order, so component c of point k is at 3k + c: the z component (c =
      // 2) of the third point (k = 2) is entry 8.
      p[3 * k + c] = m.position[u][c];
      j[3 * k + c] = m.electric[u][c];
      h[3 * k + c] = m.magnetic[u][c];
    }
  return py::make_tuple(m.mode, m.k, position, electric, magnetic);
}

void write_currents(const std::string& name, int mode, float k, const RealArray& position, const ComplexArray& electric,
                    const ComplexArray& magnetic) {
  // A position array that is not two-dimensional gives -1, which no shape can equal, so the check
  // below refuses it without shape(0) being asked of a scalar.
  const py::ssize_t n = position.ndim() == 2 ? position.shape(0) : -1;
  auto shaped = [n](const py::array& a) { return a.ndim() == 2 && a.shape(0) == n && a.shape(1) == 3; };
  // The copying loop indexes the raw data as 3i + c with no bounds check, so it depends on this
  // test. An array of shape (0, 3) passes and gives a model with a count of 0.
  if (!shaped(position) || !shaped(electric) || !shaped(magnetic)) {
    throw std::invalid_argument("positions and currents must be (count, 3) arrays of one count");
  }
  // The limit is tested on the wide py::ssize_t, before the count is narrowed to int.
  if (n > capacity::kCurrentPoints) throw std::invalid_argument("an element has at most 20000 current points");
  files::CurrentModel m;
  m.count = static_cast<int>(n);
  m.mode = mode;
  m.k = k;
  // The three vectors are sized to the count here because the loop assigns by index and does not
  // append.
  m.position.resize(static_cast<std::size_t>(n));
  m.electric.resize(static_cast<std::size_t>(n));
  m.magnetic.resize(static_cast<std::size_t>(n));
  const auto* j = reinterpret_cast<const numeric::Complex*>(electric.data());
  const auto* h = reinterpret_cast<const numeric::Complex*>(magnetic.data());
  for (py::ssize_t i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const auto u = static_cast<std::size_t>(i);
      m.position[u][c] = position.data()[3 * i + c];
      m.electric[u][c] = j[3 * i + c];
      m.magnetic[u][c] = h[3 * i + c];
    }
  // Whole or not at all: no record of an earlier, longer file stays behind.
  files::replace_file_atomically(name, files::current_file_bytes(m));
}

// A front end's text output, written whole under a temporary name and renamed into place.
void write_text(const std::string& name, const std::string& text) { files::replace_file_atomically(name, text); }

}  // namespace

// Registers the readers and writers in pairs. A writer takes its values one by one, not as the
// reader's tuple, and write_matrix also wants pivsgn, which read_matrix does not return.
void bind_files(py::module_& m) {
  m.def("read_array", &read_array, py::arg("path"),
        "Reads an array definition file: (frequency GHz, x, y, z radians at the file frequency, coefficients).");
  m.def("write_array", &write_array, py::arg("path"), py::arg("frequency_ghz"), py::arg("x"), py::arg("y"),
        py::arg("z"), py::arg("coefficients"), "Writes an array definition file; unused bytes are zero.");
  m.def("read_matrix", &read_matrix, py::arg("path"),
        "Reads a coupling-matrix file: (NEL, GNORM, FNORM, YMUT (N, N), YLU (N, N), PIVREC (N,), 1-based).");
  m.def("write_matrix", &write_matrix, py::arg("path"), py::arg("gnorm"), py::arg("fnorm"), py::arg("pivsgn"),
        py::arg("ymut"), py::arg("ylu"), py::arg("pivrec"), "Writes a coupling-matrix file.");
  m.def("read_currents", &read_currents, py::arg("path"),
        "Reads an element-current file: (mode, k rad/m, positions m (n, 3), J (n, 3), M (n, 3)).");
  m.def("write_currents", &write_currents, py::arg("path"), py::arg("mode"), py::arg("k"), py::arg("position"),
        py::arg("electric"), py::arg("magnetic"), "Writes an element-current file.");
  m.def("write_text", &write_text, py::arg("path"), py::arg("text"),
        "Writes a text file whole: under a private temporary name in its folder, renamed into place when complete "
        "(a FIFO, a device or a folder of that name is refused).");
}

}  // namespace patcharray
