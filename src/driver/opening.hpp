#pragma once
// The opening questions of a run: where the answers come from, and the length unit.

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "console/dialogue.hpp"

namespace driver {

// Asks " Enter input: 0 keyboard, 1 file " (and " Enter file " for 1) from the keyboard,
// without echo, switching the answer unit to the answer file; then asks
// " Enter units: 1 in., 2 ft., 3 cm, 4 m " until the answer is 1..4. Returns UNITS.
//
// `run_outputs` are the files the run writes under fixed names, each with its part
// ("the report", "veskan.out"): an answer file that is one of them is refused and its
// name asked again. `open_run_outputs` is called once the answers can be read, before
// the units question, so that a run that cannot start leaves those files as they were.
int ask_opening_questions(console::Dialogue& dialogue,
                          const std::vector<std::pair<std::string, std::string>>& run_outputs = {},
                          const std::function<void()>& open_run_outputs = {});

}  // namespace driver
