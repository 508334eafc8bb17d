#pragma once
// A pen plotter that carries out the instructions of a plot file (IN, SP, PU, PD, PA, PR,
// SI, DI, LB) and keeps what it draws: pen strokes as polylines and labels as runs of
// text with their position, direction and size, all in plotter units (1016 per inch,
// 400 per cm, y upward).

#include <string>
#include <vector>

#include "hpgl_reader.hpp"

namespace tools::hpgl {

struct Point {
  double x = 0;
  double y = 0;
};

// One pen-down stroke through two or more points.
struct Stroke {
  int pen = 1;
  std::vector<Point> points;
};

// A run of label characters on one line: the start of its baseline, its direction,
// character size (SI width and height in plotter units) and text.
struct TextRun {
  int pen = 1;
  Point at;
  double run = 1, rise = 0;  // direction as given by DI
  double width = 0, height = 0;
  std::string text;
};

struct Drawing {
  std::vector<Stroke> strokes;
  std::vector<TextRun> texts;
  std::vector<std::string> warnings;
  int instructions = 0;  // instructions carried out
  // The box around everything drawn (empty drawing: all zero).
  Point low, high;
};

// Carries out `program` from the state after IN.
Drawing plot(const Program& program);

// Sets the drawing's box around its strokes and label texts.
void measure(Drawing& drawing);

// Turns the drawing by quarter turns counterclockwise about the plotter origin, as a
// sheet is turned to read it: a polar chart drawn with 0 degrees along +x reads with 0
// degrees at the top after one turn.
void turn(Drawing& drawing, int quarter_turns);

// Character size after IN: 0.19 cm wide, 0.27 cm high.
inline constexpr double kUnitsPerCm = 400.0;

}  // namespace tools::hpgl
