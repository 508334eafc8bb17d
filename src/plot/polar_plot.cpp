#include "plot/polar_plot.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "numeric/capacities.hpp"
#include "numeric/constants.hpp"
#include "numeric/edit_format.hpp"
#include "numeric/trig.hpp"
#include "plot/plot_file.hpp"

namespace plot {

namespace {

constexpr float kChartX = 5.1f;
constexpr float kChartY = 4.0f;
constexpr float kChartR = 3.75f;
constexpr int kMinTracePoints = 3;  // the interpolation stencils need three points

// The cut's data points: as many as its range and step give, no more than it holds.
int cut_points(float start, float stop, float step, std::size_t held) {
  const int n = truncate_to_int((stop - start) / step + 1.4f);
  return static_cast<int>(std::min<std::int64_t>(n, static_cast<std::int64_t>(held)));
}

struct ChartPoint {
  float x;
  float y;
};

ChartPoint chart_point(float xc, float yc, float rho, float degrees) {
  const numeric::SinCos sc = numeric::sin_cos(degrees * numeric::kDegree);
  return {xc + rho * sc.c, yc + rho * sc.s};
}

// The dash pattern of a trace: below 1 it has no steps, so it is drawn solid.
int usable_pattern(console::Dialogue& d, int npat) {
  if (npat >= 1) return npat;
  d.message("(' Plot pattern below 1: the trace is drawn solid')");
  return 1;
}

// The table of a trace: every iskip-th data point, da degrees apart.
struct TraceTable {
  int iskip = 1;
  float da = 0.0f;
  int np = 0;
};

TraceTable trace_table(float start, float stop, float step, int ndata, int iskip) {
  TraceTable t;
  t.iskip = iskip;
  t.da = static_cast<float>(iskip) * step;
  t.np = truncate_to_int((stop - start) / t.da + 1.4f);
  // Never beyond the cut's last point.
  t.np = std::min(t.np, (ndata - 1) / iskip + 1);
  return t;
}

// The table of a trace as drawn: whole degrees for a dashed trace at finer steps (in the
// direction of the cut), otherwise the data step; thinned, with a note on the console,
// when it holds more points than a trace. The table angles follow the data points
// actually taken.
TraceTable polar_trace_table(console::TextOut& console, float start, float stop, float step, int ndata, int npat) {
  float da = step;
  if (npat > 1 && std::fabs(step) < 1.0f) da = std::copysign(1.0f, step);
  const int base_skip = std::max(1, truncate_to_int(da / step + 0.1f));
  TraceTable t = trace_table(start, stop, step, ndata, base_skip);
  if (t.np < kMinTracePoints) t = trace_table(start, stop, step, ndata, 1);
  if (t.np > capacity::kPolarPoints) {
    // Thinned from the table actually taken (every point, when the whole-degree table
    // had too few).
    const int skip = t.iskip;
    for (int m = 2; t.np > capacity::kPolarPoints; ++m) t = trace_table(start, stop, step, ndata, skip * m);
    console.write("(' Cut thinned to ',I0,' points for a polar trace: one point every ',F8.3,' degrees')", t.np, t.da);
  }
  return t;
}

// The angles and radii (1 on the rim, 0 at the centre) of the trace's table points; a cut
// that covers the full circle is closed with its first two points repeated one and two
// steps beyond the last.
struct TracePoints {
  std::vector<float> ang;
  std::vector<float> rad;
  int np = 0;           // table points
  int nt = 0;           // points the intervals of the trace run to (np + 1 when closed)
  bool closed = false;
};

TracePoints trace_points(const TraceTable& t, float start, float stop, std::span<const float> pat, float pref) {
  TracePoints tp;
  tp.np = t.np;
  tp.ang.resize(static_cast<std::size_t>(t.np) + 2);
  tp.rad.resize(static_cast<std::size_t>(t.np) + 2);
  for (int i = 1; i <= t.np; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    tp.ang[k] = start + static_cast<float>(i - 1) * t.da;
    tp.rad[k] = std::max(pat[static_cast<std::size_t>((i - 1) * t.iskip)] - pref, -40.0f) / 40.0f + 1.0f;
  }
  tp.closed = std::fabs(RELA(stop, start)) <= 1.2f * std::fabs(t.da);
  tp.nt = t.np;
  if (tp.closed) {
    const auto n = static_cast<std::size_t>(t.np);
    tp.ang[n] = tp.ang[n - 1] + t.da;
    tp.rad[n] = tp.rad[0];
    tp.ang[n + 1] = tp.ang[n - 1] + 2.0f * t.da;
    tp.rad[n + 1] = tp.rad[1];
    tp.nt = t.np + 1;
  }
  return tp;
}

// Sub-steps of half a degree (solid) or one degree (dashed) per table interval, so that
// they land on the table points.
int sub_steps(float da, int npat) {
  int nsub = truncate_to_int(std::fabs(da) / 0.5f + 0.1f);
  if (npat > 1) nsub = nsub / 2;
  if (nsub < 1) nsub = 1;
  // Points more than a full turn apart have no path between them on the chart: they are
  // joined directly (a cut of 0 to 3E+30 in steps of 1E+30 would otherwise take thousands
  // of millions of sub-steps round and round the chart).
  if (std::fabs(da) > 360.0f) nsub = 1;
  return nsub;
}

// The table points the interpolation of interval i (from point i to i + 1) runs through:
// three at the ends of an open trace, otherwise four; the first interval of a closed
// trace starts from the last table point, at its own angle.
struct Stencil {
  std::array<float, 4> x{};
  std::array<float, 4> y{};
  int n = 0;
};

Stencil stencil(const TracePoints& tp, int i) {
  Stencil st;
  auto take = [&](int p) {
    st.x[static_cast<std::size_t>(st.n)] = tp.ang[static_cast<std::size_t>(p - 1)];
    st.y[static_cast<std::size_t>(st.n)] = tp.rad[static_cast<std::size_t>(p - 1)];
    ++st.n;
  };
  const int np = tp.np;
  if (i == 1 && !tp.closed) {
    take(1), take(2), take(3);
  } else if (i == 1) {
    take(np), take(1), take(2), take(3);
  } else if (!tp.closed && i == np - 1) {
    take(np - 2), take(np - 1), take(np);
  } else {
    take(i - 1), take(i), take(i + 1), take(i + 2);
  }
  return st;
}

}  // namespace

std::optional<std::string_view> polar_cut_refusal(float start, float stop, float step, std::size_t held) {
  if (!(step != 0.0f) || !std::isfinite(step) || !std::isfinite(start) || !std::isfinite(stop)) {
    return "(' A polar plot needs a non-zero angle step: not plotted')";
  }
  if (cut_points(start, stop, step, held) < kMinTracePoints) return "(' A polar plot needs at least 3 points: not plotted')";
  return std::nullopt;
}

bool PPATH(PlotState& state, console::Dialogue& d, float start, float stop, float step, std::span<const float> pat,
           float pref) {
  if (const auto refusal = polar_cut_refusal(start, stop, step, pat.size())) {
    d.message(*refusal);
    return false;
  }
  PolarPlotState& ps = state.polar;
  bool same_chart = false;
  if (state.chart_drawn) {
    d.say("(' Enter 1 for Same Coordinates ',$)");
    same_chart = d.read_int() == 1;
  }
  if (!same_chart) {
    state.chart_drawn = true;
    ps.pltfile = ask_plot_file_name(d).field;
    d.say("(' Enter Plot Pattern, Plotter Incr (in.) ',$)");
    const auto [npat, pinc] = d.read<int, float>();
    ps.npat = usable_pattern(d, npat);
    state.plotif.pinc = pinc;
    ps.npen = d.ask_until_valid(
        [&] {
          d.say("(' Enter pen number ',$)");
          return d.read_int();
        },
        [](int pen) { return pen_accepted(pen) ? std::nullopt : console::refusal(kPenRefusal, kHighestPen); });
    PINITF(state, 2, ps.pltfile);
    note_plot_file(d, ps.pltfile);
    PPEN(state, 1);
    ps.xc = kChartX;
    ps.yc = kChartY;
    ps.r = kChartR;
    SACHARH(state, ps.xc, ps.yc, ps.r);
    PPEN(state, ps.npen);
  } else {
    const auto [npat, npen] = d.ask_until_valid(
        [&] {
          d.say("(' Enter Plot Pattern, Pen Number ',$)");
          return d.read<int, int>();
        },
        [](const std::tuple<int, int>& a) {
          return pen_accepted(std::get<1>(a)) ? std::nullopt : console::refusal(kPenRefusal, kHighestPen);
        });
    ps.npat = usable_pattern(d, npat);
    ps.npen = npen;
    SPLOT(state, 1, 0, 0, ps.npen, 0);
  }
  APPLP(state, d.console(), start, stop, step, pat, 1, pref, ps.npat, ps.r, ps.xc, ps.yc, 0.0f);
  return true;
}

void write_polar_labels(PlotState& state, const PolarChartLabels& labels) {
  if (!state.file_open()) return;
  console::TextOut& file = state.file;
  const std::string etx(1, kEtx);
  const auto number = [](std::string_view layout, float v) {
    std::string text = numeric::edit(layout, v);
    text.pop_back();  // the line end
    return text;
  };
  PPEN(state, 1);
  MOVEAP(state, -1, 9.2f, 7.5f);
  file.write("('DI0.,-1.;LBFreq: ',A7,A1,';')", number("(F7.3)", labels.frequency_ghz), etx);
  MOVEAP(state, -1, 8.9f, 7.5f);
  file.write("('DI0.,-1.,;LBLength: ',A7,A4,A1,';')", number("(F7.3)", labels.length), labels.length_unit, etx);
  if (labels.width) {
    MOVEAP(state, -1, 8.6f, 7.5f);
    file.write("('DI0.,-1.;LBWidth: ',A7,A1,';')", number("(F7.3)", *labels.width), etx);
  }
  MOVEAP(state, -1, 9.2f, 2.5f);
  file.write("('DI0.,-1.;LBMaximum: ',A5,A1,';')", number("(F5.1)", labels.maximum_db), etx);
  MOVEAP(state, -1, 8.9f, 2.5f);
  const float y = static_cast<float>(labels.label.size()) * state.plotif.chw / 2.0f + 4.0f;
  MOVEAP(state, -1, 9.6f, y);
  file.write("('LB',76A1)", numeric::Chars{labels.label});
  file.write("(A1,';')", etx);
}

void SACHARH(PlotState& state, float xc, float yc, float r) {
  const float dr = r / 8.0f;
  // Radials every 15 degrees from the inner ring to the rim.
  for (int i = 1; i <= 13; ++i) {
    const auto a = static_cast<float>((i - 1) * 15 - 90);
    const ChartPoint p0 = chart_point(xc, yc, dr, a);
    const ChartPoint p1 = chart_point(xc, yc, r, a);
    MOVEAP(state, -1, p0.x, p0.y);
    MOVEAP(state, 1, p1.x, p1.y);
  }
  // Rings every 5 dB as half circles of chords; inner rings have fewer, longer chords.
  constexpr std::array<int, 8> kSegments = {180, 180, 90, 90, 60, 60, 45, 45};
  constexpr std::array<int, 8> kSegmentDegrees = {1, 1, 2, 2, 3, 3, 4, 4};
  for (int k = 1; k <= 8; ++k) {
    const float rk = r - static_cast<float>(k - 1) * dr;
    MOVEAP(state, -1, xc, yc - rk);
    const auto kk = static_cast<std::size_t>(k - 1);
    for (int j = 1; j <= kSegments[kk]; ++j) {
      const ChartPoint p = chart_point(xc, yc, rk, static_cast<float>(j * kSegmentDegrees[kk] - 90));
      MOVEAP(state, 1, p.x, p.y);
    }
  }
  // The -3 dB ring in 1 degree dashes and gaps.
  const float r3 = 37.0f * r / 40.0f;
  MOVEAP(state, -1, xc, yc - r3);
  for (int i = 1; i <= 180; ++i) {
    const ChartPoint p = chart_point(xc, yc, r3, static_cast<float>(i - 90));
    MOVEAP(state, i % 2 == 1 ? 1 : -1, p.x, p.y);
  }
  // Spokes from the centre to the inner ring at -90, 0 and 90 degrees.
  for (const float a : {-90.0f, 0.0f, 90.0f}) {
    const ChartPoint p = chart_point(xc, yc, dr, a);
    MOVEAP(state, -1, xc, yc);
    MOVEAP(state, 1, p.x, p.y);
  }
  POCLAH(state, r, xc, yc, 15.0f);
}

void POCLAH(PlotState& state, float r, float xc, float yc, float dang) {
  const float kept_w = state.plotif.chw;
  const float kept_h = state.plotif.chh;
  constexpr float cw = 0.114f;  // label cell of the chart numbers
  constexpr float ch = 0.15f;
  LTSIZE(state, cw, ch);
  console::TextOut& file = state.file;
  file.write_list("DI 0,-1;");
  const std::string etx(1, kEtx);

  // Angle numbers around the rim, each placed so that its box clears the rim.
  const int nlab = truncate_to_int(180.0f / dang + 1.0f);
  for (int i = 1; i <= nlab; ++i) {
    const float ang = static_cast<float>(i - 1) * dang - 90.0f;
    const int iang = truncate_to_int(ang);
    const numeric::SinCos sc = numeric::sin_cos(ang * numeric::kDegree);
    const float s = sc.s;
    const float c = sc.c;
    const bool three = iang < 0;
    const std::string text = numeric::format_integer(iang, three ? 3 : 2);
    const float w = three ? 1.68f : 1.18f;
    const float f = 0.68f;
    float rl = 0.0f;
    if (std::fabs(s) <= 0.0874f) {
      rl = r + f * ch;
    } else if (std::fabs(c) <= 0.0874f) {
      rl = r + w * cw;
    } else {
      const float aa = std::copysign(w * cw, s);
      const float bb = std::copysign(f * ch, c);
      const float p = bb * c + aa * s;
      const float q = r * r - aa * aa - bb * bb;
      rl = p + std::sqrt(q - p * p);
    }
    const float x = rl * c + xc - 0.25f * ch;
    const float y = rl * s + yc + (w - 0.18f) * cw;
    MOVEAP(state, -1, x, y);
    if (three) file.write("('LB',A3,A1,';')", text, etx);
    else file.write("('LB',A2,A1,';')", text, etx);
  }
  // Level numbers along the 0 degree radial: dB below the reference at r*3/4, r/2, r/4.
  for (int k = 1; k <= 3; ++k) {
    MOVEAP(state, -1, xc + static_cast<float>(4 - k) * r / 4.0f + 0.1f * ch, yc + 0.8f * cw);
    file.write("('LB',A2,A1,';')", numeric::format_integer(10 * k, 2), etx);
  }
  LTSIZE(state, kept_w, kept_h);
}

void APPLP(PlotState& state, console::TextOut& console, float start, float stop, float step,
           std::span<const float> pat, [[maybe_unused]] int iscale, float pref, int npat, float r, float xc, float yc,
           float rot) {
  if (!(step != 0.0f)) return;
  if (npat < 1) npat = 1;
  const int ndata = cut_points(start, stop, step, pat.size());
  if (ndata < kMinTracePoints) return;
  const TraceTable t = polar_trace_table(console, start, stop, step, ndata, npat);
  const TracePoints tp = trace_points(t, start, stop, pat, pref);
  const float da = t.da;
  const int nsub = sub_steps(da, npat);
  const float sub = da / static_cast<float>(nsub);

  auto page = [&](float v, float a) {
    const numeric::SinCos sc = numeric::sin_cos((a + rot) * numeric::kDegreeAbove);
    return ChartPoint{xc + v * r * sc.c, yc + v * r * sc.s};
  };
  float a = start;
  int pen = -1;
  ChartPoint last{xc, yc};
  for (int i = 1; i <= tp.nt - 1; ++i) {
    const Stencil st = stencil(tp, i);
    for (int j = 1; j <= nsub; ++j) {
      a = a + sub;
      const float v = ALGIP(a, st.x, st.y, st.n);
      last = page(v, a);
      MOVEPP(state, pen, last.x, last.y, npat);
      pen = 1;
    }
  }
  if (tp.closed) {
    last = page(tp.rad[0], start);
    MOVEPP(state, 1, last.x, last.y, npat);
  }
  MOVEAP(state, -1, last.x, last.y);
}

float ALGIP(float u, std::span<const float> xs, std::span<const float> ys, int ns) {
  float sum = 0.0f;
  for (int i = 0; i < ns; ++i) {
    const auto ui = static_cast<std::size_t>(i);
    float p = 1.0f;
    for (int j = 0; j < ns; ++j) {
      if (j == i) continue;
      const auto uj = static_cast<std::size_t>(j);
      p = p * (u - xs[uj]) / (xs[ui] - xs[uj]);
    }
    sum = sum + ys[ui] * p;
  }
  return sum;
}

float RELA(float a, float b) {
  if (a * b < 0.0f) {
    if (a < 0.0f) a = a + 360.0f;
    if (b < 0.0f) b = b + 360.0f;
  }
  float d = a - b;
  if (std::fabs(d) > 180.0f) {
    if (d > 0.0f) d = d - 360.0f;
    else if (d < 0.0f) d = d + 360.0f;
  }
  return d;
}

}  // namespace plot
