// The opening questions of a run: where the answers come from, and the length unit,
// asked again until it is one of the four.
#include "driver/opening.hpp"

#include <gtest/gtest.h>

#include "test_support.hpp"

namespace {

using test_support::ScratchDir;
using test_support::StringInput;

// A dialogue whose keyboard is a string and whose console is a file.
struct Session {
  ScratchDir dir;
  StringInput keyboard;
  console::TextOut console;
  console::Dialogue dialogue;

  explicit Session(const std::string& keyboard_text)
      : keyboard(keyboard_text), console(console::TextOut::create(dir.file("console.txt"))), dialogue(keyboard.get(), console) {}
  std::string transcript() {
    console.flush();
    return test_support::read_text(dir.file("console.txt"));
  }
};

TEST(OpeningQuestions, InputModeOtherThanOneKeepsTheKeyboard) {
  for (const char* mode : {"0", "2", "-1"}) {
    Session s(std::string(mode) + "\n4\n");
    EXPECT_EQ(driver::ask_opening_questions(s.dialogue), 4);
    EXPECT_EQ(s.dialogue.answer_unit(), console::kKeyboardUnit);
    EXPECT_EQ(s.transcript(), " Enter input: 0 keyboard, 1 file  Enter units: 1 in., 2 ft., 3 cm, 4 m ");
  }
}

TEST(OpeningQuestions, AnswerFileSelectsUnitsAndRefusesOutOfRange) {
  ScratchDir dir;
  test_support::write_text(dir.file("run.ans"), "7\n2, 7\n");
  Session s("1\n" + dir.file("run.ans") + "\n");
  EXPECT_EQ(driver::ask_opening_questions(s.dialogue), 2);
  EXPECT_EQ(s.dialogue.answer_unit(), console::kAnswerFileUnit);
  EXPECT_EQ(s.transcript(),
            " Enter input: 0 keyboard, 1 file  Enter file "
            " Enter units: 1 in., 2 ft., 3 cm, 4 m  7\n"
            " Units must be 1, 2, 3 or 4; got 7\n"
            " Enter units: 1 in., 2 ft., 3 cm, 4 m  2\n");
}

}  // namespace
