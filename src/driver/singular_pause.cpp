#include "driver/singular_pause.hpp"

namespace driver {

std::function<void()> singular_row_pause(console::Dialogue& dialogue) {
  return [&dialogue] {
    // The message starts a line of its own even after a prompt left its line open.
    dialogue.message("('singular matrix in ludcmp')");
    dialogue.say("(' Press Enter to continue')");
    dialogue.wait_for_keyboard_line();  // nothing at the end of standard input: go on
  };
}

}  // namespace driver
