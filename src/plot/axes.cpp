#include "plot/axes.hpp"

#include <cmath>
#include <cstdint>

#include "numeric/edit_format.hpp"
#include "plot/plot_file.hpp"

namespace plot {

namespace {

constexpr int kMaxGridLines = 100;
constexpr int kMaxAxisNumbers = 100;

// 10 to an integer power in single precision, by repeated multiplication (exact up to
// 10^10) and one division for negative powers.
float ten_to(int e) {
  if (e > 38) return INFINITY;
  if (e < -45) return 0.0f;
  float p = 1.0f;
  for (int k = 0; k < (e < 0 ? -e : e); ++k) p *= 10.0f;
  return e < 0 ? 1.0f / p : p;
}

float page_x(const PlotIf& pi, float x) { return pi.xorg + (x - pi.xbeg) * pi.xscl; }
float page_y(const PlotIf& pi, float y) { return pi.yorg + (y - pi.ybeg) * pi.yscl; }

// The closest two ticks can stand and still be drawn apart: page positions are whole
// thousandths of an inch.
constexpr float kTickResolution = 0.001f;
// More major ticks than a frame of any size on the page can hold that far apart.
constexpr int kMostMajorTicks = 10001;

// Number of major ticks of an axis: one per increment from start to stop, inclusive.
// Ticks that would stand closer than the plotter can draw them apart are not drawn at all
// (an axis from -90 to 1E+38 marked every 30 would otherwise ask for thousands of millions
// of ticks, all on one spot); `scale` is the axis scale in inches per data unit.
int major_ticks(float start, float inc, float stop, float scale) {
  if (!(std::fabs(inc * scale) >= kTickResolution)) return 0;
  const int n = truncate_to_int((stop - start) / inc + 1.1f);
  return n < kMostMajorTicks ? n : kMostMajorTicks;
}

// Places before the point and decimals of the numbers of one axis.
struct NumberDigits {
  int nleft = 0;
  int ndec = 0;
};

NumberDigits number_digits(float start, float stop, float linc, float fac) {
  int e1 = 0;
  int e2 = 0;
  const float a1 = std::fabs(start * fac);
  const float a2 = std::fabs(stop * fac);
  // (An axis value beyond the REAL range, from a scale factor, counts as 39 places.)
  if (a1 > 0.000001f) e1 = std::isinf(a1) ? 38 : truncate_to_int(std::log10(a1));
  if (a2 > 0.000001f) e2 = std::isinf(a2) ? 38 : truncate_to_int(std::log10(a2));
  NumberDigits d;
  d.nleft = e1 + 1;
  if (e2 > e1) d.nleft = e2 + 1;
  if (d.nleft < 0) d.nleft = 0;
  d.ndec = truncate_to_int(1.4f - std::log10(std::fabs(linc * fac)));
  if (d.ndec < 0) d.ndec = 0;
  return d;
}

// The axis value made ready for NUMBH: a tenth of the last printed digit is added away
// from zero, so that digits cut off are not one unit low.
float nudged(float v, int ndec) {
  const float tenth = ten_to(-ndec - 1);
  return v >= 0.0f ? v + tenth : v - tenth;
}

// Readable form of a number NUMBH's fixed layout cannot hold: the value cut after ndec
// decimals, in exponent form without trailing zeros ("1.5E+06", "-2E-07", "0").
std::string exponent_number(float v, int ndec) {
  if (!std::isfinite(v)) return std::isnan(v) ? "NaN" : (v < 0 ? "-Inf" : "Inf");
  double t = v;
  if (ndec <= 300) {
    const double scale = std::pow(10.0, ndec);
    if (std::isfinite(t * scale)) t = std::trunc(t * scale) / scale;
  }
  if (t == 0.0) return "0";
  std::string s = numeric::format_exponent(t, 12, 5, 1);
  s.erase(0, s.find_first_not_of(' '));
  const auto e = s.find('E');
  std::size_t cut = e;
  while (cut > 0 && s[cut - 1] == '0') --cut;
  if (cut > 0 && s[cut - 1] == '.') --cut;
  return s.substr(0, cut) + s.substr(e);
}

}  // namespace

int minor_divisions(float inc) {
  const float a = std::fabs(inc);
  if (!(a > 0.0f) || !std::isfinite(a)) return 10;
  const float l = std::log10(a);
  int e = truncate_to_int(l);
  if (l < 0.0f) e = e - 1;
  float m = a;
  if (e != 0) m = m / ten_to(e);
  // Below 1E-38 the power itself leaves the REAL range (10^-39 is 1/inf = 0 in single
  // precision): the leading part is then found in double precision.
  if (!(m < 10.0f)) m = static_cast<float>(static_cast<double>(a) / std::pow(10.0, e));
  int nsub = truncate_to_int(m + 0.01f);
  if (nsub <= 1) nsub = 10;
  if (nsub < 4) nsub = truncate_to_int(2.0f * m + 0.01f);
  return nsub;
}

void XSCALE(PlotState& state, float xstart, float xinc, float xstop) {
  const PlotIf& pi = state.plotif;
  MOVEAP(state, -1, pi.xorg, pi.yorg);
  MOVEAP(state, 1, pi.xend, pi.yorg);
  if (xinc == 0.0f || !std::isfinite(xinc)) return;  // no divisions to mark
  const int nmaj = major_ticks(xstart, xinc, xstop, pi.xscl);
  float x = pi.xorg;
  for (int i = 1; i <= nmaj; ++i) {
    x = pi.xorg + static_cast<float>(i - 1) * xinc * pi.xscl;
    MOVEAP(state, -1, x, pi.yorg);
    MOVEAP(state, 1, x, pi.yorg + 0.2f);
  }
  const int nsub = minor_divisions(xinc);
  const std::int64_t nminor = (static_cast<std::int64_t>(nmaj) - 1) * nsub + 1;
  for (std::int64_t i = 1; i <= nminor; ++i) {
    if ((i - 1) % nsub == 0) continue;
    x = pi.xorg + (static_cast<float>(i - 1) * xinc / static_cast<float>(nsub)) * pi.xscl;
    MOVEAP(state, -1, x, pi.yorg);
    MOVEAP(state, 1, x, pi.yorg + 0.1f);
  }
  MOVEAP(state, -1, x, pi.yorg);
}

void YSCALE(PlotState& state, float ystart, float yinc, float ystop) {
  const PlotIf& pi = state.plotif;
  MOVEAP(state, -1, pi.xorg, pi.yorg);
  MOVEAP(state, 1, pi.xorg, pi.yend);
  if (yinc == 0.0f || !std::isfinite(yinc)) return;
  const int nmaj = major_ticks(ystart, yinc, ystop, pi.yscl);
  float y = pi.yorg;
  for (int i = 1; i <= nmaj; ++i) {
    y = pi.yorg + static_cast<float>(i - 1) * yinc * pi.yscl;
    MOVEAP(state, -1, pi.xorg, y);
    MOVEAP(state, 1, pi.xorg + 0.2f, y);
  }
  const int nsub = minor_divisions(yinc);
  const std::int64_t nminor = (static_cast<std::int64_t>(nmaj) - 1) * nsub + 1;
  for (std::int64_t i = 1; i <= nminor; ++i) {
    if ((i - 1) % nsub == 0) continue;
    y = pi.yorg + (static_cast<float>(i - 1) * yinc / static_cast<float>(nsub)) * pi.yscl;
    MOVEAP(state, -1, pi.xorg, y);
    MOVEAP(state, 1, pi.xorg + 0.1f, y);
  }
  MOVEAP(state, -1, pi.xorg, y);
}

void GRIDL(PlotState& state, console::TextOut& console, float dx, float dy, float xstart, float ystart, float xstop,
           float ystop, int npat) {
  const PlotIf& pi = state.plotif;
  const float x1 = page_x(pi, xstart);
  const float y1 = page_y(pi, ystart);
  const float x2 = page_x(pi, xstop);
  const float y2 = page_y(pi, ystop);
  MOVEAP(state, -1, x1, y1);
  MOVEAP(state, 1, x2, y1);
  MOVEAP(state, 1, x2, y2);
  MOVEAP(state, 1, x1, y2);
  MOVEAP(state, 1, x1, y1);

  for (int i = 1;;) {
    const float xv = static_cast<float>(i) * dx + xstart;
    if (!((dx > 0.0f && xv <= xstop) || (dx < 0.0f && xv >= xstop) || dx == 0.0f)) break;
    const float xp = page_x(pi, xv);
    MOVEPP(state, -1, xp, y2, npat);
    MOVEPP(state, 1, xp, y1, npat);
    ++i;
    if (i > kMaxGridLines) {
      console.write_list(" Grid Error: more than 100 lines");
      return;
    }
  }
  float yp = y1;
  for (int i = 1;;) {
    const float yv = static_cast<float>(i) * dy + ystart;
    if (!((dy > 0.0f && yv <= ystop) || (dy < 0.0f && yv >= ystop) || dy == 0.0f)) break;
    yp = page_y(pi, yv);
    MOVEPP(state, -1, x2, yp, npat);
    MOVEPP(state, 1, x1, yp, npat);
    ++i;
    if (i > kMaxGridLines) {
      console.write_list(" Grid Error: more than 100 lines");
      return;
    }
  }
  MOVEAP(state, -1, x2, yp);
}

void GRDLB(PlotState& state, console::TextOut& console, float xlinc, float ylinc, float xstart, float ystart,
           float xstop, float ystop, float xfac, float yfac) {
  const PlotIf& pi = state.plotif;
  if (!state.file_open()) return;
  console::TextOut& file = state.file;
  const float xr = xstop - xstart;
  const float yr = ystop - ystart;
  std::vector<std::string> str;
  int np = 0;

  // x numbers, centred under their ticks one line below the axis.
  const NumberDigits xd = number_digits(xstart, xstop, xlinc, xfac);
  for (int i = 0;;) {
    if (truncate_to_int(static_cast<float>(i) * xlinc / xr * 9999.0f) >= 10010) break;
    const float xv = static_cast<float>(i) * xlinc + xstart;
    NUMBH(nudged(xv * xfac, xd.ndec), str, xd.nleft, xd.ndec, np);
    MOVEAP(state, -1, page_x(pi, xv) - static_cast<float>(np) * pi.chw, pi.yorg - 1.1f * pi.chh);
    file.write("('LB',6A2)", str);
    write_etx_record(state);
    ++i;
    if (i == kMaxAxisNumbers + 1) {
      console.write_list(" Number of X-axis labels exceeds 100");
      return;
    }
  }

  // y numbers, reading upward left of the axis; none at the start, where the first x
  // number stands.
  file.write_list("DI0.,1.");
  const NumberDigits yd = number_digits(ystart, ystop, ylinc, yfac);
  for (int i = 1;;) {
    if (truncate_to_int(static_cast<float>(i) * ylinc / yr * 9999.0f) >= 10010) break;
    const float yv = static_cast<float>(i) * ylinc + ystart;
    NUMBH(nudged(yv * yfac, yd.ndec), str, yd.nleft, yd.ndec, np);
    MOVEAP(state, -1, pi.xorg - 0.3f * pi.chh, page_y(pi, yv) - static_cast<float>(np) * pi.chw + pi.chw / 2.0f);
    file.write("('LB',6A2)", str);
    write_etx_record(state);
    ++i;
    if (i == kMaxAxisNumbers + 1) {
      console.write_list(" Number of Y-axis labels exceeds 100");
      return;
    }
  }
  file.write_list("DI1.,0.");
  SPLOT(state, 1, -1, 1, 0, 0);
}

void NUMBH(float v, std::vector<std::string>& str, int nleft, int ndec, int& np) {
  const std::string buf = numeric::format_fixed(v, 12, 5);
  std::string out;
  if (nleft > 6 || ndec > 5 || buf.find('*') != std::string::npos || !std::isfinite(v)) {
    out = exponent_number(v, ndec);
  } else {
    // buf: sign and integer digits in columns 1-6, the point in 7, five decimals in 8-12.
    for (int j = 1; j <= 6; ++j)
      if (buf[j - 1] == '-') out += '-';
    for (int j = 7 - nleft; j <= 6; ++j)
      if (buf[j - 1] != '-') out += buf[j - 1];
    if (nleft == 0) out += '0';
    int nd = ndec;
    for (int j = 7 + ndec; j >= 8 && buf[j - 1] == '0'; --j) --nd;
    if (nd > 0) out += '.' + buf.substr(7, static_cast<std::size_t>(nd));
  }
  if (out.size() % 2 != 0) out += ' ';
  np = static_cast<int>(out.size() / 2);
  str.assign(static_cast<std::size_t>(np), std::string());
  for (int k = 0; k < np; ++k) str[static_cast<std::size_t>(k)] = out.substr(static_cast<std::size_t>(2 * k), 2);
}

void XNAME(PlotState& state, std::string_view text, int nch) {
  const PlotIf& pi = state.plotif;
  if (!state.file_open()) return;
  MOVEAP(state, -1, (pi.xend + pi.xorg) / 2.0f - static_cast<float>(nch) * pi.chw / 2.0f, pi.yorg - 2.5f * pi.chh);
  state.file.write("('LB',76A1)", numeric::Chars{label_text(text.substr(0, static_cast<std::size_t>(nch < 0 ? 0 : nch)))});
  write_etx_record(state);
}

void YNAME(PlotState& state, std::string_view text, int nch) {
  const PlotIf& pi = state.plotif;
  if (!state.file_open()) return;
  MOVEAP(state, -1, pi.xorg - 1.7f * pi.chh, (pi.yorg + pi.yend - static_cast<float>(nch) * pi.chw) / 2.0f);
  state.file.write_list("DI0.,1.");
  state.file.write("('LB',76A1)", numeric::Chars{label_text(text.substr(0, static_cast<std::size_t>(nch < 0 ? 0 : nch)))});
  write_etx_record(state);
  state.file.write_list("DI1.,0.");
}

}  // namespace plot
