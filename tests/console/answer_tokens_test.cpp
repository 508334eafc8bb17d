// Answer tokens that once read as numbers they are not (found by fuzzing the answer
// reader): a NUL byte in an answer line was taken as an exponent letter, so "2<NUL>4"
// read as 20000; a sign before a sign ("+-5") read as -5. Both are now refused, and the
// run ends with the message of an unreadable answer.
#include <gtest/gtest.h>

#include <string>

#include "console/dialogue.hpp"
#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using namespace std::string_literals;

TEST(AnswerTokens, OnlyTheFormsOfANumberAreNumbers) {
  for (const std::string& bad : {"2\0"s "4"s, "2\0"s, "1.5\0"s "3"s, "+-5"s, "-+5"s, "++5"s, "--5"s, "+"s, "-"s}) {
    EXPECT_FALSE(console::parse_real(bad).has_value()) << bad.size();
    EXPECT_FALSE(console::parse_integer(bad).has_value()) << bad.size();
  }
  EXPECT_EQ(console::parse_real("2e4"), 20000.0f);
  EXPECT_EQ(console::parse_integer("+0"), 0);
  EXPECT_EQ(console::parse_integer("-2147483648"), -2147483647 - 1);
  EXPECT_FALSE(console::parse_integer("2147483648").has_value());
}

TEST(AnswerTokens, ANulInAnAnswerFileEndsTheRun) {
  test_support::ScratchDir dir;
  test_support::StringInput keyboard("");
  console::TextOut console = console::TextOut::create(dir.file("console.txt"));
  console::Dialogue dialogue(keyboard.get(), console);
  test_support::write_text(dir.file("run.ans"), "2\0"s "4\n"s);
  dialogue.use_answer_file(console::file_name_answer(dir.file("run.ans")));
  EXPECT_THROW(dialogue.read_real(), files::FatalError);
}

}  // namespace
