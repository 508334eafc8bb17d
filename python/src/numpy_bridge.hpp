#pragma once
// Copies between the engine's arrays and NumPy arrays. The engine's complex numbers are
// two floats, real part first, which is NumPy's complex64; matrices are column-major
// and 1-based in the engine, row-major (C order) (N, N) arrays in Python, so a[i, j] is
// Y(i+1, j+1).

#include <pybind11/complex.h>
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <complex>
#include <span>
#include <vector>

#include "numeric/numeric.hpp"

namespace patcharray {

namespace py = pybind11;

static_assert(sizeof(numeric::Complex) == sizeof(std::complex<float>));

using ComplexArray = py::array_t<std::complex<float>, py::array::c_style | py::array::forcecast>;
using RealArray = py::array_t<float, py::array::c_style | py::array::forcecast>;

inline py::array_t<std::complex<float>> to_numpy(std::span<const numeric::Complex> values) {
  py::array_t<std::complex<float>> out(static_cast<py::ssize_t>(values.size()));
  auto* dst = reinterpret_cast<numeric::Complex*>(out.mutable_data());
  std::copy(values.begin(), values.end(), dst);
  return out;
}

inline py::array_t<float> to_numpy(std::span<const float> values) {
  py::array_t<float> out(static_cast<py::ssize_t>(values.size()));
  std::copy(values.begin(), values.end(), out.mutable_data());
  return out;
}

inline std::vector<numeric::Complex> complex_vector(const ComplexArray& a) {
  const auto* src = reinterpret_cast<const numeric::Complex*>(a.data());
  return std::vector<numeric::Complex>(src, src + a.size());
}

inline std::vector<float> real_vector(const RealArray& a) { return std::vector<float>(a.data(), a.data() + a.size()); }

// The leading n x n block of `m` as an (n, n) array.
inline py::array_t<std::complex<float>> matrix_to_numpy(const numeric::ComplexMatrix& m, int n) {
  py::array_t<std::complex<float>> out({n, n});
  auto* dst = reinterpret_cast<numeric::Complex*>(out.mutable_data());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) dst[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + (j - 1)] = m(i, j);
  return out;
}

// An (n, n) array into a matrix of row capacity n; refuses any other shape.
inline numeric::ComplexMatrix matrix_from_numpy(const ComplexArray& a) {
  if (a.ndim() != 2 || a.shape(0) != a.shape(1) || a.shape(0) < 1) {
    throw std::invalid_argument("a matrix must be a square (N, N) array with N >= 1");
  }
  const int n = static_cast<int>(a.shape(0));
  numeric::ComplexMatrix m(n);
  const auto* src = reinterpret_cast<const numeric::Complex*>(a.data());
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) m(i, j) = src[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + (j - 1)];
  return m;
}

}  // namespace patcharray
