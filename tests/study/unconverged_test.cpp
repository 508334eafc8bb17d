// Nothing unconverged or approximate passes unmarked: a structured solve short of its
// residual marks every output of the study and is counted in the run's result; elements
// that the structured path would move onto their lattice sites by more than the rounding
// of single precision send the study to the dense path (said in the reason) or, when the
// structured path is asked for, refuse it naming the element and its offset.

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <string>
#include <vector>

#include "files/array_file.hpp"
#include "structured/lattice_sites.hpp"
#include "structured/site_offsets.hpp"
#include "study/run_study.hpp"
#include "study/structured_solver.hpp"
#include "svg/pattern_text.hpp"
#include "test_support.hpp"

namespace {

using Path = study::SolverKeys::Path;

study::Study small_lattice_study(const std::string& folder) {
  study::Study s;
  s.file = "lattice.toml";
  s.array.lattice.rows = 6;
  s.array.lattice.columns = 6;
  s.array.lattice.dx = 0.5;
  s.array.lattice.dy = 0.5;
  s.array.lattice.frequency_ghz = 3.0;
  s.element.length = 0.04f;
  s.element.points_per_edge = 3;
  s.element.fnorm = 1.0f;
  s.scan.directions = {{0.0f, 0.0f}, {30.0f, 45.0f}};
  s.analyses.currents = true;
  s.analyses.efficiency_mode = 2;
  s.outputs.folder = folder;
  s.outputs.csv = true;
  s.outputs.npy = true;
  s.solver.path = Path::structured;
  return s;
}

std::vector<std::string> lines_of(const std::string& file) {
  std::vector<std::string> lines;
  std::string text = test_support::read_text(file), line;
  for (char c : text) {
    if (c == '\n') lines.push_back(line), line.clear();
    else line += c;
  }
  return lines;
}

// A table of iteration budgets: one product (far short of 1e-7 on coupled patches), and
// the default 500 (converged). The unconverged run's files are the converged layout with
// one comment line per direction after the first line; the converged run's are unmarked.
TEST(Unconverged, EveryOutputOfAStudyShortOfItsResidualIsMarked) {
  const struct {
    int max_iterations;
    bool converged;
  } cases[] = {{1, false}, {500, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.max_iterations);
    test_support::ScratchDir dir;
    study::Study s = small_lattice_study(dir.file("out"));
    s.solver.residual = 1e-7;
    s.solver.max_iterations = c.max_iterations;
    const study::StageTimes t = study::run_study(s, {});
    EXPECT_EQ(std::filesystem::exists(dir.file("out/unconverged.csv")), !c.converged);
    const std::vector<std::string> currents = lines_of(dir.file("out/currents.csv"));
    const std::vector<std::string> efficiency = lines_of(dir.file("out/efficiency.csv"));
    if (c.converged) {
      EXPECT_TRUE(t.unconverged.empty());
      EXPECT_EQ(currents[1].rfind("# 36 elements", 0), 0u) << currents[1];
      continue;
    }
    ASSERT_EQ(t.unconverged.size(), 2u);
    for (std::size_t d = 0; d < 2; ++d) {
      const study::UnconvergedSolve& u = t.unconverged[d];
      EXPECT_EQ(u.what, "scan direction " + std::to_string(d + 1));
      EXPECT_EQ(u.iterations, 1);
      EXPECT_GT(u.residual, u.asked);  // by what "short of its residual" means
      const std::string mark = "# NOT CONVERGED: scan direction " + std::to_string(d + 1) + ": GMRES stopped after 1";
      EXPECT_EQ(currents[1 + d].rfind(mark, 0), 0u) << currents[1 + d];
      EXPECT_EQ(efficiency[1 + d].rfind(mark, 0), 0u) << efficiency[1 + d];
    }
    EXPECT_EQ(currents[3].rfind("# 36 elements", 0), 0u) << currents[3];
    EXPECT_EQ(lines_of(dir.file("out/unconverged.csv")).size(), 4u);  // two heading lines and two solves
  }
}

// The pictures and the surveys' pattern files of a study short of its residual are
// marked too: every SVG gets the banner below its canvas (its canvas 22 units taller than
// the converged run's), every pattern file ends with the comment lines and still reads
// as the same survey (pattern2svg's reader takes '#' lines as notes); a converged run's
// pictures and pattern files carry no mark.
TEST(Unconverged, PicturesAndPatternFilesOfAStudyShortOfItsResidualAreMarked) {
  std::map<std::string, std::string> converged;
  for (const int max_iterations : {500, 1}) {
    SCOPED_TRACE(max_iterations);
    test_support::ScratchDir dir;
    study::Study s = small_lattice_study(dir.file("out"));
    s.solver.residual = 1e-7;
    s.solver.max_iterations = max_iterations;
    s.outputs.report = s.outputs.svg = true;
    s.analyses.cuts.push_back({true, 30.0f, {0.0f, 360.0f, 5.0f}, 1, {}});
    s.analyses.surveys.push_back({pattern::SurveyKind::conic, {0.0f, 350.0f, 10.0f}, {0.0f, 90.0f, 10.0f}, 9, true, {}});
    const study::StageTimes t = study::run_study(s, {});
    ASSERT_EQ(t.unconverged.empty(), max_iterations == 500);
    int pictures = 0, patterns = 0;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("out"))) {
      const std::string name = entry.path().filename().string(), text = test_support::read_text(entry.path().string());
      const bool picture = entry.path().extension() == ".svg";
      const bool pattern_file = name.rfind("survey", 0) == 0 && entry.path().extension() == ".txt";
      if (!picture && !pattern_file) continue;
      (picture ? pictures : patterns) += 1;
      const bool marked = text.find("NOT CONVERGED") != std::string::npos;
      EXPECT_EQ(marked, !t.unconverged.empty()) << name;
      if (t.unconverged.empty()) {
        converged[name] = text;
        continue;
      }
      ASSERT_TRUE(converged.count(name)) << name;
      if (picture) {
        const auto height = [](const std::string& svg) {
          const std::size_t at = svg.find("height=\"") + 8;
          return std::stod(svg.substr(at, svg.find('"', at) - at));
        };
        EXPECT_DOUBLE_EQ(height(text), height(converged[name]) + 22.0) << name;
        continue;
      }
      const std::string mark = "# NOT CONVERGED: scan direction 2: GMRES stopped after 1";
      EXPECT_NE(text.find("\n" + mark), std::string::npos) << name;
      const svg::pattern::Survey read = svg::pattern::read_survey(text, name);
      const svg::pattern::Survey plain = svg::pattern::read_survey(converged[name], name);
      EXPECT_EQ(read.points.size(), plain.points.size()) << name;
      EXPECT_EQ(read.header, plain.header) << name;
    }
    EXPECT_EQ(pictures, 4);  // a cut and a survey picture of each of the two directions
    EXPECT_EQ(patterns, 2);
  }
}

