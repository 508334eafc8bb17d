#pragma once
// A .npy file (NumPy's array format, version 1.0) written as the data comes: the header
// with the dtype and shape, then the raw little-endian values in C order.

#include <cstdint>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "numeric/complex.hpp"

namespace study {

class NpyFile {
 public:
  enum class Type { float32, complex64 };

  // Creates `name` for an array of `shape`; throws std::runtime_error when it cannot.
  NpyFile(const std::string& name, Type type, std::vector<std::size_t> shape);

  void put(std::span<const float> values);
  void put(std::span<const numeric::Complex> values);
  // Checks that exactly the announced number of values was written and closes.
  void close();

 private:
  void raw(const void* data, std::size_t bytes);

  std::string name_;
  std::ofstream out_;
  std::size_t expected_bytes_ = 0;
  std::size_t written_bytes_ = 0;
};

}  // namespace study
