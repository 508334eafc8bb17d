// The questions of the pattern surveys (RDPCON and the others): what they ask on the
// console, what they echo, and the pattern files they write.
#include "driver/survey_dialogue.hpp"

#include <gtest/gtest.h>

#include <string>

#include "pattern/pattern_fixtures.hpp"
#include "test_support.hpp"

namespace {

using namespace pattern_fixtures;

using SurveyRoutine = void (*)(console::Dialogue&, console::TextOut&, const files::CurrentModel&,
                               const pattern::ArrayExcitation&, int, int,
                                const numeric::Progress&);

// What a survey leaves behind: the text of both files, and whether the routine had closed its
// pattern file by the time it returned.
struct SurveyRun {
  std::string console;
  std::string pattern_file;
  bool closed = false;
};

// Runs one survey routine on the fixture's element and pair, in a scratch directory of its own.
// The answers go either into an answer file, whose values are echoed, or to the keyboard, where
// they are not.
SurveyRun run_survey(SurveyRoutine routine, int code, const std::string& answers, bool from_file = true,
                     int nel = 2, int threads = 0) {
  test_support::ScratchDir dir;
  const files::CurrentModel model = survey_element();
  const ArrayData array = survey_pair();
  pattern::ArrayExcitation view = array.view();
  // Replaces the element count in the local view only; the fixture's array keeps its own.
  view.nel = nel;

  SurveyRun run;
  {
    // The streams live in this inner block so that they are finished with before the files are
    // read back below.
    console::TextOut console = console::TextOut::create(dir.file("console.txt"));
    // With an answer file the keyboard is left empty, so a question that turned to it would find
    // the end of input instead of an answer.
    test_support::StringInput keyboard(from_file ? "" : answers);
    console::Dialogue dialogue(keyboard.get(), console);
    if (from_file) {
      test_support::write_text(dir.file("answers.txt"), answers);
      dialogue.use_answer_file(console::file_name_answer(dir.file("answers.txt")));
    }
    console::TextOut pattern_file = console::TextOut::create(dir.file("survey.pat"));
    routine(dialogue, pattern_file, model, view, code, threads, {});
    // Taken before pattern_file goes out of scope, so it shows that the routine itself closed the
    // file.
    run.closed = !pattern_file.is_open();
    console.close();
  }
  run.console = test_support::read_text(dir.file("console.txt"));
  run.pattern_file = test_support::read_text(dir.file("survey.pat"));
  return run;
}

// One scripted dialogue: the answers, a line feed after each entry, and the exact console text
// expected, echoes included. The golden name is relative to tests/driver/golden.
struct GoldenCase {
  const char* golden;
  SurveyRoutine routine;
  int code;
  const char* answers;
  const char* console;
};

TEST(Survey, WritesTheGoldenPatternFileAndAsksOnTheConsole) {
  // The answers vary in form: commas, blanks, negative steps, numbers without a leading zero, and
  // in the last case a triple spread over two lines (.5, then 0.8 .3). Echoed numbers take eight
  // columns with two decimals, and the label answer is padded with blanks. RDPCON asks for Phi
  // first in a conic survey and for Theta first in a great circle one.
  const GoldenCase cases[] = {
      {"conic_etheta.pat", driver::RDPCON, 1, "1\n0,90,45\n0,60,30\nyes\n",
       " Theta Phi Contour: Enter 1 Conic, 2 Great Circle  1\n"
       " Enter Phi: start,stop,step     0.00   90.00   45.00\n"
       " Enter Theta: start,stop,step     0.00   60.00   30.00\n"
       " Label columns? yes                 \n"},
      {"great_circle_ephi.pat", driver::RDPCON, 2, "2\n0 60 30\n0 60 60\nno\n",
       " Theta Phi Contour: Enter 1 Conic, 2 Great Circle  2\n"
       " Enter Theta: start,stop,step     0.00   60.00   30.00\n"
       " Enter Phi: start,stop,step     0.00   60.00   60.00\n"
       " Label columns? no                  \n"},
      {"az_over_el_power.pat", driver::AOECON, 9, "0,60,30\n0,30,30\ny\n",
       " Enter Azimuth: start,stop,step     0.00   60.00   30.00\n"
       " Enter Elevation: start,stop,step     0.00   30.00   30.00\n"
       " Label columns? y                   \n"},
      {"el_over_az_rhc.pat", driver::EOACON, 3, "0,60,30\n0,-30,-30\nyes\n",
       " Enter Elevation: start,stop,step     0.00   60.00   30.00\n"
       " Enter Azimuth: start,stop,step     0.00  -30.00  -30.00\n"
       " Label columns? yes                 \n"},
      {"az_and_el_etheta.pat", driver::AAECON, 1, "0,10,10\n-10,10,10\nyes\n",
       " Enter Azimuth: start,stop,step     0.00   10.00   10.00\n"
       " Enter Elevation: start,stop,step   -10.00   10.00   10.00\n"
       " Label columns? yes                 \n"},
      {"uv_power.pat", driver::UVCON, 9, "-.5,1,.5\n.5\n0.8 .3\nyes\n",
       " Enter U-space: start,stop,step    -0.50    1.00    0.50\n"
       " Enter V-space: start,stop,step     0.50    0.80    0.30\n"
       " Label columns? yes                 \n"},
  };
  for (const GoldenCase& c : cases) {
    const SurveyRun run = run_survey(c.routine, c.code, c.answers);
    EXPECT_TRUE(run.closed) << c.golden;
    EXPECT_EQ(run.console, c.console) << c.golden;
    test_support::expect_golden(run.pattern_file, std::string("tests/driver/golden/") + c.golden);
  }
}

// Questions from the keyboard are not echoed; the prompts stay open for the answers.
TEST(Survey, KeyboardAnswersAreNotEchoed) {
  // A start equal to its stop still gives one point, so the two ranges yield a single line. The
  // answer n leaves out the header.
  const SurveyRun run = run_survey(driver::UVCON, 1, "0,0,1\n0,0,1\nn\n", false);
  EXPECT_EQ(run.console,
            " Enter U-space: start,stop,step  Enter V-space: start,stop,step  Label columns? ");
  // A field of zero is written with the finite amplitude -240.00 and phase zero.
  EXPECT_EQ(run.pattern_file, "    0.00    0.00  -240.00     0.00\n");  // E theta vanishes at phi = 0
}

// The script holds only the choice and the label answer. A range question would therefore consume
// the label line, and its prompt is not expected.
TEST(Survey, OtherContourChoicesAskOnlyForLabelsAndLeaveTheFileEmpty) {
  for (const char* answers : {"3\nyes\n", "0\nno\n", "-1\nyes\n"}) {
    const SurveyRun run = run_survey(driver::RDPCON, 1, answers);
    EXPECT_TRUE(run.closed);
    EXPECT_EQ(run.pattern_file, "");
    // Only the first character of the echoed choice is looked for: 3, 0, or the minus sign of -1.
    EXPECT_NE(run.console.find("Great Circle  " + std::string(1, answers[0] == '-' ? '-' : answers[0])), std::string::npos)
        << run.console;
    EXPECT_NE(run.console.find(" Label columns? "), std::string::npos);
  }
}

// Empty ranges: at most the header line, and the file still closed.
TEST(Survey, RangesWithoutPointsLeaveAtMostTheHeader) {
  // Azimuth from 0 to 90 in steps of -5 has no points, although the elevation range is a proper
  // one. The header is still written because labels were asked for.
  const SurveyRun backwards = run_survey(driver::AOECON, 1, "0,90,-5\n0,10,5\nyes\n");
  EXPECT_TRUE(backwards.closed);
  EXPECT_EQ(backwards.pattern_file, " Azimuth Elevat.  Amplitude  Phase\n");
  // A step of zero counts as a range without points and must not loop for ever. Here the labels
  // are declined too, so nothing at all is written.
  const SurveyRun zero_step = run_survey(driver::EOACON, 1, "0,10,5\n0,90,0\nno\n");
  EXPECT_TRUE(zero_step.closed);
  EXPECT_EQ(zero_step.pattern_file, "");
}

}  // namespace
