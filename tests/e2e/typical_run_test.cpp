// Whole runs of both programs from answer files, compared with golden console transcripts
// and report files; the saved matrix reused in a second run; plots rendered by hp2xx.
#include <gtest/gtest.h>

#include "e2e/scenario.hpp"
#include "files/binary_file.hpp"
#include "files/file_kind.hpp"
#include "plot/plot_fixtures.hpp"

namespace {

using e2e::expect_golden;
using e2e::run_with_answers;
using test_support::read_text;
using test_support::ScratchDir;

// The typical run: a new matrix, saved; an adjusted array file; one scan direction with
// 4-bit phase shifters; a listed conical cut of the right-hand circular component plotted
// polar with a label.
const std::vector<std::string> kVeskanTypical = {
    "3",                  // units: cm
    "2",                  // efficiency: tapered distribution
    "0",                  // compute the matrix
    "quad.znt",           // array file
    "no",                 // change of distribution only?
    "0.9",                // effective patch length, cm
    "-1",                 // right-hand circular
    "3",                  // points per edge
    "1.5",                // ratio of edge currents, dB
    "1.0",                // normalized frequency
    "yes",                // write adjusted array file?
    "20 45 4",            //   its scan direction
    "adj_a.znt",          //   its name
    "no",                 //   use it?
    "quad.mat",           // matrix file
    "quad.cur",           // element current file
    "20 45 4",            // scan direction
    "yes",                // with mutual coupling
    "yes",                // pattern?
    "3",                  //   RHC
    "1",                  //   conical
    "20",                 //   theta
    "-90 90 15",          //   phi range
    "yes",                //   list
    "1",                  //   polar plot
    "polar_a.plt",        //   plot file
    "1 0",                //   solid, no plotter increment
    "2",                  //   pen
    "yes",                //   label the plot
    "RHC conical cut",    //   label
    "no",                 // pattern?
    "no",                 // admittance sweep?
    "no",                 // another scan angle?
    "no",                 // another array?
};

TEST(TypicalRun, VeskanNewMatrixScanCutAndPolarPlot) {
  ScratchDir dir;
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  const e2e::RunResult r = run_with_answers(dir, "veskan", kVeskanTypical);
  EXPECT_EQ(r.status, 0);
  expect_golden(r.out, "veskan_typical.console");
  expect_golden(read_text(dir.file("veskan.out")), "veskan_typical.report");
  EXPECT_EQ(plot_test::hp2xx_problems(dir.file("polar_a.plt")), "");
  const std::string plot = read_text(dir.file("polar_a.plt"));
  EXPECT_EQ(plot.rfind("IN;\n", 0), 0u);
  EXPECT_NE(plot.find("DI0.,-1.;LBFreq:  10.000\x03;\n"), std::string::npos);
  EXPECT_NE(plot.find("DI0.,-1.,;LBLength:   0.900 cm \x03;\n"), std::string::npos);
  EXPECT_NE(plot.find("LBRHC conical cut\n\x03;\n"), std::string::npos);
}

// A second run reuses the saved matrix: the same scan direction gives the same coupled
// currents bit for bit (the adjusted array files are identical). It then walks through
// the other paths: the adjusted file used, currents without coupling, a second polar plot
// on the same chart normalised to the first maximum, admittance sweeps with and without
// coupling, a second scan direction, and a second array with the same geometry whose
// matrix is kept and saved again.
TEST(TypicalRun, VeskanReusesTheSavedMatrixAndWalksTheOtherPaths) {
  ScratchDir dir;
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  files::write_array_file(dir.file("quad2.znt"), 10.0f, e2e::quad_array(0.5f));
  ASSERT_EQ(run_with_answers(dir, "veskan", kVeskanTypical).status, 0);

  const e2e::RunResult r = run_with_answers(
      dir, "veskan",
      {"3", "1",                                       // units, uniform efficiency
       "1", "quad.mat", "quad.cur", "quad.znt",        // reuse the saved matrix
       "no",                                           // change of distribution only?
       "yes", "20 45 4", "adj_b.znt", "yes",           // adjusted file, used from now on
       "20 45 4", "no",                                // scan without coupling
       "yes", "1", "2", "45", "-90 90 10", "no",       // great-circle cut of E theta
       "1", "polar_b.plt", "2 0.05", "3", "no",        //   polar, dashed, pen 3, no label
       "yes", "1", "2", "45", "0 90 10", "no",         // a second great-circle cut
       "1", "yes", "1", "1 4",                         //   same chart, normalised to the first
       "no",                                           //   no label
       "no",                                           // pattern?
       "yes", "2", "45", "0 60 15", "yes", "yes",      // sweep of element 2, coupled, listed
       "no", "no",                                     //   no plots
       "yes",                                          // another scan angle
       "0 0 0", "yes", "no",                           // broadside, coupled, no pattern
       "yes", "2", "45", "0 60 15", "no", "yes",       // sweep without coupling, listed
       "no", "no",                                     //   no plots
       "no",                                           // another scan angle?
       "yes",                                          // another array
       "0", "quad2.znt", "yes",                        // same geometry: keep the matrix
       "quad2.mat", "quad2.cur",                       //   saved again
       "10 0 0", "yes", "no", "no", "no", "no"});
  EXPECT_EQ(r.status, 0);
  expect_golden(r.out, "veskan_reuse.console");
  expect_golden(read_text(dir.file("veskan.out")), "veskan_reuse.report");
  const auto bytes_of = [&](const char* name, files::FileKind kind) {
    return files::read_whole_file(dir.file(name), files::most_bytes(kind, 1024));
  };
  EXPECT_EQ(bytes_of("adj_b.znt", files::FileKind::array), bytes_of("adj_a.znt", files::FileKind::array));
  EXPECT_EQ(bytes_of("quad2.mat", files::FileKind::matrix), bytes_of("quad.mat", files::FileKind::matrix));
  EXPECT_EQ(bytes_of("quad2.cur", files::FileKind::current), bytes_of("quad.cur", files::FileKind::current));
  EXPECT_EQ(plot_test::hp2xx_problems(dir.file("polar_b.plt")), "");
}

// vorkan: length and width, uniform efficiency, a rectangular cut, a theta-phi survey and
// an admittance sweep plotted, with the sweep answers echoed.
TEST(TypicalRun, VorkanRectangularPatchesCutSurveyAndSweep) {
  ScratchDir dir;
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  const e2e::RunResult r = run_with_answers(
      dir, "vorkan",
      {"4", "1", "0", "quad.znt", "no",
       "0.009, 0.012",                        // length, width in metres
       "0.5", "3", "0", "1.05",               // circular with factor 0.5, 3 points, 0 dB, FNORM
       "no", "quad.mat", "quad.cur",
       "30 0 0", "yes",
       "yes", "9", "2", "0", "-90 90 5", "no",          // power, great circle phi = 0
       "2", "-90 90 30", "-30 20 10", "rect.plt",        //   rectangular plot
       "Theta (deg)", "Power (dB)", "yes", "Cut phi = 0", "yes", "vorkan quad array",
       "0 1", "1", "yes", "coupled", "30 deg scan",
       "yes", "1", "3", "survey.pat", "1", "0 90 45", "0 60 30", "yes",   // theta-phi survey
       "no",
       "yes", "1", "0", "-30 30 15", "yes", "yes",      // sweep of element 1, coupled, listed
       "yes", "no", "no", "-30 30 15", "-1 3 1", "cond.plt", "Scan theta", "G", "no", "no", "0 1", "2", "no",
       "no",                                            // no susceptance plot
       "no", "no"});
  EXPECT_EQ(r.status, 0);
  expect_golden(r.out, "vorkan_typical.console");
  expect_golden(read_text(dir.file("vorkan.out")), "vorkan_typical.report");
  expect_golden(read_text(dir.file("survey.pat")), "vorkan_typical.pattern");
  EXPECT_EQ(plot_test::hp2xx_problems(dir.file("rect.plt")), "");
  EXPECT_EQ(plot_test::hp2xx_problems(dir.file("cond.plt")), "");
}

TEST(SetUp, ArrayFileMustMatchTheReloadedMatrix) {
  ScratchDir dir;
  files::write_array_file(dir.file("a64.znt"), 10.0f, e2e::line_array(64));
  files::write_array_file(dir.file("a65.znt"), 10.0f, e2e::line_array(65));
  ASSERT_EQ(run_with_answers(dir, "veskan",
                             {"1", "0", "0", "a64.znt", "no", "0.3", "0", "1", "0", "1", "no", "m64.mat", "m64.cur",
                              "0 0 0", "no", "no", "no", "no", "no"})
                .status,
            0);
  const e2e::RunResult r =
      run_with_answers(dir, "veskan", {"1", "0", "1", "m64.mat", "m64.cur", "a65.znt", "never asked"});
  EXPECT_NE(r.status, 0);
  const std::string tail = " Enter Name of ZENTA File a65.znt                                 \n"
                           " Array elements   65 do not match matrix:   64\n";
  ASSERT_GE(r.out.size(), tail.size());
  EXPECT_EQ(r.out.substr(r.out.size() - tail.size()), tail);
  // The report ends with the matrix and current file lines: nothing about the array.
  const std::string report = read_text(dir.file("veskan.out"));
  EXPECT_EQ(report.find("Array:"), std::string::npos);
  EXPECT_NE(report.find(" Element current file: m64.cur"), std::string::npos);
}

TEST(ScanStage, ASingleElementRadiatesAllItsPower) {
  for (const char* effmode : {"1", "2"}) {
    ScratchDir dir;
    files::write_array_file(dir.file("one.znt"), 10.0f, e2e::line_array(1));
    const e2e::RunResult r = run_with_answers(
        dir, "veskan",
        {"3", effmode, "0", "one.znt", "no", "0.9", "0", "2", "0", "1", "no", "one.mat", "one.cur", "10 20 3", "yes",
         "no", "no", "no", "no"});
    EXPECT_EQ(r.status, 0);
    const std::string report = read_text(dir.file("veskan.out"));
    EXPECT_NE(report.find("   1  1.0000E+00  0.0000E+00      0.00    0.00\n"), std::string::npos) << report;
    EXPECT_NE(report.find(" Coupled Elements Efficiency dB:    0.00\n"), std::string::npos) << report;
  }
}

}  // namespace
