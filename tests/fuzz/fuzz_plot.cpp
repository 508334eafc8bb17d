// Fuzz target: the plotting library fed any data ranges. The first byte picks a path:
//  0  RCPLT, the rectangular plot, with its answers (axes, titles, steps, pattern, pen)
//     written into an answer file and a curve through increasing abscissae;
//  1  PPATH, the polar plot, with a cut's start, stop and step, its answers (pattern,
//     plotter increment, pen) and its levels;
//  2  the lower routines called directly with any values, not-a-number and infinities
//     included: XSCALE, YSCALE, GRIDL, GRDLB, NUMBH, MOVEPP and APPLP.
// Plot files go to /dev/null. Every path must end (no hang), stay inside its tables and
// fail, if at all, only with the run-ending FatalError of a bad answer.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "console/dialogue.hpp"
#include "files/fatal_error.hpp"
#include "console/text_out.hpp"
#include "fuzz_support.hpp"
#include "numeric/capacities.hpp"
#include "plot/axes.hpp"
#include "plot/plot_file.hpp"
#include "plot/polar_plot.hpp"
#include "plot/rect_plot.hpp"

namespace {

// A REAL written so that the answer reader takes it back exactly.
std::string real_text(float v) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.9g", static_cast<double>(v));
  return buf;
}

plot::PlotState fresh_state() {
  plot::PlotState s;
  s.plotif.chw = 0.114f;
  s.plotif.chh = 0.15f;
  return s;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile answer_file("pans");
  fuzz::Bytes in(data, size);
  const int path = in.take_in(0, 2);
  console::TextOut console = console::TextOut::create("/dev/null");
  std::FILE* keyboard = std::fopen("/dev/null", "r");
  {
    console::Dialogue d(keyboard, console);
    plot::PlotState state = fresh_state();
    try {
      if (path == 0) {
        const int n = in.take_in(2, 200);
        std::vector<float> x(static_cast<std::size_t>(n)), y(static_cast<std::size_t>(n));
        float at = in.take_finite();
        for (int i = 0; i < n; ++i) {
          x[static_cast<std::size_t>(i)] = at;
          y[static_cast<std::size_t>(i)] = in.take_finite();
          at = at + std::fabs(in.take_finite()) + 1.0e-3f * std::fabs(at) + 1.0e-30f;
        }
        auto triple = [&] {
          return real_text(in.take_finite()) + " " + real_text(in.take_finite()) + " " + real_text(in.take_finite());
        };
        std::string answers = triple() + "\n" + triple() + "\n";
        answers += "/dev/null\n" + in.take_text(20) + "\n" + in.take_text(20) + "\nyes\nlow\nyes\nup\n";
        answers += std::to_string(in.take_in(-3, 40)) + " " + std::to_string(in.take_in(-2, 9)) + "\n";
        answers += std::to_string(in.take_in(0, 8)) + "\nyes\nup\nlow\n";
        answer_file.write(answers);
        d.use_answer_file(console::file_name_answer(answer_file.path()));
        plot::RCPLT(state, d, x, y, n);
      } else if (path == 1) {
        const float start = in.take_finite();
        const float stop = in.take_finite();
        const float step = in.take_finite();
        // Levels in dB as the far field gives them, against the cut's maximum or that of
        // an earlier cut, as the driver passes it.
        std::vector<float> pat(capacity::kCutPoints);
        float pmax = -240.0f;
        for (float& p : pat) {
          p = in.left() > 0 ? std::fmin(std::fmax(in.take_finite(), -240.0f), 800.0f) : -20.0f;
          pmax = std::fmax(pmax, p);
        }
        const float pref = pmax + static_cast<float>(in.take_in(-100, 100));
        // Any plotter increment, except dash steps from 0.001 to 0.01 in.: on a trace wound
        // a thousand times round the chart they make tens of millions of moves, a slow plot
        // that the fuzzer's time limit cannot tell from one that never ends.
        float pinc = in.take_finite();
        if (pinc >= 0.001f && pinc < 0.01f) pinc = 0.01f;
        std::string answers = "/dev/null\n" + std::to_string(in.take_in(-2, 9)) + " " + real_text(pinc) + "\n" +
                              std::to_string(in.take_in(0, 8)) + "\n";
        answer_file.write(answers);
        d.use_answer_file(console::file_name_answer(answer_file.path()));
        plot::PPATH(state, d, start, stop, step, pat, pref);
      } else {
        plot::PINITF(state, 2, console::file_name_answer("/dev/null").field);
        // The frame somewhere on the page and the scales that map the axis ranges onto
        // it, as the rectangular plot sets them; the ranges and increments are anything.
        plot::PlotIf& pi = state.plotif;
        auto page = [&] { return static_cast<float>(in.take_in(0, 1100)) / 100.0f; };
        pi.xorg = page();
        pi.yorg = page();
        pi.xend = page();
        pi.yend = page();
        pi.pinc = static_cast<float>(in.take_in(0, 100)) / 100.0f;  // dash steps as the plots use them
        const float a = in.take<float>(), b = in.take<float>(), c = in.take<float>();
        const float e = in.take<float>(), f = in.take<float>(), g = in.take<float>();
        pi.xbeg = a;
        pi.ybeg = e;
        pi.xscl = (pi.xend - pi.xorg) / (c - a);
        pi.yscl = (pi.yend - pi.yorg) / (g - e);
        const int npat = in.take_in(-2, 9);
        plot::XSCALE(state, a, b, c);
        plot::YSCALE(state, e, f, g);
        plot::GRIDL(state, console, b, f, a, e, c, g, npat);
        plot::GRDLB(state, console, b, f, a, e, c, g, in.take<float>(), in.take<float>());
        std::vector<std::string> str;
        int np = 0;
        // Places and decimals as GRDLB works them out: never negative, at most about 40
        // places for a REAL, any number of decimals for a tiny increment.
        plot::NUMBH(in.take<float>(), str, in.take_in(0, 45), in.take_in(0, 2147483646), np);
        plot::MOVEPP(state, -1, page(), page(), npat);
        plot::MOVEPP(state, 1, page(), page(), npat);
        // A cut of levels in dB as the far field gives them (-240 dB at the least) against
        // a reference level from the same range, on a chart on the page; its angles are
        // anything.
        auto level = [&] { return std::fmin(std::fmax(in.take_finite(), -240.0f), 800.0f); };
        std::vector<float> pat(static_cast<std::size_t>(in.take_in(0, 3000)));
        for (float& p : pat) p = in.left() > 0 ? level() : -20.0f;
        const float pref = level();
        const float r = page() / 2.0f;
        plot::APPLP(state, console, a, c, b, pat, 1, pref, npat, r, page(), page(), in.take<float>());
      }
    } catch (const files::FatalError&) {
      // A bad answer (or the end of the answers) ends the run.
    }
  }
  std::fclose(keyboard);
  return 0;
}
