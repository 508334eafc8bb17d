#pragma once
// How a tool says the study runner's diagnostics: on standard error after its own name,
// a warning always, a note only when the run is not quiet (-q).

#include <cstdio>
#include <functional>
#include <string>

#include "study/run_study.hpp"

namespace tools {

inline std::function<void(const study::Diagnostic&)> print_diagnostics(const std::string& program, bool quiet) {
  return [program, quiet](const study::Diagnostic& d) {
    if (d.kind == study::Diagnostic::Kind::warning || !quiet) std::fprintf(stderr, "%s: %s\n", program.c_str(), d.text.c_str());
  };
}

}  // namespace tools
