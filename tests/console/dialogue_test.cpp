// The console dialogue: free-form answers, yes/no answers, echoes and the failures that end a run.
#include "console/dialogue.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <tuple>

#include "files/fatal_error.hpp"
#include "test_support.hpp"

namespace {

using console::Dialogue;
using console::Echo;
using test_support::ScratchDir;
using test_support::StringInput;

// A dialogue whose keyboard is a string and whose console is a file, optionally with
// answers from an answer file.
struct Session {
  ScratchDir dir;
  StringInput keyboard;
  console::TextOut console;
  Dialogue dialogue;

  explicit Session(const std::string& keyboard_text, const std::string* answers = nullptr)
      : keyboard(keyboard_text), console(console::TextOut::create(dir.file("console.txt"))), dialogue(keyboard.get(), console) {
    if (answers) {
      test_support::write_text(dir.file("run.ans"), *answers);
      dialogue.use_answer_file(console::file_name_answer(dir.file("run.ans")));
    }
  }
  std::string transcript() {
    console.flush();
    return test_support::read_text(dir.file("console.txt"));
  }
};

TEST(FreeFormRead, TakesValuesAcrossLinesAndIgnoresTheRestOfTheLastLine) {
  const std::string answers = "2, 7\n\n 30.5\n,-1.5e1 4 extra words\n12\n";
  Session s("", &answers);
  EXPECT_EQ(s.dialogue.read_int(), 2);
  auto [theta, phi, bits] = s.dialogue.read<float, float, int>();
  EXPECT_EQ(theta, 30.5f);
  EXPECT_EQ(phi, -15.0f);
  EXPECT_EQ(bits, 4);
  EXPECT_EQ(s.dialogue.read_real(), 12.0f);  // each question starts on a new line
}

TEST(FreeFormRead, AcceptsTheUsualFormsOfNumbers) {
  EXPECT_EQ(console::parse_real("1"), 1.0f);
  EXPECT_EQ(console::parse_real("-.5"), -0.5f);
  EXPECT_EQ(console::parse_real("2."), 2.0f);
  EXPECT_EQ(console::parse_real("1.5D2"), 150.0f);
  EXPECT_EQ(console::parse_real("+3e-1"), 0.3f);
  for (const char* bad : {"", ".", "e5", "1e", "abc", "1.2.3", "0x10", "inf", "nan", "1e99"})
    EXPECT_FALSE(console::parse_real(bad).has_value()) << bad;
  EXPECT_EQ(console::parse_integer("+42"), 42);
  EXPECT_EQ(console::parse_integer("-7"), -7);
  for (const char* bad : {"", "2.0", "1e3", "x", "99999999999", "-+1"})
    EXPECT_FALSE(console::parse_integer(bad).has_value()) << bad;
}

TEST(FreeFormRead, ABadValueEndsTheRunNamingTheFileAndLine) {
  const std::string answers = "1\nabc\n";
  Session s("", &answers);
  s.dialogue.read_int();
  try {
    s.dialogue.read_int();
    FAIL() << "expected a fatal error";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(e.kind(), "bad value");
    EXPECT_NE(std::string(e.what()).find("'abc'"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("run.ans"), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("line 2"), std::string::npos);
  }
}

TEST(FreeFormRead, TheEndOfTheAnswerFileEndsTheRun) {
  const std::string answers = "1\n";
  Session s("", &answers);
  s.dialogue.read_int();
  try {
    s.dialogue.nyes();
    FAIL() << "expected a fatal error";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(e.kind(), "end of file");
    EXPECT_NE(std::string(e.what()).find("run.ans"), std::string::npos);
  }
}

TEST(FreeFormRead, TheEndOfTheKeyboardEndsTheRun) {
  Session s("");
  EXPECT_THROW(s.dialogue.read_int(), files::FatalError);
}

struct YesNoCase {
  const char* line;
  int expected;
};

class YesNo : public ::testing::TestWithParam<YesNoCase> {};

TEST_P(YesNo, FirstMatchingLetterDecides) { EXPECT_EQ(console::yes_no_of(GetParam().line), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Answers, YesNo,
    ::testing::Values(YesNoCase{"yes", 1}, YesNoCase{"Y", 1}, YesNoCase{"si", 1}, YesNoCase{"da", 1},
                      YesNoCase{"ja", 1}, YesNoCase{"sure", 1}, YesNoCase{"   Y", 1}, YesNoCase{"Perhaps", 1},
                      YesNoCase{"no", -1}, YesNoCase{"nein", -1}, YesNoCase{"no, yes", -1}, YesNoCase{"", 0},
                      YesNoCase{"ok", 0}, YesNoCase{"0", 0},
                      // only the first 20 characters count: a y in column 22 is not seen
                      YesNoCase{"abcefghiklmopqrtuvwx y", 0}));

TEST(Echo, AnswersFromTheFileStandBehindTheirPrompts) {
  const std::string answers = "2, 7\nPerhaps\nmy_array.znt\n30 0 4\n";
  Session s("", &answers);
  s.dialogue.say("(' Enter units: 1 in., 2 ft., 3 cm, 4 m ',$)");
  s.dialogue.read_int();
  s.dialogue.say("(' Pattern? ',$)");
  EXPECT_EQ(s.dialogue.nyes(), 1);
  s.dialogue.say("(' Enter Name of ZENTA File ',$)");
  const auto name = s.dialogue.read_file_name();
  EXPECT_EQ(name.path(), "my_array.znt");
  EXPECT_EQ(name.field.size(), 40u);
  s.dialogue.say("(' Enter Plot 0 none ',$)");
  s.dialogue.read<float, float, int>(Echo::no);
  s.dialogue.say("(' Next ',$)");
  EXPECT_EQ(s.transcript(),
            " Enter units: 1 in., 2 ft., 3 cm, 4 m  2\n"
            " Pattern? Perhaps             \n"
            " Enter Name of ZENTA File my_array.znt                            \n"
            " Enter Plot 0 none  Next ");
}

TEST(Echo, KeyboardAnswersAreNotEchoed) {
  Session s("3\ny\n");
  s.dialogue.say("(' Enter units: 1 in., 2 ft., 3 cm, 4 m ',$)");
  EXPECT_EQ(s.dialogue.read_int(), 3);
  EXPECT_EQ(s.dialogue.nyes(), 1);
  EXPECT_EQ(s.transcript(), " Enter units: 1 in., 2 ft., 3 cm, 4 m ");
}

// A name is cut at 40 characters, and the console says so behind the echo; blanks after
// the 40th character cut nothing.
TEST(FileNames, AreCutAtFortyCharactersWithANote) {
  const std::string forty(40, 'a');
  const std::string answers = forty + "bcdef\n" + forty + "     \n";
  Session s("", &answers);
  const console::FileNameAnswer cut = s.dialogue.read_file_name();
  EXPECT_EQ(cut.path(), forty);
  EXPECT_TRUE(cut.cut);
  EXPECT_FALSE(s.dialogue.read_file_name().cut);
  EXPECT_EQ(s.transcript(), forty + "\n The name is longer than 40 characters: it is cut to '" + forty + "'\n" + forty + "\n");
}

// Answers that used to mislead: each ends the run (or reads) with a message that says
// what is wrong, where it is, and shows every byte of the answer.
TEST(MisleadingAnswers, EmptyValuesBetweenCommasEndTheRunInsteadOfShiftingTheAnswers) {
  struct Case {
    const char* answers;
    const char* error;  // empty: the three reals read as 1, 2, 3
  };
  const std::string empty = "Cannot read an empty value (a comma with no number before it) as a real number: ";
  for (const Case& c : {
           Case{"1,2,3\n", ""},
           Case{" 1 , 2 ,3 ,, extra\n", ""},   // after the last value the rest of the line is not read
           Case{"1,2\n,3\n", ""},             // a line end and a comma are one separator
           Case{"1,\n2\n3\n", ""},
           Case{"1,,3\n", "line 1"},
           Case{"1, ,3\n", "line 1"},
           Case{",1,2,3\n", "line 1"},         // an empty first value
           Case{"1,2,\n,3\n", "line 2"},      // the empty value spans the line end
       }) {
    SCOPED_TRACE(c.answers);
    const std::string answers = c.answers;
    Session s("", &answers);
    if (std::string(c.error).empty()) {
      EXPECT_EQ((s.dialogue.read<float, float, float>()), std::make_tuple(1.0f, 2.0f, 3.0f));
      continue;
    }
    try {
      s.dialogue.read<float, float, float>();
      FAIL() << "expected a fatal error";
    } catch (const files::FatalError& e) {
      const std::string text = e.what();
      EXPECT_EQ(text.rfind(empty, 0), 0u) << text;
      EXPECT_TRUE(text.ends_with("run.ans', " + std::string(c.error))) << text;
    }
  }
}

TEST(MisleadingAnswers, ControlBytesOfABadAnswerAreShownEscaped) {
  using namespace std::string_literals;
  const std::string answers = "2\0"s "4\x01\n"s;
  Session s("", &answers);
  try {
    s.dialogue.read_real();
    FAIL() << "expected a fatal error";
  } catch (const files::FatalError& e) {
    const std::string text = e.what();
    EXPECT_EQ(text.rfind("Cannot read '2\\x004\\x01' as a real number: answer file '", 0), 0u) << text;
    EXPECT_EQ(text.find('\0'), std::string::npos);
  }
}

// An editor's byte-order mark at the start of the answer file is skipped; anywhere else
// it is an answer like any other.
TEST(MisleadingAnswers, AByteOrderMarkOpeningTheAnswerFileIsSkipped) {
  const std::string answers = "\xEF\xBB\xBF" "3\n\xEF\xBB\xBF" "4\n";
  Session s("", &answers);
  EXPECT_EQ(s.dialogue.read_int(), 3);
  EXPECT_THROW(s.dialogue.read_int(), files::FatalError);
  // The mark alone: an empty answer file.
  const std::string mark = "\xEF\xBB\xBF";
  Session alone("", &mark);
  try {
    alone.dialogue.read_int();
    FAIL() << "expected a fatal error";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(e.kind(), "end of file");
    EXPECT_NE(std::string(e.what()).find("after line 0"), std::string::npos) << e.what();
  }
}

TEST(MisleadingAnswers, AFolderAsAnswerFileSaysItIsAFolder) {
  ScratchDir dir;
  StringInput keyboard("");
  console::TextOut console = console::TextOut::create(dir.file("console.txt"));
  Dialogue dialogue(keyboard.get(), console);
  try {
    dialogue.use_answer_file(console::file_name_answer(dir.path().string()));
    FAIL() << "expected a fatal error";
  } catch (const files::FatalError& e) {
    EXPECT_EQ(std::string(e.what()), "Answer file '" + dir.path().string() + "' cannot be opened: Is a directory");
  }
}

TEST(AnswerFile, AMissingAnswerFileEndsTheRunInsteadOfBeingCreated) {
  ScratchDir dir;
  StringInput keyboard("");
  console::TextOut console = console::TextOut::create(dir.file("console.txt"));
  Dialogue dialogue(keyboard.get(), console);
  EXPECT_THROW(dialogue.use_answer_file(console::file_name_answer(dir.file("missing.ans"))), files::FatalError);
  EXPECT_FALSE(std::filesystem::exists(dir.file("missing.ans")));
}

// The one loop that asks until an answer is valid: a refused answer is followed by its
// refusal on a line of its own (also after a keyboard answer, which leaves the prompt's
// line open) and the question again; the first valid answer is returned.
TEST(AskUntilValid, RefusalsStandOnLinesOfTheirOwnAndTheQuestionComesAgain) {
  struct Case {
    bool from_file;
    const char* transcript;
  };
  const Case cases[] = {
      {false, " Enter n \n Only 1 to 3, not 7\n Enter n \n Only 1 to 3, not 0\n Enter n "},
      {true, " Enter n  7\n Only 1 to 3, not 7\n Enter n  0\n Only 1 to 3, not 0\n Enter n  2\n"},
  };
  for (const Case& c : cases) {
    const std::string answers = "7\n0\n2\n9\n";
    Session s(c.from_file ? "" : answers, c.from_file ? &answers : nullptr);
    int asked = 0;
    const int n = s.dialogue.ask_until_valid(
        [&] {
          ++asked;
          s.dialogue.say("(' Enter n ',$)");
          return s.dialogue.read_int();
        },
        [](int v) { return v >= 1 && v <= 3 ? std::nullopt : console::refusal("(' Only 1 to 3, not ',I0)", v); });
    EXPECT_EQ(n, 2);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(s.transcript(), c.transcript) << (c.from_file ? "answer file" : "keyboard");
  }
}

}  // namespace
