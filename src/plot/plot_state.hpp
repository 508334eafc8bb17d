#pragma once
// The whole state of the plotting library for one run: the page frame and scales
// (PLOTIF), whether a polar chart exists (PLOTCC), the pen-plotter device state, the
// dash-pattern state, the open plot file, and what the rectangular and polar plot
// routines and the title editor keep between calls. One object is owned by the run and
// passed to every plot routine.
//
// Default construction is the state at program start: everything zero or blank, no plot
// file open, ILAYOUT -1 and the editor's prompt character '/'. The driver then sets the
// default character cell, plotif.chw = 0.114 and plotif.chh = 0.15 inches.

#include <string>
#include <string_view>

#include "console/text_out.hpp"
#include "numeric/capacities.hpp"

namespace plot {

// The plot unit: the number the plot file is known by once it is open.
inline constexpr int kPlotUnit = 13;

// PLOTIF: the frame of the current plot on the page, its data scales, the character cell
// and the dash-pattern step. Positions and sizes in inches.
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
  int lunp = 0;       // kPlotUnit once a plot file has been opened, 0 before
};

// The device layer of SPLOT: initialised or not, and the window that maps request units
// (thousandths of an inch) onto plotter units.
struct DeviceState {
  int luns = 0;   // plot unit, 0 until the first initialisation
  int dmode = 0;  // 3 once initialised; anything else writes nothing
  int p1x = 0;    // lower-left corner of the window, plotter units
  int p1y = 0;
  float scx = 0.0f;  // request units per plotter unit
  float scy = 0.0f;
  // Where the last move left the pen, plotter units (known once a move was written).
  bool at_known = false;
  int at_x = 0;
  int at_y = 0;
};

// Pens of the plot files: 0 (no pen) to 8, the pens an HP-GL interpreter such as hp2xx
// knows; the questions that ask for a pen refuse anything else.
inline constexpr int kHighestPen = 8;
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
  int pchart = 0;  // PLOTCC: 0 until the first polar chart of the run, then 2
  DeviceState device;
  PatternState pattern;
  bool fopen = false;   // a plot file has been opened in this run
  console::TextOut file;  // the open plot file (unit 13)
  RectPlotState rect;
  PolarPlotState polar;
  char pchar = '/';  // prompt character of the title editor
};

}  // namespace plot
