// The pause of the factorisation on an all-zero row of the admittance matrix: message,
// prompt, one line from the keyboard whatever the answer unit, and no failure at the end
// of standard input.
#include "driver/singular_pause.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "numeric/lu_solver.hpp"
#include "test_support.hpp"

namespace {

using console::Dialogue;
using test_support::ScratchDir;
using test_support::StringInput;

const std::string kPause = "singular matrix in ludcmp\n Press Enter to continue\n";

struct PauseSession {
  ScratchDir dir;
  StringInput keyboard;
  console::TextOut console;
  Dialogue dialogue;

  explicit PauseSession(const std::string& keyboard_text)
      : keyboard(keyboard_text), console(console::TextOut::create(dir.file("console.txt"))), dialogue(keyboard.get(), console) {}
  std::string transcript() {
    console.flush();
    return test_support::read_text(dir.file("console.txt"));
  }
};

TEST(SingularPause, WaitsForOneKeyboardLineEvenWithAnAnswerFile) {
  PauseSession s("\n7\n");
  test_support::write_text(s.dir.file("run.ans"), "42\n");
  s.dialogue.use_answer_file(console::file_name_answer(s.dir.file("run.ans")));

  driver::singular_row_pause(s.dialogue)();
  EXPECT_EQ(s.transcript(), kPause);
  // The Enter came from the keyboard; the answer file was not touched.
  EXPECT_EQ(s.dialogue.read_int_from_keyboard(), 7);
  EXPECT_EQ(s.dialogue.read_int(console::Echo::no), 42);
}

TEST(SingularPause, GoesOnAtTheEndOfStandardInput) {
  PauseSession s("");
  const auto pause = driver::singular_row_pause(s.dialogue);
  EXPECT_NO_THROW(pause());
  EXPECT_NO_THROW(pause());
  EXPECT_EQ(s.transcript(), kPause + kPause);
}

TEST(SingularPause, StartsItsOwnLineAfterAnOpenPrompt) {
  PauseSession s("");
  s.dialogue.say("(' Enter file ',$)");
  driver::singular_row_pause(s.dialogue)();
  EXPECT_EQ(s.transcript(), " Enter file \n" + kPause);
}

TEST(SingularPause, FactorisationOfMatrixWithZeroRowPausesOnceAndCompletes) {
  PauseSession s("\n");
  numeric::ComplexMatrix a;
  a(1, 1) = {1.0f, 0.0f};
  a(1, 2) = {2.0f, 1.0f};
  // Row 2 stays zero.
  std::vector<int> pivrec(2);
  float pivsgn = 0.0f;
  numeric::LUDCMC(a, 2, pivrec, pivsgn, driver::singular_row_pause(s.dialogue));
  EXPECT_EQ(s.transcript(), kPause);
  EXPECT_EQ(pivrec, (std::vector<int>{1, 2}));
  EXPECT_EQ(pivsgn, 1.0f);
}

}  // namespace
