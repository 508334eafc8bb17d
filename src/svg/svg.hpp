#pragma once
// Small pieces for writing SVG pictures: text escaping, compact numbers, pen colours,
// and the conversion of a finished SVG file to PNG through an installed converter.

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "files/output_file.hpp"
#include "files/text_input.hpp"
#include "utf8.hpp"

extern char** environ;

namespace svg {

// `name` with its extension (if any, after the last '/') replaced by `ext`, which starts with '.'.
inline std::string with_extension(const std::string& name, const std::string& ext) {
  const std::size_t slash = name.find_last_of('/');
  const std::size_t dot = name.find_last_of('.');
  if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) return name.substr(0, dot) + ext;
  return name + ext;
}

// Text made safe for SVG character data and attribute values, in UTF-8 as the files
// declare: & < > " escaped, control characters left out (they draw nothing on a plotter
// either), and every byte sequence that is not well-formed UTF-8 (Latin-1 text, a label
// cut inside a character) and the noncharacters XML refuses written as U+FFFD.
inline std::string escape(std::string_view text) {
  return utf8::escape_markup(text, [](char32_t code, std::string_view bytes, std::string& out) {
    if (utf8::write_entity(code, out)) return;
    if (code == 0xFFFE || code == 0xFFFF) out += utf8::kReplacement;
    else if (code >= 0x20) out += bytes;
  });
}

// A coordinate with at most `decimals` decimals and no trailing zeros ("12.5", "-3").
inline std::string num(double v, int decimals = 2) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  std::string s(buf);
  if (s.find('.') != std::string::npos) {
    while (s.back() == '0') s.pop_back();
    if (s.back() == '.') s.pop_back();
  }
  if (s == "-0") s = "0";
  return s;
}

// Colour of a plotter pen: pen 1 black, then the usual carousel of a pen plotter.
inline std::string pen_colour(int pen) {
  static const char* const kColours[] = {"#000000", "#000000", "#d62728", "#2ca02c", "#1f5fbf",
                                         "#b03cb0", "#17a2b8", "#ff7f0e", "#8c564b", "#7f7f7f"};
  if (pen >= 0 && pen <= 9) return kColours[pen];
  return "#7f7f7f";
}

// Colour of a trace when several curves share a plot: ten colours that differ in hue and
// lightness, so that ten traces never share one.
inline std::string trace_colour(std::size_t i) {
  static const char* const kColours[] = {"#1f5fbf", "#d62728", "#2ca02c", "#ff7f0e", "#9467bd",
                                         "#17a2b8", "#8c564b", "#e377c2", "#7f7f7f", "#bcbd22"};
  return kColours[i % (sizeof kColours / sizeof kColours[0])];
}

// The dash of a trace (an SVG stroke-dasharray, empty for a solid line): traces differ by
// dash as well as by colour, so that they can be told apart in grey print and by readers
// who do not tell the colours apart. Seven dashes beside ten colours: the first seventy
// traces differ in the pair.
inline std::string trace_dash(std::size_t i) {
  static const char* const kDashes[] = {"", "7,3", "2,2", "9,3,2,3", "4,4", "12,3,2,3,2,3", "1,3"};
  return kDashes[i % (sizeof kDashes / sizeof kDashes[0])];
}

// The stroke attributes of trace i: its colour and, when it has one, its dash.
inline std::string trace_stroke(std::size_t i) {
  const std::string dash = trace_dash(i);
  return "stroke=\"" + trace_colour(i) + "\"" + (dash.empty() ? "" : " stroke-dasharray=\"" + dash + "\"");
}

// Writes `text` as the whole file `name` (written under a temporary name and renamed when
// complete; a name that is not a regular file is refused), or to standard output for
// "-". Throws files::FatalError naming the file on failure.
inline void write_file(const std::string& name, const std::string& text) {
  if (name == "-") {
    const bool ok = std::fwrite(text.data(), 1, text.size(), stdout) == text.size();
    if (!ok || std::fflush(stdout) != 0) throw files::DataError("write error on standard output");
    return;
  }
  files::replace_file_atomically(name, std::string_view(text));
}

// Converts the SVG file `svg_name` to the PNG file `png_name` with rsvg-convert (Debian
// package librsvg2-bin), `width_px` wide (0: the picture's own width). The converter
// writes into the temporary file of `png_name`, which replaces it only when the
// conversion succeeded. Throws files::DataError when the converter is missing or fails.
inline void convert_to_png(const std::string& svg_name, const std::string& png_name, int width_px) {
  files::OutputFile png(png_name);
  std::vector<std::string> args = {"rsvg-convert", "--background-color=white"};
  if (width_px > 0) {
    args.push_back("-w");
    args.push_back(std::to_string(width_px));
  }
  args.push_back(svg_name);
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, png.descriptor(), STDOUT_FILENO);
  pid_t pid = 0;
  const int rc = posix_spawnp(&pid, "rsvg-convert", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    throw files::DataError("cannot run rsvg-convert to make '" + png_name +
                     "': install it (Debian package librsvg2-bin), or open the SVG file in a browser");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) throw files::DataError("lost track of rsvg-convert");
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw files::DataError("rsvg-convert could not turn '" + svg_name + "' into '" + png_name + "'");
  }
  png.commit();
}

}  // namespace svg
