/*
 * Carries out parsed HP-GL instructions one after another on a pen state and collects polylines,
 * text runs and warnings in a Drawing. plot() gives a fresh Plotter the program; its run() picks
 * the action by mnemonic, moves() and go() extend strokes, and label() makes text runs from the
 * same pen position. A stroke stays open across instructions until end_stroke(), so successive
 * draws join into one polyline. The box is measured once everything is collected, and turn()
 * measures it again because rotation changes it.
 */
#include "plotter.hpp"

#include <algorithm>
#include <cmath>
#include <map>

namespace tools::hpgl {
namespace {

// IN assigns a fresh State, so these initial values are also the reset values. The character size
// comes to 0.19 * 400 = 76 units wide and 0.27 * 400 = 108 high.
struct State {
  Point pos;
  bool pen_down = false;
  bool relative = false;
  int pen = 1;
  double char_w = 0.19 * kUnitsPerCm, char_h = 0.27 * kUnitsPerCm;
  double run = 1, rise = 0;
};

// Serves one program: run() moves the drawing out at its end.
class Plotter {
 public:
  Drawing run(const Program& program) {
    d_.warnings = program.warnings;
    std::map<std::string, int> unknown;
    for (const Instruction& in : program.instructions) {
      const std::string& m = in.mnemonic;
      ++d_.instructions;
      if (m == "IN") {
        end_stroke();
        s_ = State{};
      } else if (m == "SP") {
        if (in.bad_params) continue;  // the reader has said so; the pen stays
        // SP without a number selects pen 0, which stands for no pen: go() and label() still move
        // the position but draw nothing.
        const int pen = in.params.empty() ? 0 : static_cast<int>(in.params[0]);
        // Selecting the same pen again keeps the stroke open, so the polyline is not split.
        if (pen != s_.pen) end_stroke();
        s_.pen = pen;
      } else if (m == "PU" || m == "PD") {
        s_.pen_down = m == "PD";
        if (!s_.pen_down) end_stroke();
        moves(in);
      } else if (m == "PA" || m == "PR") {
        // The mode persists, so it also governs the coordinates of later PU and PD instructions.
        s_.relative = m == "PR";
        moves(in);
      } else if (m == "SI") {
        if (in.params.size() >= 2) {
          s_.char_w = in.params[0] * kUnitsPerCm;
          s_.char_h = in.params[1] * kUnitsPerCm;
        } else {
          s_.char_w = 0.19 * kUnitsPerCm;
          s_.char_h = 0.27 * kUnitsPerCm;
        }
      } else if (m == "DI") {
        // Run and rise must never both be zero, since label() and measure() divide by their
        // length. They need not have length 1.
        if (in.params.size() >= 2 && (in.params[0] != 0 || in.params[1] != 0)) {
          s_.run = in.params[0];
          s_.rise = in.params[1];
        } else if (in.params.empty()) {
          s_.run = 1;
          s_.rise = 0;
        } else {
          warn(in, "DI needs a run and a rise that are not both zero; the direction stays");
        }
      } else if (m == "LB") {
        label(in);
      } else {
        --d_.instructions;
        ++unknown[m];
      }
    }
    end_stroke();
    for (const auto& [m, n] : unknown) {
      d_.warnings.push_back(m + " (" + std::to_string(n) + " time" + (n > 1 ? "s" : "") +
                            ") is not drawn: the plot files of veskan and vorkan do not use it");
    }
    measure(d_);
    return std::move(d_);
  }

 private:
  void warn(const Instruction& in, const std::string& text) {
    d_.warnings.push_back("line " + std::to_string(in.line) + ": " + text);
  }

  // The coordinates of PU, PD, PA or PR: pairs, each a move or a draw as the pen stands.
  void moves(const Instruction& in) {
    if (in.params.size() % 2 != 0) warn(in, in.mnemonic + " has an odd number of coordinates; the last one is ignored");
    for (std::size_t k = 0; k + 1 < in.params.size(); k += 2) {
      Point to{in.params[k], in.params[k + 1]};
      // Each relative pair starts where the previous one ended, as go() updates the position: PR
      // 10,0,0,10 from (0,0) visits (10,0) and then (10,10).
      if (s_.relative) to = {s_.pos.x + to.x, s_.pos.y + to.y};
      go(to);
    }
  }

  void go(Point to) {
    if (s_.pen_down && s_.pen != 0) {
      if (!stroke_open_) {
        // A new stroke begins with the position before the move, so it has two points once the
        // target is added.
        d_.strokes.push_back({s_.pen, {s_.pos}});
        stroke_open_ = true;
      }
      d_.strokes.back().points.push_back(to);
    }
    s_.pos = to;
  }

