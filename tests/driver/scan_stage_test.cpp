// The programs' set-up and scan stages against the study layer called directly: the run's
// study (matrices reserved for LDIM elements, filled and factorised step by step as the
// set-up asks) gives the currents CouplingStudy::fill, factorise and scan give for an
// array of its own size, bit for bit, for each efficiency mode and with and without
// coupling; the matrix file saved by the set-up loads back to the same currents.
#include "driver/scan_stage.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "console/units.hpp"
#include "driver/setup_stage.hpp"
#include "study/coupling_study.hpp"
#include "test_support.hpp"

namespace {

using test_support::ScratchDir;

// A 3 x 2 triangular arrangement of patches at 10 GHz with a taper, so that the coupled
// currents differ from the excitation in every element.
void write_array(const std::string& path) {
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < 6; ++i) {
    const float x = static_cast<float>(i % 3) * 3.4f + (i / 3 == 1 ? 1.7f : 0.0f);
    const float y = static_cast<float>(i / 3) * 3.1f;
    elements.push_back({x, y, 0.0f, {0.6f + 0.1f * static_cast<float>(i), 0.05f * static_cast<float>(i)}});
  }
  files::write_array_file(path, 10.0f, elements);
}

struct Case {
  const char* name;
  int effmode;
  bool coupled;
};

bool same_bits(const std::vector<numeric::Complex>& a, const std::vector<numeric::Complex>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(numeric::Complex)) == 0;
}

// The driver's stages from the efficiency mode to one scan direction, on answers in a file.
std::vector<numeric::Complex> driver_currents(const ScratchDir& dir, const Case& c, const std::string& scan) {
  const std::string answers = dir.file("answers.txt");
  test_support::write_text(answers, std::to_string(c.effmode) + "\n0\n" + dir.file("a.znt") +
                                        "\nno\n0.35\n0\n3\n1.5\n0.97\nno\n" + dir.file("m.mat") + "\n" +
                                        dir.file("m.cur") + "\n" + scan + "\n" + (c.coupled ? "yes" : "no") + "\n");
  driver::ProgramInfo program = driver::veskan();
  const std::string scratch = dir.file("scratch.cur");
  program.scratch_file = scratch;
  console::TextOut console = console::TextOut::create(dir.file("console.txt"));
  console::TextOut report = console::TextOut::create(dir.file("report.txt"));
  test_support::StringInput keyboard("");
  console::Dialogue dialogue(keyboard.get(), console);
  dialogue.use_answer_file(console::file_name_answer(answers));
  auto state = std::make_unique<driver::RunState>();
  driver::Run run{program, dialogue, console, report, *state};
  driver::ask_efficiency_mode(run);
  EXPECT_TRUE(driver::set_up_array(run));
  driver::scan_direction(run);
  return state->xcur;
}

TEST(ScanStage, CurrentsAreTheStudysBitForBit) {
  const Case cases[] = {{"coupled, no efficiency", 0, true},
                        {"coupled, tapered efficiency", 2, true},
                        {"coupled, uniform efficiency", 1, true},
                        {"uncoupled, tapered efficiency", 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchDir dir;
    write_array(dir.file("a.znt"));
    const std::vector<numeric::Complex> from_driver = driver_currents(dir, c, "25 40 3");

    const array::ElementParameters element{0.35f, 0.0f, 0.0f, 3, 1.5f};
    study::CouplingStudy s = study::CouplingStudy::fill(dir.file("a.znt"), coupling::ElementModelId::edge_pair, element,
                                                        console::length_unit(1).metres, 0.97f,
                                                        dir.file("own.cur"), 1);
    s.factorise(1, [] {});
    const study::ScanSolution scan = s.scan(25.0f, 40.0f, 3, c.coupled, c.effmode);
    // The scan stage hands the pattern stage the currents times the root of the efficiency.
    const float root = std::sqrt(scan.efficiency.value_or(1.0f));
    std::vector<numeric::Complex> expected = scan.currents;
    for (numeric::Complex& x : expected) x = x * root;
    EXPECT_TRUE(same_bits(from_driver, expected));

    // The saved matrix, loaded back, solves to the same currents.
    const study::CouplingStudy loaded =
        study::CouplingStudy::load(dir.file("m.mat"), dir.file("m.cur"), dir.file("a.znt"));
    EXPECT_TRUE(same_bits(loaded.scan(25.0f, 40.0f, 3, c.coupled, c.effmode).currents, scan.currents));
  }
}

}  // namespace
