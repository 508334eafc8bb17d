// runreport's key figures and its picture of what the coupling does: the figures come
// from a beam-figures table in the folder (arraystudy's beam_figures.csv, or arrayscan's
// figures CSV in the same layout) or, without one, from the report; every number carries
// its unit; an efficiency above 0 dB (gain above directivity) is flagged, never shown
// plainly; the active reflection picture opens the page, before the program's plots.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "e2e/run_program.hpp"
#include "test_support.hpp"

namespace {

using e2e::contains;
using e2e::run_tool;
using test_support::ScratchDir;
using test_support::read_text;
using test_support::write_text;

const char* const kStudyTable =
    "# arraystudy study.toml: figures of the beam of each scan direction\n"
    "# 100 elements, 2 scan directions, coupled\n"
    "direction,scan_theta_deg,scan_phi_deg,directivity,directivity_dbi,coupled_efficiency,realized_gain_dbi,"
    "beamwidth_scan_plane_deg,"
    "beamwidth_cross_plane_deg,peak_sidelobe_db,sidelobe_theta_deg,sidelobe_phi_deg,scan_plane_sidelobe_db,"
    "cross_plane_sidelobe_db,grating_lobes,grating_onset_deg\n"
    "1,0.0,0.0,231.6,23.64788,0.5,20.63758,12.851056,12.749154,-30.205881,30.5,180.0,-30.2,-30.9,0.0,\n"
    "2,30.0,0.0,198.7,22.9831,0.25,16.9625,,12.778096,-Infinity,0.4,180.0,-28.3,-31.4,0.0,\n";

// arrayscan figures --csv writes arraystudy's layout; its efficiency of 10^0.04 (by hand
// 1.0964782) is 0.40 dB, above 0 dB.
const char* const kScanTable =
    "# arrayscan a.znt: figures of the beam of each scan direction\n"
    "# 16 elements, 1 scan directions, coupled\n"
    "direction,scan_theta_deg,scan_phi_deg,directivity,directivity_dbi,coupled_efficiency,"
    "directivity_times_efficiency_dbi,beamwidth_scan_plane_deg,beamwidth_cross_plane_deg,peak_sidelobe_db,"
    "sidelobe_theta_deg,sidelobe_phi_deg,scan_plane_sidelobe_db,cross_plane_sidelobe_db,grating_lobes,"
    "grating_onset_deg,realized_gain_dbi,accepted_share,peak_sidelobe_besides_grating_db\n"
    "1,30.0,0.0,112.2,20.5,1.0964782,20.9,14.2,12.3,-13.2,10.0,0.0,-13.2,-14.0,0.0,,20.9,1.0,-13.2\n";

TEST(RunreportFigures, TableOfKeyFiguresWithUnitsFromEitherTool) {
  struct Case {
    const char* file;
    const char* table;
    std::vector<std::string> cells;  // as the page shows them
    bool flagged;                    // an efficiency above 0 dB
  };
  // 10 log10 0.5 = -3.0103 and 10 log10 0.25 = -6.0206 (dB, by hand); NaN is a beam
  // without half-power point, -Infinity a pattern without sidelobe.
  const Case cases[] = {
      {"beam_figures.csv", kStudyTable,
       {"0.00&nbsp;deg", "23.65&nbsp;dBi", "20.64&nbsp;dBi", "-3.01&nbsp;dB", "12.85&nbsp;deg", "12.75&nbsp;deg",
        "-30.21&nbsp;dB", "30.00&nbsp;deg", "-6.02&nbsp;dB", ">none<", ">no sidelobe<"},
       false},
      {"figures.csv", kScanTable, {"20.50&nbsp;dBi", "20.90&nbsp;dBi", "0.40&nbsp;dB", "-13.20&nbsp;dB"}, true},
  };
  for (const Case& c : cases) {
    ScratchDir dir;
    write_text(dir.file(c.file), c.table);
    write_text(dir.file("picture.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n");
    const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
    ASSERT_EQ(r.status, 0) << r.err;
    const std::string page = read_text(dir.file("index.html"));
    EXPECT_TRUE(contains(page, "<h2>Key figures</h2>")) << c.file;
    EXPECT_TRUE(contains(page, "From <a href=\"" + std::string(c.file) + "\">")) << c.file;
    for (const std::string& cell : c.cells) EXPECT_TRUE(contains(page, cell)) << c.file << ": " << cell;
    EXPECT_EQ(contains(page, "A coupled efficiency above 0&nbsp;dB"), c.flagged) << c.file;
  }
}

// A real run: veskan on a 2 x 2 array with the tapered efficiency, then arrayscan's
// figures and active reflection from the matrix and currents it saved. The page's
// efficiency (arrayscan's own computation, shown to 0.01 dB) agrees with the report's
// line (F7.2): each is rounded to half of 0.01 dB, so they agree within 0.01 dB. The
// coupling picture comes before the plots.
TEST(RunreportFigures, ARunWithArrayscanFiguresShowsTheirTableAndTheCouplingPicture) {
  ScratchDir dir;
  const std::string folder = dir.path().string();
  ASSERT_EQ(run_tool(folder, "mkarray", {"-o", "quad.znt", "--freq", "10", "--rows", "2", "--cols", "2"}).status, 0);
  const e2e::RunResult run = e2e::run_with_answers(
      dir, "veskan",
      {"3", "2", "0", "quad.znt", "no", "0.9", "0", "2", "0", "1.0", "no", "quad.mat", "quad.cur", "20 0 0", "yes",
       "yes", "1", "2", "0", "-90 90 2", "no", "1", "cut.plt", "1 0", "2", "no", "no", "no", "no", "no"});
  ASSERT_EQ(run.status, 0) << run.out;
  ASSERT_EQ(run_tool(folder, "hpgl2svg", {"--quiet", "cut.plt"}).status, 0);
  const std::vector<std::string> inputs = {"--array", "quad.znt", "--matrix", "quad.mat", "--currents", "quad.cur"};
  std::vector<std::string> figures = {"figures"};
  figures.insert(figures.end(), inputs.begin(), inputs.end());
  figures.insert(figures.end(), {"--scan", "20,0", "--csv", "figures.csv"});
  ASSERT_EQ(run_tool(folder, "arrayscan", figures).status, 0);
  std::vector<std::string> reflection = {"reflection"};
  reflection.insert(reflection.end(), inputs.begin(), inputs.end());
  reflection.insert(reflection.end(), {"--cut", "0", "--theta", "0,60,5", "--elements", "1", "--svg",
                                       "active_reflection.svg"});
  ASSERT_EQ(run_tool(folder, "arrayscan", reflection).status, 0);
  const e2e::RunResult r = run_tool(folder, "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));

  const std::string report = read_text(dir.file("veskan.out"));
  const std::string label = " Coupled Elements Efficiency dB:";
  const std::size_t at = report.find(label);
  ASSERT_NE(at, std::string::npos);
  const double report_db = std::stod(report.substr(at + label.size(), 8));
  const std::size_t row = page.find("<td class=\"num\">20.00&nbsp;deg</td>");
  ASSERT_NE(row, std::string::npos) << "no row for the scan theta 20";
  // The fifth cell of the row is the efficiency.
  std::size_t cell = row;
  for (int i = 0; i < 4; ++i) cell = page.find("<td", cell + 1);
  const double page_db = std::stod(page.substr(page.find('>', cell) + 1));
  EXPECT_NEAR(page_db, report_db, 0.01) << "page and report disagree on the coupled efficiency";
  EXPECT_TRUE(contains(page, "From <a href=\"figures.csv\">"));

  const std::size_t coupling = page.find("<h2>What the coupling does</h2>");
  const std::size_t plots = page.find("<h2>Plots</h2>");
  ASSERT_NE(coupling, std::string::npos);
  ASSERT_NE(plots, std::string::npos);
  EXPECT_LT(coupling, plots);
  EXPECT_NE(page.find("src=\"active_reflection.svg\"", coupling), std::string::npos);
  EXPECT_LT(page.find("src=\"active_reflection.svg\""), plots) << "the coupling picture is shown once, first";
}

TEST(RunreportFigures, WithoutATableTheReportGivesScanAndEfficiencyAndThePageSaysHowToAddTheRest) {
  ScratchDir dir;
  write_text(dir.file("veskan.out"),
             "\n Array: quad.znt\n Number of elements:    4 File Frequency (GHz):   10.0000\n\n"
             " Normalized Frequency:              1.0500\n\n"
             " Scan (Theta, Phi):    30.00    0.00 Phase Shifter bits:  4\n"
             " Coupled Elements Efficiency dB:   -1.75\n"
             " Scan (Theta, Phi):     0.00   90.00 Phase Shifter bits:  0\n"
             " Coupled Elements Efficiency dB:   -0.50\n");
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));
  // 10 GHz x 1.05 = 10.5 GHz.
  EXPECT_TRUE(contains(page, "Operating frequency 10.5000&nbsp;GHz"));
  for (const char* cell : {"30.00&nbsp;deg", "-1.75&nbsp;dB", "90.00&nbsp;deg", "-0.50&nbsp;dB"})
    EXPECT_TRUE(contains(page, cell)) << cell;
  EXPECT_TRUE(contains(page, "arrayscan figures"));
}

// The README's own array, examples/my_array.toml, run as a reader runs it: arraystudy, then
// runreport on its output folder. Its figures obey array theory: up to 40 degrees the
// beamwidth in the plane of scan grows as 1/cos(theta) and the one across it stays (3 %:
// the element pattern and the finite, coupled array bend the ideal law, more beyond 40
// degrees, where only the widening is checked), the realized gain stays below the
// directivity (the ports reflect part of the sources' available power), and the broadside
// sidelobes sit near the 30 dB the Taylor taper is designed for (within 2 dB).
TEST(RunreportFigures, TheReadersArrayExampleEndsInItsFiguresAndItsCouplingPicture) {
  ScratchDir dir;
  write_text(dir.file("my_array.toml"), read_text(std::string(PA_SOURCE_DIR) + "/examples/my_array.toml"));
  const e2e::RunResult study = run_tool(dir.path().string(), "arraystudy", {"--quiet", "my_array.toml"});
  ASSERT_EQ(study.status, 0) << study.err;
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"my-array-output"});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("my-array-output/index.html"));
  EXPECT_TRUE(contains(page, "From <a href=\"beam_figures.csv\">"));
  EXPECT_TRUE(contains(page, "<h2>What the coupling does</h2>"));
  EXPECT_TRUE(contains(page, "src=\"active_reflection.svg\""));

  // The rows of the page's table: theta, phi, directivity, realized gain, efficiency, beamwidths, sidelobe.
  std::vector<std::vector<double>> rows;
  for (std::size_t at = page.find("<tr><td class=\"num\">"); at != std::string::npos;
       at = page.find("<tr><td class=\"num\">", at + 1)) {
    std::vector<double> row;
    std::size_t cell = at;
    for (int i = 0; i < 8; ++i) {
      cell = page.find("<td class=\"num\">", cell) + 16;
      row.push_back(std::stod(page.substr(cell)));
    }
    rows.push_back(row);
  }
  ASSERT_EQ(rows.size(), 7u) << "scan theta 0 to 60 by 10";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::vector<double>& row = rows[i];
    EXPECT_LT(row[3], row[2]) << "realized gain below the directivity, theta " << row[0];
    EXPECT_LT(row[4], 0.0) << "a passive array's coupled efficiency is below 0 dB";
    if (i > 0) {
      EXPECT_GT(row[5], rows[i - 1][5]) << "the beam widens with scan, theta " << row[0];
    }
    if (row[0] > 40.0) continue;
    const double ideal = rows[0][5] / std::cos(row[0] * 3.14159265358979 / 180.0);
    EXPECT_NEAR(row[5] / ideal, 1.0, 0.03) << "scan-plane beamwidth at theta " << row[0];
    EXPECT_NEAR(row[6] / rows[0][6], 1.0, 0.03) << "cross-plane beamwidth at theta " << row[0];
  }
  EXPECT_NEAR(rows[0][7], -30.0, 2.0) << "broadside peak sidelobe of a 30 dB Taylor taper";
}

}  // namespace

namespace {

// A table of beam figures larger than the 1 MiB read (1.5 MB: the study table's rows
// repeated) is named on the page, never passed over as if the folder held none.
TEST(RunreportFigures, ATableLargerThanItsBoundIsNamedNotSkippedInSilence) {
  ScratchDir dir;
  std::string big = kStudyTable;
  const std::string row = "1,0.0,0.0,231.6,23.64788,0.5,20.63758,12.851056,12.749154,-30.205881,30.5,180.0,-30.2,-30.9,0.0,\n";
  while (big.size() < 1500000) big += row;
  write_text(dir.file("beam_figures.csv"), big);
  write_text(dir.file("picture.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\" height=\"10\"/>\n");
  const e2e::RunResult r = run_tool(dir.path().string(), "runreport", {"."});
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string page = read_text(dir.file("index.html"));
  EXPECT_FALSE(contains(page, "The folder holds no report with a scan and no table of beam figures")) << page;
  EXPECT_TRUE(contains(page, "<a href=\"beam_figures.csv\">beam_figures.csv</a> is larger than the 1 MiB read of a "
                             "table of beam figures: it was not read"))
      << page.substr(0, 4000);
}

}  // namespace