  void end_stroke() { stroke_open_ = false; }

  // Label characters advance the pen by 1.5 character widths along the direction; a line
  // feed moves it down 2 character heights, a carriage return back to the label's start.
  void label(const Instruction& in) {
    // The label moves the pen, so a draw after it must start a new polyline instead of extending
    // the one before the text.
    end_stroke();
    if (!in.terminated) warn(in, "the label text has no terminator (ETX) before the end of the file");
    const double len = std::hypot(s_.run, s_.rise);
    const double ux = s_.run / len, uy = s_.rise / len;  // along the text
    const double nx = -uy, ny = ux;                      // up from the text
    Point line_start = s_.pos;
    TextRun current;
    // Ends the current run. Trailing blanks have already advanced the pen and can be dropped; the
    // emptied text tells the loop that the next visible character starts a new run.
    auto flush = [&] {
      while (!current.text.empty() && current.text.back() == ' ') current.text.pop_back();
      if (!current.text.empty() && s_.pen != 0) d_.texts.push_back(current);
      current.text.clear();
    };
    for (char c : in.text) {
      if (c == '\n') {
        flush();
        s_.pos = {s_.pos.x - nx * 2 * s_.char_h, s_.pos.y - ny * 2 * s_.char_h};
        // The line start moves down with the pen, so a carriage return before or after the line
        // feed leads to the same point.
        line_start = {line_start.x - nx * 2 * s_.char_h, line_start.y - ny * 2 * s_.char_h};
      } else if (c == '\r') {
        flush();
        s_.pos = line_start;
      } else if (static_cast<unsigned char>(c) < 0x20) {
        // other control characters draw nothing and do not move the pen
      } else {
        if (current.text.empty()) {
          if (c == ' ') {
            // Leading blanks only advance the pen, so a run is anchored at its first visible
            // character.
            s_.pos = {s_.pos.x + ux * 1.5 * s_.char_w, s_.pos.y + uy * 1.5 * s_.char_w};
            continue;
          }
          current = {s_.pen, s_.pos, s_.run, s_.rise, s_.char_w, s_.char_h, ""};
        }
        current.text += c;
        s_.pos = {s_.pos.x + ux * 1.5 * s_.char_w, s_.pos.y + uy * 1.5 * s_.char_w};
      }
    }
    flush();
  }

  State s_;
  Drawing d_;
  bool stroke_open_ = false;
};

}  // namespace

// The first point replaces both corners, so the origin does not stretch the box of a drawing that
// lies away from it.
void measure(Drawing& d) {
  bool any = false;
  auto take = [&](Point p) {
    if (!any) {
      d.low = d.high = p;
      any = true;
    }
    d.low = {std::min(d.low.x, p.x), std::min(d.low.y, p.y)};
    d.high = {std::max(d.high.x, p.x), std::max(d.high.y, p.y)};
  };
  for (const Stroke& s : d.strokes)
    for (const Point& p : s.points) take(p);
  for (const TextRun& t : d.texts) {
    const double len = std::hypot(t.run, t.rise);
    const double ux = t.run / len, uy = t.rise / len;
    // Four characters of width 76 reach 1.5 * 76 * 4 = 456 units along the text. The four corners
    // taken below cover the slanted rectangle above the baseline.
    const double advance = 1.5 * t.width * static_cast<double>(t.text.size());
    const Point end{t.at.x + ux * advance, t.at.y + uy * advance};
    take(t.at);
    take(end);
    take({t.at.x - uy * t.height, t.at.y + ux * t.height});
    take({end.x - uy * t.height, end.y + ux * t.height});
  }
}

void turn(Drawing& d, int quarter_turns) {
  // Brings negative turns into 0 to 3: -1 gives (-1 + 4) % 4 = 3, one turn clockwise.
  const int q = ((quarter_turns % 4) + 4) % 4;
  for (int k = 0; k < q; ++k) {
    for (Stroke& s : d.strokes)
      for (Point& p : s.points) p = {-p.y, p.x};
    for (TextRun& t : d.texts) {
      t.at = {-t.at.y, t.at.x};
      // The old run is needed for the new rise after t.run has been overwritten. Direction (1,0)
      // becomes (0,1), the same rotation as for the points.
      const double run = t.run;
      t.run = -t.rise;
      t.rise = run;
    }
  }
  measure(d);
}

Drawing plot(const Program& program) { return Plotter().run(program); }

}  // namespace tools::hpgl
