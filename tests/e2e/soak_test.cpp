// A long run: a 256-element array through 200 scan directions, each with a listed cut
// of 361 angles, a u-v survey of 1681 points and, every tenth direction, an admittance
// sweep. Its memory stays flat (the peak resident memory of the program is that of a
// 10-direction run of the same script) and its output is the same as the short run's
// where they overlap: the short run's report and console are the beginning of the long
// run's.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "e2e/robustness.hpp"

namespace {

// A 16 x 16 lattice at half-wavelength spacing, laid out at 10 GHz, with a cosine taper.
std::vector<files::ArrayElement> lattice_256() {
  std::vector<files::ArrayElement> e;
  const float pi = 3.1415927f;
  for (int row = 0; row < 16; ++row) {
    for (int col = 0; col < 16; ++col) {
      const float u = (static_cast<float>(col) - 7.5f) / 8.0f;
      const float v = (static_cast<float>(row) - 7.5f) / 8.0f;
      const float taper = (0.3f + 0.7f * std::cos(u * pi / 2.0f)) * (0.3f + 0.7f * std::cos(v * pi / 2.0f));
      e.push_back({(static_cast<float>(col) - 7.5f) * pi, (static_cast<float>(row) - 7.5f) * pi, 0.0f, {taper, 0.0f}});
    }
  }
  return e;
}

// The answers of a run through `directions` scan directions.
std::vector<std::string> soak_answers(int directions) {
  std::vector<std::string> a = {"3", "2", "0", "a256.znt", "no", "0.9", "0", "4", "0", "1.0", "no", "a256.mat", "a256.cur"};
  for (int k = 0; k < directions; ++k) {
    const int theta = (k * 7) % 60;
    const int phi = (k * 37) % 360;
    a.insert(a.end(), {std::to_string(theta) + " " + std::to_string(phi) + " 4", "yes"});
    a.insert(a.end(), {"yes", "3", "1", std::to_string(theta), "-180 180 1", "yes", "0"});      // listed cut
    a.insert(a.end(), {"yes", "9", "7", "soak.pat", "-1 1 0.05", "-1 1 0.05", "no", "no"});   // u-v survey
    if (k % 10 == 0) a.insert(a.end(), {"yes", "1", "0", "0 60 15", "yes", "yes", "no", "no"});  // sweep
    else a.push_back("no");
    a.push_back(k + 1 < directions ? "yes" : "no");  // another scan angle?
  }
  a.push_back("no");  // another array?
  return a;
}

struct SoakRun {
  e2e::RunResult run;
  std::string report;
};

SoakRun soak(int directions) {
  test_support::ScratchDir dir;
  files::write_array_file(dir.file("a256.znt"), 10.0f, lattice_256());
  SoakRun r{e2e::run_with_answers(dir, "veskan", soak_answers(directions)), ""};
  r.report = test_support::read_text(dir.file("veskan.out"));
  return r;
}

// The console up to the last " Another scan angle? " question, where the two runs part.
std::string before_last_scan_question(const std::string& console) {
  return console.substr(0, console.rfind(" Another scan angle? "));
}

TEST(Soak, TwoHundredScanDirectionsKeepMemoryFlatAndOutputUnchanged) {
  const SoakRun short_run = soak(10);
  const SoakRun long_run = soak(200);
  ASSERT_EQ(short_run.run.status, 0) << robustness::last_line(short_run.run.out);
  ASSERT_EQ(long_run.run.status, 0) << robustness::last_line(long_run.run.out);

  // The same answers give the same lines: the short report is where the long one begins.
  ASSERT_GT(long_run.report.size(), 10u * short_run.report.size());
  EXPECT_EQ(long_run.report.compare(0, short_run.report.size(), short_run.report), 0);
  const std::string short_console = before_last_scan_question(short_run.run.out);
  EXPECT_EQ(long_run.run.out.compare(0, short_console.size(), short_console), 0);

  const long short_kb = short_run.run.peak_rss_kb;
  const long long_kb = long_run.run.peak_rss_kb;
  std::printf("peak resident memory: %ld KB after 10 directions, %ld KB after 200\n", short_kb, long_kb);
#if defined(__SANITIZE_ADDRESS__)
  // AddressSanitizer keeps freed memory in quarantine: the peaks say nothing about the
  // program here (its leak check at the end of each run does); only the output is compared.
  std::printf("memory peaks not compared under AddressSanitizer\n");
#else
  // 190 more directions may not add more than a few kilobytes each.
  EXPECT_LE(long_kb, short_kb + short_kb / 20 + 1024) << "memory grew from " << short_kb << " KB to " << long_kb
                                                       << " KB over 190 more scan directions";
#endif
}

}  // namespace
