#pragma once
// Shared pieces of the plot tests: a plot session (plot state, console captured in a
// file, keyboard and answer file from strings), the lines of a plot file, the check that
// a plot file renders cleanly in a real HP-GL interpreter, and golden-file comparison.

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "console/dialogue.hpp"
#include "plot/plot_file.hpp"
#include "plot/plot_state.hpp"
#include "test_support.hpp"

namespace plot_test {

// The lines of a text, without their line ends.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// What hp2xx says about a plot file that is as it should be: a pen-down move to where the
// pen stands is written (hp2xx skips it with a warning), and pen 9, which hp2xx does not
// have, is drawn with pen 1 (an "unexpected event" for each such selection).
inline constexpr const char* kZeroSegmentWarning = "Warning: Zero line segment length -- skipped";
inline constexpr const char* kPenNineReplaced = "Illegal pen number 9: replaced by 1";

// Renders a plot file with hp2xx into a PNG beside it and returns what went wrong: the
// exit status, any error or warning other than the two above, any command it ignored or
// any unexpected event other than a replaced pen 9. An empty result means the file renders.
inline std::string hp2xx_problems(const std::string& path) {
  const std::string png = path + ".png";
  const std::string command = "hp2xx -m png -f '" + png + "' '" + path + "' 2>&1";
  std::FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return "cannot run hp2xx";
  std::string output;
  char buf[4096];
  for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, pipe)) > 0;) output.append(buf, n);
  const int status = ::pclose(pipe);
  std::string problems;
  if (status != 0) problems += "exit status " + std::to_string(status) + "\n";
  int pens_replaced = 0;
  bool ignored_zero = false;
  int unexpected = -1;
  for (std::string line : lines_of(output)) {
    // The zero-segment warning can stand anywhere in a line, after hp2xx's progress counts.
    for (std::size_t at; (at = line.find(kZeroSegmentWarning)) != std::string::npos;)
      line.erase(at, std::string_view(kZeroSegmentWarning).size());
    if (line.find(kPenNineReplaced) != std::string::npos) {
      ++pens_replaced;
      continue;
    }
    if (line.find("HPGL command(s) ignored: 0") != std::string::npos) {
      ignored_zero = true;
    } else if (line.find("Unexpected event(s):") != std::string::npos) {
      unexpected = std::atoi(line.c_str() + line.find(':') + 1);
    } else {
      std::string lower = line;
      for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      for (const char* bad : {"error", "warning", "illegal", "ignored", "unexpected", "unknown"})
        if (lower.find(bad) != std::string::npos) problems += line + "\n";
    }
  }
  if (!ignored_zero || unexpected != pens_replaced) problems += "summary does not report a clean file:\n" + output;
  if (!std::filesystem::exists(png)) problems += "no picture written\n";
  return problems;
}

// The frame of a plot without legend (1.5, 1.2) to (9.0, 6.2) in., scaled for the axis ranges.
inline void set_frame(plot::PlotState& state, float xstart, float xstop, float ystart, float ystop) {
  plot::PlotIf& pi = state.plotif;
  pi.xorg = 1.5f;
  pi.yorg = 1.2f;
  pi.xend = 9.0f;
  pi.yend = 6.2f;
  pi.xbeg = xstart;
  pi.ybeg = ystart;
  pi.xscl = (pi.xend - pi.xorg) / (xstop - xstart);
  pi.yscl = (pi.yend - pi.yorg) / (ystop - ystart);
}

// The plot state of a run as the programs start it: default character cell set.
inline plot::PlotState fresh_plot_state() {
  plot::PlotState state;
  state.plotif.chw = 0.114f;
  state.plotif.chh = 0.15f;
  return state;
}

// A run's plot state with a dialogue: keyboard text, optional answer file, console
// captured in a file.
struct PlotSession {
  test_support::ScratchDir dir;
  test_support::StringInput keyboard;
  console::TextOut console;
  console::Dialogue dialogue;
  plot::PlotState state = fresh_plot_state();

  explicit PlotSession(const std::string& keyboard_text = "", const std::string* answers = nullptr)
      : keyboard(keyboard_text),
        console(console::TextOut::create(dir.file("console.txt"))),
        dialogue(keyboard.get(), console) {
    if (answers) {
      test_support::write_text(dir.file("run.ans"), *answers);
      dialogue.use_answer_file(console::file_name_answer(dir.file("run.ans")));
    }
  }
  // Every plot file the session wrote (named *.hpgl) must render cleanly in hp2xx.
  ~PlotSession() {
    if (!previous_dir_.empty()) std::filesystem::current_path(previous_dir_);
    try {
      state.file.close();
    } catch (const std::exception& e) {
      ADD_FAILURE() << e.what();
    }
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
      if (entry.path().extension() != ".hpgl") continue;
      const std::string problems = hp2xx_problems(entry.path().string());
      if (!problems.empty()) ADD_FAILURE() << entry.path().filename() << " does not render cleanly:\n" << problems;
    }
  }
  PlotSession(const PlotSession&) = delete;
  PlotSession& operator=(const PlotSession&) = delete;

  // Makes the scratch folder the working folder until the session ends, so that plot
  // file names given in answers (at most 40 characters) can be short.
  void work_in_scratch_dir() {
    if (previous_dir_.empty()) previous_dir_ = std::filesystem::current_path();
    std::filesystem::current_path(dir.path());
  }

  std::string transcript() {
    console.flush();
    return test_support::read_text(dir.file("console.txt"));
  }
  // Opens a plot file in the scratch folder.
  std::string open_plot(const std::string& name = "plot.hpgl") {
    const std::string path = dir.file(name);
    plot::PINITF(state, 2, console::file_name_answer(path).field);
    return path;
  }
  // Opens a plot file and selects pen 1, as every plot does before it writes labels
  // (hp2xx draws nothing for labels written before any pen is selected).
  std::string open_plot_with_pen() {
    const std::string path = open_plot();
    plot::PPEN(state, 1);
    return path;
  }
  // The text of a plot file written so far (the file is flushed first).
  std::string plot_text(const std::string& path) {
    state.file.flush();
    return test_support::read_text(path);
  }

 private:
  std::filesystem::path previous_dir_;
};

// Compares a produced file with its golden copy in tests/plot/golden.
inline void expect_golden(const std::string& produced_path, const std::string& golden_name) {
  test_support::expect_golden(test_support::read_text(produced_path), "tests/plot/golden/" + golden_name);
}

}  // namespace plot_test
