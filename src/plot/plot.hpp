#pragma once
// The plot layer: HP-GL plot files of pattern cuts and admittance sweeps. The plot
// routines ask their own questions (ranges, pens, titles) through the console layer and
// keep their state in one PlotState the caller owns.
//
//   plot_state.hpp  PlotState (PLOTIF, PLOTCC, device and dash-pattern state)
//   plot_file.hpp   PINITF, PPEN, MOVEAP, ...: the plot file and its primitives
//   rect_plot.hpp   RCPLT: a rectangular plot of y(x), several traces to a page
//   polar_plot.hpp  PPATH: a polar plot of a cut on a 40 dB chart
//   titles.hpp      TITLL: titles and labels, with the line editor EDITC

#include "plot/plot_file.hpp"
#include "plot/plot_state.hpp"
#include "plot/polar_plot.hpp"
#include "plot/rect_plot.hpp"
#include "plot/titles.hpp"
