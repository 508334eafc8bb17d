#pragma once
// The two refusals the layers below the front ends make of what they are given, each
// front end reporting them in its own way (a tool's exit status, a Python ValueError, a
// study file's key):
//   RequestError  a request that cannot be carried out as given: a lattice, taper,
//                 outline or layout that cannot be built (the asker's fault)
//   DataError     data refused: a file or text that cannot be read or is not what it
//                 must be
// The command line's own errors derive from them (tools/common/tool_errors.hpp).

#include <stdexcept>

namespace files {

class RequestError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class DataError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace files