// A 70 x 70 array at half a wavelength (pi radians), one element moved along x by
// `shift` of a step: within the site tolerance, so the lattice is found, but beyond
// rounding unless the shift is zero.
files::ArrayFile moved_array(double shift) {
  std::vector<files::ArrayElement> e;
  for (int j = 0; j < 70; ++j)
    for (int i = 0; i < 70; ++i)
      e.push_back({static_cast<float>(std::numbers::pi * i), static_cast<float>(std::numbers::pi * j), 0.0f, {1.0f, 0.0f}});
  e[70 * 30 + 40].x = static_cast<float>(std::numbers::pi * (40 + shift));
  return files::ArrayFile::in_memory("moved.znt", 3.0f, e);
}

TEST(SiteOffsets, ElementsOffTheirSitesBeyondRoundingTakeTheDensePathOrAreRefused) {
  study::Study s = small_lattice_study("unused");
  s.analyses.currents = false;
  const struct {
    double shift;  // of a step
    bool structured;
  } cases[] = {{0.0, true}, {1e-4, false}, {5e-4, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shift);
    const files::ArrayFile array = moved_array(c.shift);
    s.solver.path = Path::automatic;
    const study::PathChoice automatic = study::choose_path(s, array);
    EXPECT_EQ(automatic.structured, c.structured) << automatic.why;
    s.solver.path = Path::structured;
    if (c.structured) {
      EXPECT_TRUE(study::choose_path(s, array).structured);
      continue;
    }
    // The element moved is named, with its offset: the shift within 5 % (the float
    // positions round by 3e-7 of pi * 40 and the lattice is fitted to all the positions).
    // The path taken instead: the dense one, or beyond 4096 elements the compressed one.
    const std::string says = "element 2141 is ";
    const std::size_t at = automatic.why.find(says);
    ASSERT_NE(at, std::string::npos) << automatic.why;
    EXPECT_TRUE(automatic.why.rfind("dense: ", 0) == 0 || automatic.why.rfind("compressed: ", 0) == 0) << automatic.why;
    const double share = std::stod(automatic.why.substr(at + says.size()));
    EXPECT_NEAR(share, c.shift, 0.05 * c.shift) << automatic.why;
    try {
      study::choose_path(s, array);
      ADD_FAILURE() << "the structured path moved an element onto its site";
    } catch (const study::StudyError& e) {
      EXPECT_NE(std::string(e.what()).find("[solver] path = \"structured\": " + says), std::string::npos) << e.what();
    }
  }
}

}  // namespace
