#pragma once
// How a tool says the study runner's diagnostics and progress: on standard error after
// its own name; a warning always, a note and the progress line only when the run is not
// quiet (-q).

#include <cstdio>
#include <functional>
#include <string>

#include <unistd.h>

#include "study/run_study.hpp"

namespace tools {

inline std::function<void(const study::Diagnostic&)> print_diagnostics(const std::string& program, bool quiet) {
  return [program, quiet](const study::Diagnostic& d) {
    if (d.kind == study::Diagnostic::Kind::warning || !quiet) std::fprintf(stderr, "%s: %s\n", program.c_str(), d.text.c_str());
  };
}

// The progress line: on a terminal one line per stage, rewritten in place while the stage
// runs; elsewhere (a log file) only the end of each stage. Nothing when quiet.
inline study::ProgressDisplay print_progress(const std::string& program, bool quiet) {
  if (quiet) return {};
  return [program, terminal = ::isatty(2) == 1](const study::ProgressLine& line) {
    if (!terminal && !line.ended) return;
    std::fprintf(stderr, "%s%s: %s%s%s%s", terminal ? "\r" : "", program.c_str(), line.stage.c_str(),
                 line.detail.empty() ? "" : ": ", line.detail.c_str(), terminal ? "\033[K" : "");
    if (line.ended) std::fputc('\n', stderr);
    std::fflush(stderr);
  };
}

}  // namespace tools
