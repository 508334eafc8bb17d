#pragma once
// The sign of life of a long computation on a terminal: when standard error is a
// terminal, a line there shows what is being computed, the share done and an estimate
// of the time left, rewritten in place and erased at the end. Nothing is shown for a
// task over within two seconds, and nothing at all when standard error is not a
// terminal; the console (standard output) and the report never see it.

#include <string>

#include "numeric/progress.hpp"

namespace driver {

// The progress sink of one task named `what` ("Matrix fill"); an empty Progress when
// standard error is not a terminal.
numeric::Progress terminal_progress(std::string what);

}  // namespace driver
