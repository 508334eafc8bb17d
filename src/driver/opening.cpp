/*
 * Asks where the answers come from, opens the run's outputs and returns the unit code, 1 to 4. The
 * order matters: the answer file is chosen and checked against the output names before any output
 * is opened.
 */
#include "driver/opening.hpp"

namespace driver {

int ask_opening_questions(console::Dialogue& dialogue,
                          const std::vector<std::pair<std::string, std::string>>& run_outputs,
                          const std::function<void()>& open_run_outputs) {
  dialogue.say("(' Enter input: 0 keyboard, 1 file ',$)");
  if (dialogue.read_int_from_keyboard() == 1) {
    // Noted first, so that an answer file with the name of an output is refused and asked for
    // again.
    console::RunFiles outputs;
    for (const auto& [part, name] : run_outputs) outputs.note(part, name);
    dialogue.use_answer_file(dialogue.ask_until_valid(
        [&] {
          dialogue.say("(' Enter file ',$)");
          return dialogue.read_file_name_from_keyboard();
        },
        [&](const console::FileNameAnswer& name) { return outputs.collision(name.path()); }));
  }
  // An empty function is allowed and skipped.
  if (open_run_outputs) open_run_outputs();
  return dialogue.ask_until_valid(
      [&] {
        dialogue.say("(' Enter units: 1 in., 2 ft., 3 cm, 4 m ',$)");
        return dialogue.read_int();
      },
      [](int units) {
        return units >= 1 && units <= 4 ? std::nullopt : console::refusal("(' Units must be 1, 2, 3 or 4; got ',I0)", units);
      });
}

}  // namespace driver
