#pragma once
// Shared pieces of the robustness tests: a folder with the 2 x 2 array and, on request, a
// matrix and currents saved by an earlier run, and the checks every failure must pass:
// the run ends (or goes on) as it should, the console's last line is a message naming
// the file or the answer, and the report written so far is complete.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/scenario.hpp"
#include "files/array_file.hpp"
#include "files/byte_order.hpp"
#include "test_support.hpp"

namespace robustness {

using Bytes = std::vector<std::uint8_t>;

inline void save_bytes(const std::string& name, const Bytes& b) {
  test_support::write_text(name, std::string(b.begin(), b.end()));
}

inline Bytes load_bytes(const std::string& name) {
  const std::string s = test_support::read_text(name);
  return Bytes(s.begin(), s.end());
}

// Answers of a veskan run that computes the matrix of "quad.znt" (length 0.9 cm, RHC,
// 3 points per edge, 1.5 dB) and saves it as "quad.mat" with currents "quad.cur".
inline std::vector<std::string> new_matrix_answers() {
  return {"3", "2", "0", "quad.znt", "no", "0.9", "-1", "3", "1.5", "1.0", "no", "quad.mat", "quad.cur"};
}
// Answers of a veskan run that reloads "quad.mat" and "quad.cur" for "quad.znt" (no
// adjusted array file).
inline std::vector<std::string> reuse_answers() {
  return {"3", "2", "1", "quad.mat", "quad.cur", "quad.znt", "no", "no"};
}
// One scan direction with coupling.
inline std::vector<std::string> scan_answers() { return {"20 45 4", "yes"}; }
// No pattern, no sweep, no other scan direction, no other array.
inline std::vector<std::string> end_answers() { return {"no", "no", "no", "no"}; }

inline std::vector<std::string> join(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

// A folder with the 2 x 2 array "quad.znt" and, when `saved` is true, the matrix and the
// element currents of a first run, "quad.mat" and "quad.cur".
inline void prepare_folder(const test_support::ScratchDir& dir, bool saved) {
  files::write_array_file(dir.file("quad.znt"), 10.0f, e2e::quad_array());
  if (!saved) return;
  const e2e::RunResult r = e2e::run_with_answers(dir, "veskan", join({new_matrix_answers(), scan_answers(), end_answers()}));
  ASSERT_EQ(r.status, 0) << r.out;
  ASSERT_TRUE(std::filesystem::exists(dir.file("quad.mat")));
}

// The last line of a text, without its line end.
inline std::string last_line(const std::string& text) {
  std::string t = text;
  if (!t.empty() && t.back() == '\n') t.pop_back();
  const auto nl = t.rfind('\n');
  return nl == std::string::npos ? t : t.substr(nl + 1);
}

// What every run with a fault must show. `run_ends` false: the program refused or worked
// round the fault and went on to its normal end, and its console holds `message` as
// whole lines; otherwise the run ended there with a non-zero status and its last console
// line starts, after the leading blank, with the message. The report, whatever
// happened, ends with a complete line and holds `report_holds` (a line written before
// the fault). No temporary file of an interrupted write is left behind.
inline void expect_clean_outcome(const test_support::ScratchDir& dir, const e2e::RunResult& r, bool run_ends,
                                 const std::string& message, const std::string& report_holds,
                                 const std::string& report_name = "veskan.out") {
  if (run_ends) {
    EXPECT_NE(r.status, 0) << r.out;
    EXPECT_NE(r.status, -1) << "the program did not end by itself\n" << r.out;
    EXPECT_EQ(last_line(r.out).rfind(" " + message, 0), 0u)
        << "last console line: " << last_line(r.out) << "\nexpected to start with: " << message;
  } else {
    EXPECT_EQ(r.status, 0) << r.out;
    // Whole lines: the message starts a line of its own.
    EXPECT_NE(("\n" + r.out).find("\n" + message), std::string::npos) << r.out << "\nexpected lines: " << message;
  }
  const std::string report = test_support::read_text(dir.file(report_name));
  if (!report.empty()) {
    EXPECT_EQ(report.back(), '\n') << "the report ends in the middle of a line";
  }
  EXPECT_NE(report.find(report_holds), std::string::npos) << "report lacks: " << report_holds << "\n" << report;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    EXPECT_NE(entry.path().extension(), ".part") << entry.path() << " left behind";
  }
  EXPECT_EQ(r.err, "") << "the program wrote on its error output";
}

}  // namespace robustness
