#include "plot/rect_plot.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "plot/axes.hpp"
#include "plot/plot_file.hpp"
#include "plot/spline.hpp"
#include "plot/titles.hpp"

namespace plot {

namespace {

constexpr std::int64_t kMaxDrawnPoints = 7001;  // points of one curve before the steps are added

// The refusals of a plot whose data cannot make a curve; nothing is asked then.
bool curve_data_usable(console::Dialogue& d, std::span<const float> x, std::span<const float> y, int n) {
  if (n < 2) {
    d.message("(' A rectangular plot needs at least 2 points: not plotted')");
    return false;
  }
  if (n > kMaxCurvePoints) {
    d.message("(' More than 32768 points for a rectangular plot: not plotted')");
    return false;
  }
  for (int i = 0; i < n; ++i) {
    const auto k = static_cast<std::size_t>(i);
    if (!std::isfinite(x[k]) || (i > 0 && !(x[k] > x[k - 1]))) {
      d.message("(' Abscissae must increase from point to point: not plotted')");
      return false;
    }
    if (!std::isfinite(y[k])) {
      d.message("(' Ordinates must be finite numbers: not plotted')");
      return false;
    }
  }
  return true;
}

// One axis question: the data limits, then start, stop and label increment. A zero
// range or a zero increment would divide by zero into meaningless positions, an
// increment leading away from stop or a range beyond the REAL range into coordinates
// the plot file cannot hold, so they are refused and the question is asked again.
void ask_axis(console::Dialogue& d, std::string_view layout, float lo, float hi, float& start, float& stop,
              float& inc) {
  std::tie(start, stop, inc) = d.ask_until_valid(
      [&] {
        d.say(layout, lo, hi);
        return d.read<float, float, float>();
      },
      [](const std::tuple<float, float, float>& a) -> std::optional<std::string> {
        const auto [a_start, a_stop, a_inc] = a;
        if (a_start == a_stop || a_inc == 0.0f) {
          return console::refusal("(' Start and stop must differ and the increment must not be 0')");
        }
        // Positions on the page are formed from stop - start; a range beyond the REAL
        // range gives plotter coordinates no HP-GL command can hold.
        if (!std::isfinite(a_stop - a_start)) return console::refusal("(' The axis range is too large to plot')");
        if ((a_stop - a_start) / a_inc < 0.0f) {
          return console::refusal("(' The increment must lead from start to stop')");
        }
        return std::nullopt;
      });
}

// A pen number for the plot file: one digit. Anything else is refused and asked again.
int ask_pen(console::Dialogue& d, std::string_view prompt) {
  return d.ask_until_valid(
      [&] {
        d.say(prompt);
        return d.read_int();
      },
      [](int pen) {
        return pen_accepted(pen) ? std::nullopt : console::refusal(kPenRefusal, kHighestPen);
      });
}

// A prompt on its own line, then the text entry.
void ask_title(PlotState& state, console::Dialogue& d, std::string_view prompt, TitleField& field) {
  d.say(prompt);
  TITLL(state, d, field.text, field.nch, field.iflag);
}

// The first nch characters of a title, made safe for a label.
std::string title_chars(const TitleField& field) {
  return label_text(std::string_view(field.text).substr(0, static_cast<std::size_t>(std::max(field.nch, 0))));
}

// Where a trace goes: a page of its own with new axes and titles, a page of its own with
// the axes and titles of the last, or the page just drawn.
enum class PageChoice { new_layout, kept_layout, same_page };

// The first trace of a run starts a new layout; later ones ask.
PageChoice choose_page(console::Dialogue& d, RectPlotState& rs) {
  rs.itrace = rs.itrace + 1;
  if (rs.itrace == 1) return PageChoice::new_layout;
  d.say("(' Plot on Same Page? ',$)");
  rs.isamep = d.nyes();
  if (rs.isamep == 1) return PageChoice::same_page;
  d.say("(' Use same plot layout? ',$)");
  rs.ilayout = d.nyes();
  rs.itrace = 1;
  return rs.ilayout == 1 ? PageChoice::kept_layout : PageChoice::new_layout;
}

// The axes of a new layout, each offered with the limits of its data.
void ask_axes(console::Dialogue& d, RectPlotState& rs, std::span<const float> x, std::span<const float> y) {
  const auto [xlo, xhi] = std::minmax_element(x.begin(), x.end());
  const auto [ylo, yhi] = std::minmax_element(y.begin(), y.end());
  ask_axis(d, "(' X axis limits: ',1P,E13.4,E13.4,/,' Enter X axis: start,stop,label increment ',$)", *xlo, *xhi,
           rs.xstart, rs.xstop, rs.xinc);
  ask_axis(d, "(' Y axis limits: ',1P,E13.4,E13.4,/,' Enter Y axis: start,stop,label increment ',$)", *ylo, *yhi,
           rs.ystart, rs.ystop, rs.yinc);
}

// The plot file of a new page and its titles: all of them for a new layout, otherwise
// the offer to change the lower and upper title (a title not changed keeps its text and
// whether it is drawn).
void ask_file_and_titles(PlotState& state, console::Dialogue& d, bool new_layout) {
  RectPlotState& rs = state.rect;
  rs.pltfile = ask_plot_file_name(d).field;
  if (new_layout) {
    ask_title(state, d, "(' Enter X axis title')", rs.xtitle);
    ask_title(state, d, "(' Enter Y axis title')", rs.ytitle);
    d.say("(' Add Title? ',$)");
    rs.ilowt = d.nyes();
    if (rs.ilowt == 1) ask_title(state, d, "(' Enter Lower Title')", rs.lowttl);
    d.say("(' Add Upper Title? ',$)");
    rs.iupt = d.nyes();
    if (rs.iupt == 1) ask_title(state, d, "(' Enter Upper Title')", rs.upttl);
    return;
  }
  d.say("(' Change lower title? ',$)");
  if (d.nyes() == 1) {
    ask_title(state, d, "(' Enter Lower Title')", rs.lowttl);
    rs.ilowt = 1;
  }
  d.say("(' Change or add upper title? ',$)");
  if (d.nyes() == 1) {
    ask_title(state, d, "(' Enter upper title ')", rs.upttl);
    rs.iupt = 1;
  }
}

// The trace's steps between data points, dash pattern (which sets the dash step) and pen.
void ask_trace_style(PlotState& state, console::Dialogue& d) {
  RectPlotState& rs = state.rect;
  d.say("(' Enter # of steps between data, Plot Pattern ',$)");
  const auto [nstep, npat] = d.read<int, int>();
  rs.nstep = nstep;
  rs.npat = npat;
  if (rs.npat < 1) {
    d.message("(' Plot pattern below 1: the trace is drawn solid')");
    rs.npat = 1;
  }
  state.plotif.pinc = rs.npat == 1 ? 0.0f : 0.05f;
  rs.npen = ask_pen(d, "(' Enter Pen Number ',$)");
}

// The trace labels: asked for the first trace of a page, and for later traces only when
// the first was labelled.
void ask_trace_labels(PlotState& state, console::Dialogue& d) {
  RectPlotState& rs = state.rect;
  if (rs.itrace != 1 && rs.ilabld != 1) return;
  d.say("(' Label trace? ',$)");
  rs.ilabt = d.nyes();
  if (rs.itrace == 1) rs.ilabld = rs.ilabt;
  if (rs.ilabt == 1) {
    ask_title(state, d, "(' Enter upper trace label')", rs.tlab1);
    ask_title(state, d, "(' Enter lower trace label')", rs.tlab2);
  }
}

// The frame on the page, leaving room on the right for the legend when the page's traces
// are labelled.
void set_frame(PlotIf& pi, bool legend) {
  pi.xorg = 1.5f;
  pi.yorg = 1.2f;
  pi.xend = legend ? 8.7f : 9.0f;
  pi.yend = legend ? 6.0f : 6.2f;
}

// Grid (pen 1, solid), axes with ticks, numbers and axis titles of a new page.
void draw_grid_and_axes(PlotState& state, console::TextOut& console) {
  const RectPlotState& rs = state.rect;
  if (state.file_open()) PPEN(state, 1);
  GRIDL(state, console, rs.xinc, rs.yinc, rs.xstart, rs.ystart, rs.xstop, rs.ystop, 1);
  XSCALE(state, rs.xstart, rs.xinc, rs.xstop);
  YSCALE(state, rs.ystart, rs.yinc, rs.ystop);
  GRDLB(state, console, rs.xinc, rs.yinc, rs.xstart, rs.ystart, rs.xstop, rs.ystop, 1.0f, 1.0f);
  XNAME(state, rs.xtitle.text, rs.xtitle.nch);
  YNAME(state, rs.ytitle.text, rs.ytitle.nch);
}

// Titles above the frame: the lower one on the first line, the upper one, half as large
// again, one line above it.
void draw_titles(PlotState& state) {
  const RectPlotState& rs = state.rect;
  PlotIf& pi = state.plotif;
  const float xt = pi.xorg + pi.chw;
  const float yt = pi.yend + pi.chh / 3.0f;
  if (rs.ilowt != -1) {
    MOVEAP(state, -1, xt, yt);
    state.file.write("('LB',76A1)", numeric::Chars{title_chars(rs.lowttl)});
    write_etx_record(state);
  }
  if (rs.iupt != -1) {
    const float kept_w = pi.chw;
    const float kept_h = pi.chh;
    LTSIZE(state, 1.5f * pi.chw, 1.5f * pi.chh);
    MOVEAP(state, -1, xt, yt + kept_h);
    state.file.write("('LB',76A1)", numeric::Chars{title_chars(rs.upttl)});
    write_etx_record(state);
    LTSIZE(state, kept_w, kept_h);
  }
}

}  // namespace

void RCPLT(PlotState& state, console::Dialogue& d, std::span<const float> x, std::span<const float> y, int n) {
  if (n > 0 && (static_cast<std::size_t>(n) > x.size() || static_cast<std::size_t>(n) > y.size())) {
    throw std::invalid_argument("RCPLT: fewer values than points");
  }
  if (!curve_data_usable(d, x, y, n)) return;
  RectPlotState& rs = state.rect;

  const PageChoice page = choose_page(d, rs);
  if (page == PageChoice::new_layout) ask_axes(d, rs, x.first(static_cast<std::size_t>(n)), y.first(static_cast<std::size_t>(n)));
  if (page != PageChoice::same_page) ask_file_and_titles(state, d, page == PageChoice::new_layout);
  ask_trace_style(state, d);
  if (rs.itrace == 1) {
    PINITF(state, 2, rs.pltfile);
    note_plot_file(d, rs.pltfile);
  }
  ask_trace_labels(state, d);
  set_frame(state.plotif, rs.ilabld == 1);

  PPEN(state, rs.npen);
  RAPLC(state, x, y, n, rs.xstart, rs.ystart, rs.xstop, rs.ystop, rs.nstep, rs.npat);
  if (rs.ilabt == 1) {
    state.plotif.pinc = 0.05f;
    TRACEL(state, rs.itrace, rs.npat, std::string_view(rs.tlab1.text).substr(0, 16),
           std::string_view(rs.tlab2.text).substr(0, 20));
  }
  if (rs.isamep == 1) return;  // grid, axes and titles are on the page already
  draw_grid_and_axes(state, d.console());
  draw_titles(state);
}

void RAPLC(PlotState& state, std::span<const float> x, std::span<const float> y, int n, float xstart, float ystart,
           float xstop, float ystop, int nstep, int npat) {
  PlotIf& pi = state.plotif;
  const auto un = static_cast<std::size_t>(n);
  std::vector<float> b(un), c(un), d(un);
  SPLINP(x, y, n, b, c, d);
  pi.xscl = (pi.xend - pi.xorg) / (xstop - xstart);
  pi.yscl = (pi.yend - pi.yorg) / (ystop - ystart);

  const std::int64_t steps = static_cast<std::int64_t>(nstep) + 1;  // drawn points per data interval
  std::vector<float> xx, yy;
  if (static_cast<std::int64_t>(n) * steps <= kMaxDrawnPoints) {
    xx.assign(x.begin(), x.begin() + n);
    yy.assign(y.begin(), y.begin() + n);
  } else {
    // Too many points to draw with the steps: resample the spline at equal spacing.
    const float xlo = std::min(x[0], x[un - 1]);
    const float xhi = std::max(x[0], x[un - 1]);
    const float h = (xhi - xlo) / 7000.0f * static_cast<float>(steps);
    const int nn = truncate_to_int(7000.0f / static_cast<float>(steps) + 1.0f);
    xx.resize(static_cast<std::size_t>(nn));
    yy.resize(static_cast<std::size_t>(nn));
    for (int i = 1; i <= nn; ++i) {
      const auto k = static_cast<std::size_t>(i - 1);
      xx[k] = static_cast<float>(i - 1) * h + xlo;
      float ds = 0.0f;
      SPEVP(x, y, b, c, d, n, xx[k], yy[k], ds);
    }
  }
  const int nn = static_cast<int>(xx.size());
  std::vector<float> b2(xx.size()), c2(xx.size()), d2(xx.size());
  SPLINP(xx, yy, nn, b2, c2, d2);
  pi.xbeg = xstart;
  pi.ybeg = ystart;

  auto page_x = [&](float u) { return pi.xorg + (PLIMIT(u, xstart, xstop, pi.xscl) - pi.xbeg) * pi.xscl; };
  auto page_y = [&](float v) { return pi.yorg + (PLIMIT(v, ystart, ystop, pi.yscl) - pi.ybeg) * pi.yscl; };

  if (npat > 1) MOVEPP(state, -1, page_x(x[0]), page_y(y[0]), npat);
  else if (npat == 1) MOVEAP(state, -1, page_x(x[0]), page_y(y[0]));
  if (npat < 1) return;
  for (int i = 2; i <= nn; ++i) {
    const auto k = static_cast<std::size_t>(i - 1);
    const float hs = (xx[k] - xx[k - 1]) / static_cast<float>(steps);
    for (std::int64_t j = 1; j <= steps; ++j) {
      const float u = static_cast<float>(j) * hs + xx[k - 1];
      float v = 0.0f;
      float dv = 0.0f;
      SPEVP(xx, yy, b2, c2, d2, nn, u, v, dv);
      if (npat > 1) MOVEPP(state, 1, page_x(u), page_y(v), npat);
      else MOVEAP(state, 1, page_x(u), page_y(v));
    }
  }
}

}  // namespace plot
