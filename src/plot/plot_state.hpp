#pragma once
// The whole state of the plotting library for one run: the page frame and scales
// (PLOTIF), whether a polar chart exists (PLOTCC), the pen-plotter device state, the
// dash-pattern state, the open plot file, and what the rectangular and polar plot
// routines and the title editor keep between calls. One object is owned by the run and
// passed to every plot routine.
//
// Whether a plot file is open is the plot file itself (PlotState::file_open): it is opened
// by PINITF, replaced by the next PINITF and closed at the end of the run. Before the
// first one, moves, pens, labels, axes and titles write nothing.
//
// Default construction is the state at program start: everything zero or blank, no plot
// file open, ILAYOUT -1 and the editor's prompt character '/'. The driver then sets the
// default character cell, plotif.chw = 0.114 and plotif.chh = 0.15 inches.

#include <string>
#include <string_view>

#include "console/text_out.hpp"
#include "numeric/capacities.hpp"

namespace plot {

// PLOTIF: the frame of the current plot on the page, its data scales, the character cell
// and the dash-pattern step. Positions and sizes in inches. (Its plot-unit field LUNP is
// PlotState::file_open.)
struct PlotIf {
  float xorg = 0.0f;  // lower-left corner of the frame
  float yorg = 0.0f;
  float xend = 0.0f;  // upper-right corner of the frame
  float yend = 0.0f;
  float chw = 0.0f;   // character cell width (advance per character)
  float chh = 0.0f;   // character height
  float xbeg = 0.0f;  // data value of the x axis at xorg
  float ybeg = 0.0f;  // data value of the y axis at yorg
  float xscl = 0.0f;  // inches per x data unit
  float yscl = 0.0f;  // inches per y data unit
  float pinc = 0.0f;  // length of one dash-pattern step (0: one step per move)
};

// The device layer of SPLOT: the window that maps request units (thousandths of an inch)
// onto plotter units, fixed when a plot file is initialised.
struct DeviceState {
  int p1x = 0;  // lower-left corner of the window, plotter units
  int p1y = 0;
  float scx = 0.0f;  // request units per plotter unit
  float scy = 0.0f;
};

// Pens of the plot files: 0 (no pen) to 9, one digit in the pen-select command; the
// questions that ask for a pen refuse anything else.
inline constexpr int kHighestPen = 9;
inline constexpr bool pen_accepted(int pen) { return pen >= 0 && pen <= kHighestPen; }
inline constexpr std::string_view kPenRefusal = "(' Pen number must be 0 to ',I1)";

// MOVEPP's position along a dashed line and its place in the pattern.
struct PatternState {
  float xlast = 0.0f;
  float ylast = 0.0f;
  int istep = 0;
};

// A text entered through TITLL: the 76 characters, the length without trailing blanks,
// and whether it was entered before (so the keyboard user gets the editor next time).
struct TitleField {
  std::string text = std::string(capacity::kLabelChars, ' ');
  int nch = 0;
  int iflag = 0;
};

// What RCPLT keeps between calls: the page (trace count, layout), the axes, the titles
// and the current trace's drawing choices.
struct RectPlotState {
  int itrace = 0;    // trace number on the current page (1 for the first)
  int isamep = 0;    // answer to " Plot on Same Page? "
  int ilayout = -1;  // answer to " Use same plot layout? "
  float xstart = 0.0f, xstop = 0.0f, xinc = 0.0f;
  float ystart = 0.0f, ystop = 0.0f, yinc = 0.0f;
  std::string pltfile = std::string(capacity::kFileNameChars, ' ');
  TitleField xtitle, ytitle, lowttl, upttl;
  int ilowt = 0;  // the lower title is drawn unless this is -1
  int iupt = 0;   // the upper title is drawn unless this is -1
  int nstep = 0;  // interpolated steps between data points
  int npat = 0;   // dash pattern of the trace
  int npen = 0;   // pen of the trace
  int ilabld = 0;  // " Label trace? " for the first trace of the page
  int ilabt = 0;   // " Label trace? " for the current trace
  TitleField tlab1, tlab2;  // upper and lower trace label
};

// What PPATH keeps between calls: the plot file, the trace's pattern and pen, and the
// geometry of the last chart.
struct PolarPlotState {
  std::string pltfile = std::string(capacity::kFileNameChars, ' ');
  int npat = 0;
  int npen = 0;
  float xc = 5.1f;  // centre of the chart, inches
  float yc = 4.0f;
  float r = 3.75f;  // radius of the rim, inches
};

struct PlotState {
  PlotIf plotif;
  bool chart_drawn = false;  // PLOTCC: a polar chart has been drawn in this run
  DeviceState device;
  PatternState pattern;
  console::TextOut file;  // the plot file, open from the first PINITF to the end of the run
  RectPlotState rect;
  PolarPlotState polar;
  char pchar = '/';  // prompt character of the title editor

  bool file_open() const { return file.is_open(); }
};

}  // namespace plot
