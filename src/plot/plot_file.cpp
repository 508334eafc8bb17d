#include "plot/plot_file.hpp"

#include <cmath>
#include <limits>
#include <stdexcept>

#include "numeric/edit_format.hpp"

namespace plot {

namespace {

// The window of every plot file: 9999 request units span it, so one inch (1000 request
// units) is a little more than 1016 plotter units.
constexpr int kWindowP1 = 0;
constexpr int kWindowP2 = 10160;

// A legend label as the CHARACTER field of its width (blank padded), cut after its last
// non-blank character; an all-blank label keeps one blank.
std::string legend_label(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width));
  field.resize(width, ' ');
  const auto end = field.find_last_not_of(' ');
  field.resize(end == std::string::npos ? 1 : end + 1);
  return label_text(field);
}

}  // namespace

int truncate_to_int(double v) {
  if (std::isnan(v)) return 0;
  const double t = std::trunc(v);
  if (t >= static_cast<double>(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (t <= static_cast<double>(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return static_cast<int>(t);
}

std::string label_text(std::string_view text) {
  std::string safe(text);
  for (char& c : safe) {
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) c = ' ';
  }
  return safe;
}

void write_etx_record(PlotState& state) { state.file.write_list(std::string(1, kEtx)); }

void PINITF(PlotState& state, [[maybe_unused]] int idev, std::string_view file) {
  state.file.close();  // the previous plot file, kept
  const auto end = file.substr(0, capacity::kFileNameChars).find_last_not_of(' ');
  const std::string name(end == std::string_view::npos ? std::string_view() : file.substr(0, end + 1));
  state.file = console::TextOut::create(name);
  SPLOT(state, -3, kWindowP1, kWindowP1, kWindowP2, kWindowP2);
}

namespace {
constexpr const char* kPlotPart = "the open plot file";
}  // namespace

console::FileNameAnswer ask_plot_file_name(console::Dialogue& d) {
  return d.ask_output_name("(' Enter Plot File Name ',$)", {kPlotPart});
}

void note_plot_file(console::Dialogue& d, std::string_view file) {
  d.run_files().note(kPlotPart, console::file_name_answer(file).path());
}

void close_plot_file(PlotState& state) { state.file.close(); }

void SPLOT(PlotState& state, int icode, int i2, int i3, int i4, int i5) {
  DeviceState& dev = state.device;
  if (icode == 1) {
    if (!state.file_open()) return;
    // The request value and the quotient are formed exactly before truncation, so that a
    // position such as 6.2 in. (6199 request units) lands on the plotter unit it names.
    const int ixp = truncate_to_int(static_cast<double>(dev.p1x) +
                                    std::trunc(static_cast<double>(i4) / static_cast<double>(dev.scx)));
    const int iyp = truncate_to_int(static_cast<double>(dev.p1y) +
                                    std::trunc(static_cast<double>(i5) / static_cast<double>(dev.scy)));
    if (i3 == 0) {
      // A pen number takes one digit; the questions that ask for it refuse anything else.
      if (i4 < 0 || i4 > kHighestPen) throw std::logic_error("pen number outside 0..9 reached the plot file");
      state.file.write("('SP',I1,';')", i4);
    } else if (i2 == -1) {
      state.file.write("('PU;PA',I6,',',I6,';')", ixp, iyp);
    } else if (i2 == 1) {
      state.file.write("('PD;PA',I6,',',I6,';')", ixp, iyp);
    }
  } else if (icode == -3) {
    state.file.write("('IN;')");
    dev.scx = 9999.0f / static_cast<float>(i4 - i2);
    dev.scy = 9999.0f / static_cast<float>(i5 - i3);
    dev.p1x = i2;
    dev.p1y = i3;
  }
}

void PPEN(PlotState& state, int n) { SPLOT(state, 1, 0, 0, n, 0); }

void MOVEAP(PlotState& state, int ipen, float x, float y) {
  const int ix = truncate_to_int(static_cast<double>(x) * 1000.0);
  const int iy = truncate_to_int(static_cast<double>(y) * 1000.0);
  SPLOT(state, 1, ipen, 1, ix, iy);
}

int pattern_pen(int c, int npat) {
  const int p = npat;
  const bool up = (p == 2 && c == 1) || (p == 3 && c == 2) || (p == 4 && c == 3) ||
                  ((p == 5 || p == 6 || p == 7) && c == 2) || (c == 4 && p >= 5) || (c == 6 && p >= 7);
  return up ? -1 : 1;
}

void MOVEPP(PlotState& state, int ipen, float x, float y, int npat) {
  PatternState& ps = state.pattern;
  if (npat < 1) npat = 1;  // a pattern below 1 has no steps: drawn solid
  if (ipen == -1) {
    ps.xlast = x;
    ps.ylast = y;
    MOVEAP(state, -1, x, y);
    ps.istep = -1;
    return;
  }
  // Page positions are whole thousandths of an inch: a shorter step cannot be drawn and
  // would only multiply the moves (a plotter increment of 1E-7 in. takes millions of steps
  // for every line), so the line is then drawn in a single step, as below.
  constexpr float kShortestStep = 0.001f;
  const float pinc = state.plotif.pinc;
  if (pinc >= kShortestStep) {
    const float ex = x - ps.xlast;
    const float ey = y - ps.ylast;
    const float sum = ex * ex + ey * ey;
    const float d = sum > 0.0f ? std::sqrt(sum) : 0.0f;
    if (d < 0.000001f) return;
    // A step so small that it cannot shorten the distance would never end the line:
    // the line is then drawn as a single step.
    if (d - pinc != d) {
      const float dx = ex * pinc / d;
      const float dy = ey * pinc / d;
      float rem = d;
      while (rem >= pinc) {
        ps.xlast = ps.xlast + dx;
        ps.ylast = ps.ylast + dy;
        ps.istep = (ps.istep + 1) % npat;
        MOVEAP(state, pattern_pen(ps.istep, npat), ps.xlast, ps.ylast);
        rem = rem - pinc;
      }
      return;
    }
  }
  ps.xlast = x;
  ps.ylast = y;
  ps.istep = (ps.istep + 1) % npat;
  MOVEAP(state, pattern_pen(ps.istep, npat), x, y);
}

void LTSIZE(PlotState& state, float w, float h) {
  state.plotif.chw = w;
  state.plotif.chh = h;
  // The cell in inches becomes the HP-GL character size in centimetres: 2.5 per inch,
  // and the character is 1/1.5 of its cell.
  state.file.write("('SI',F6.3,',',F6.3,';')", w * 2.5f / 1.5f, h * 2.5f / 1.5f);
}

void TRACEL(PlotState& state, int itr, int npat, std::string_view lab1, std::string_view lab2) {
  PlotIf& pi = state.plotif;
  const float kept_w = pi.chw;
  const float kept_h = pi.chh;
  const float w = pi.chw * 2.0f / 3.0f;
  const float h = pi.chh * 2.0f / 3.0f;
  LTSIZE(state, w, h);
  const float xs = pi.xend + 1.5f * w;
  const float ys = pi.yend - static_cast<float>((itr - 1) * 3) * h - 1.5f * h;
  MOVEPP(state, -1, xs, ys, npat);
  float xe = xs + 9.0f * pi.pinc;
  MOVEPP(state, 1, xe, ys, npat);
  xe = xe + w / 2.0f;
  float yl = ys - h / 2.0f;
  MOVEAP(state, -1, xe, yl);
  state.file.write("('DI1.,0.;LB',20A1)", numeric::Chars{legend_label(lab1, 16)});
  state.file.write("(A1)", kEtx);
  yl = yl - h;
  MOVEAP(state, -1, xs, yl);
  state.file.write("('DI1.,0.;LB',20A1)", numeric::Chars{legend_label(lab2, 20)});
  state.file.write("(A1)", kEtx);
  MOVEAP(state, -1, xs, yl);
  LTSIZE(state, kept_w, kept_h);
}

float PLIMIT(float v, float vlo, float vhi, float s) {
  if (s > 0.0f) {
    if (v < vlo) return vlo;
    if (v > vhi) return vhi;
    return v;
  }
  if (v > vlo) return vlo;
  if (v < vhi) return vhi;
  return v;
}

}  // namespace plot
