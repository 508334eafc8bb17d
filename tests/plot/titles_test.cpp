// Entry of titles and labels: the plain first entry, the answer-file echo, the line
// editor offered when a title is asked again at the keyboard, and the safety of the text.
#include "plot/titles.hpp"

#include <gtest/gtest.h>

#include "plot_fixtures.hpp"

namespace {

using plot_test::PlotSession;

std::string field76(const std::string& text) {
  std::string f = text;
  f.resize(76, ' ');
  return f;
}

struct EditCase {
  const char* name;
  std::string text;
  std::string line;
  std::string result;
};

TEST(TitleEditor, ColumnEditing) {
  const std::string cut = "PATTERN CUT";
  std::string text76;
  for (int i = 0; i < 76; ++i) text76 += static_cast<char>('A' + i % 26);
  const EditCase cases[] = {
      // the tail of the old text resumes at the column where editing stopped
      {"ten kept, then S", cut, std::string("P") + std::string(10, '/') + "S", "PATTERN CUS"},
      {"nine kept, then S", cut, std::string("P") + std::string(9, '/') + "S", "PATTERN CST"},
      {"CTRL-T after five", cut, "P/////\x14", "PATTE"},
      {"CTRL-S inserts at the column", cut, "P//\x13XY", "PAXYTTERN CUT"},
      {"overwrite in place", cut, "P////////X", "PATTERN XUT"},
      {"CTRL-D takes effect in the tail", cut, "P////////\x04\x04", "PATTERN T"},
      // a kept column after CTRL-D is that of the unshifted old text
      {"kept after CTRL-D", "ABC", "P\x04/", "AC"},
      {"76 characters, one CTRL-D", text76, "P\x04", text76.substr(1) + " "},
      {"empty edit keeps the text", cut, "P", cut},
  };
  for (const EditCase& c : cases) {
    PlotSession s;
    std::string text = field76(c.text);
    int icmd = 99;
    char pchar = '/';
    plot::EDITC(c.line, text, icmd, pchar, s.console);
    EXPECT_EQ(text, field76(c.result)) << c.name;
    EXPECT_EQ(icmd, 0) << c.name;
    EXPECT_EQ(s.transcript(), "   " + field76(c.result) + "\n") << c.name;  // the result is shown
  }
}

TEST(TitleEditor, ReplacePromptEndAndUnknownCommands) {
  PlotSession s;
  std::string text = field76("PATTERN CUT");
  int icmd = 0;
  char pchar = '/';
  plot::EDITC("RNEW", text, icmd, pchar, s.console);
  EXPECT_EQ(text, field76("NEW"));
  plot::EDITC("R", text, icmd, pchar, s.console);
  EXPECT_EQ(text, field76(""));
  plot::EDITC("X#", text, icmd, pchar, s.console);
  EXPECT_EQ(pchar, '#');
  EXPECT_EQ(icmd, 0);
  plot::EDITC("Q", text, icmd, pchar, s.console);
  EXPECT_EQ(icmd, -1);
  plot::EDITC("e", text, icmd, pchar, s.console);
  EXPECT_EQ(icmd, 5);
  EXPECT_EQ(s.transcript(), "");
  plot::EDITC("?", text, icmd, pchar, s.console);
  EXPECT_EQ(s.transcript(),
            " Editer Commands\n"
            "   ?  . . . . List Commands\n"
            "   R  . . . . Replace Pending Line with Text\n"
            "   P  . . . . Edit Pending Line\n"
            "     Prompt . Retain Text\n"
            "     CTRL S . Insert Text\n"
            "     CTRL T . Delete Remaining Text\n"
            "     CTRL D . Delete Character\n"
            "   X  . . . . Change Prompt Character\n"
            "   E  . . . . End Edit\n");
}

TEST(TitleEntry, FirstEntryIsAPlainLineAndTheNextOpensTheEditor) {
  PlotSession s("PATTERN CUT\nP//////////S\nX#\nP#\x14\nE\n");
  std::string text;
  int nch = -1;
  int iflag = 0;
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  EXPECT_EQ(text, field76("PATTERN CUT"));
  EXPECT_EQ(nch, 11);
  EXPECT_EQ(iflag, 1);
  EXPECT_EQ(s.transcript(), "");  // keyboard answers are not echoed
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  EXPECT_EQ(text, field76("P"));
  EXPECT_EQ(nch, 1);
  EXPECT_EQ(s.state.pchar, '#');  // kept for the rest of the run
  // The old text, then each prompt; the prompt leaves its line open, so what the editor
  // shows next continues it.
  EXPECT_EQ(s.transcript(), "   " + field76("PATTERN CUT") + "\n" +
                                " /   " + field76("PATTERN CUS") + "\n" +
                                " /" +
                                " #   " + field76("P") + "\n" +
                                " #");
}

TEST(TitleEntry, FromAnAnswerFileTheTextIsReadAgainAndEchoed) {
  const std::string answers = "Lower title\nAgain\n";
  PlotSession s("", &answers);
  std::string text;
  int nch = 0;
  int iflag = 0;
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);  // entered before, but not from the keyboard
  EXPECT_EQ(text, field76("Again"));
  EXPECT_EQ(nch, 5);
  EXPECT_EQ(s.transcript(), field76("Lower title") + "\n" + field76("Again") + "\n");
}

TEST(TitleEntry, ControlCharactersBecomeBlanksAndLongLinesAreCut) {
  const std::string answers = std::string("AB\x03PU;PA 0,0;\x03\n") + std::string(80, 'x') + "\n";
  PlotSession s("", &answers);
  std::string text;
  int nch = 0;
  int iflag = 0;
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  EXPECT_EQ(text, field76("AB PU;PA 0,0;"));
  EXPECT_EQ(nch, 13);  // the trailing ETX became a trailing blank
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  EXPECT_EQ(text, std::string(76, 'x'));
  EXPECT_EQ(nch, 76);
}

TEST(TitleEntry, ControlCharactersTypedInTheEditorBecomeBlanks) {
  PlotSession s("P/\x01\x7f\nE\n");
  std::string text = field76("ABCD");
  int nch = 0;
  int iflag = 1;
  plot::TITLL(s.state, s.dialogue, text, nch, iflag);
  EXPECT_EQ(text, field76("A  D"));
  EXPECT_EQ(nch, 4);
}

}  // namespace
