#pragma once
// The plot file and its lowest layer: opening and initialising an HP-GL plot file, page
// positions in inches turned into plotter units, pen selection, pen-up and pen-down
// moves, lines drawn in a dash pattern, the character size, clamping data to an axis
// range and the small legend that names a trace.
//
// Every line of a plot file is one of a fixed set of HP-GL commands, each written by its
// layout: "IN;", "SP<pen>;", "PU;PA x, y;", "PD;PA x, y;", "SI w, h;", labels (LB ...
// ended by the ETX character) and the label directions (DI).

#include <string>
#include <string_view>

#include "console/dialogue.hpp"
#include "console/text_out.hpp"
#include "plot/plot_state.hpp"

namespace plot {

// The character that ends the text of an LB label.
inline constexpr char kEtx = '\x03';

// The whole part of v toward zero as an INTEGER; values beyond the INTEGER range are
// held at its ends and a value that is not a number gives 0, so that a position can
// never become undefined.
int truncate_to_int(double v);

// A text typed by the user, made safe for an LB label: control characters (ETX would
// end the label and let the rest run as plotter commands) become blanks.
std::string label_text(std::string_view text);

// The list-directed record that ends a label begun on the previous line: a blank and ETX.
void write_etx_record(PlotState& state);

// PINITF: closes the previous plot file (kept) and opens a new one under the name in the
// 40-character field `file` (trailing blanks not part of the name), created or
// rewritten; writes "IN;" and fixes the scale. `idev` is always 2, the plot file.
void PINITF(PlotState& state, int idev, std::string_view file);

// " Enter Plot File Name ": asked again while the name is one of the run's files other
// than the open plot file (which PINITF closes before it opens the new one).
console::FileNameAnswer ask_plot_file_name(console::Dialogue& d);
// Notes the plot file just opened by PINITF (its 40-character field) among the run's files.
void note_plot_file(console::Dialogue& d, std::string_view file);

// Ends the run's plot file, if one is open; a write error that the buffers still held (a
// full disk) is reported as for every write.
void close_plot_file(PlotState& state);

// SPLOT: the device layer, the only writer of IN, SP, PU and PD.
//   icode 1: i2 pen state (-1 up, 1 down), i3 selector (0 selects pen i4), i4, i5 the
//            position in request units (thousandths of an inch);
//   icode -3: initialise with window corners (i2, i3) and (i4, i5) in plotter units.
// Other codes do nothing; before a plot file is open, nothing is written.
void SPLOT(PlotState& state, int icode, int i2, int i3, int i4, int i5);

// PPEN: selects pen n (0..9).
void PPEN(PlotState& state, int n);

// MOVEAP: moves to (x, y) inches with the pen up (ipen -1) or down (ipen 1); any other
// ipen writes nothing. Every move is written, a pen-down move to where the pen already
// stands too (it draws nothing).
void MOVEAP(PlotState& state, int ipen, float x, float y);

// The pen of step c (0 <= c < npat) of dash pattern npat: -1 up, 1 down.
int pattern_pen(int c, int npat);

// MOVEPP: moves (ipen -1) or draws (otherwise) towards (x, y) in steps of plotif.pinc
// inches, each step's pen following dash pattern npat; the part shorter than a step is
// carried into the next call. A pattern below 1 is drawn solid. A step below 0.001 in.
// (the resolution of a page position) draws the line in one step.
void MOVEPP(PlotState& state, int ipen, float x, float y, int npat);

// LTSIZE: sets the character cell to w by h inches and writes the SI command.
void LTSIZE(PlotState& state, float w, float h);

// TRACEL: the legend of trace itr right of the frame: a sample of its dash pattern, the
// upper label (first 16 characters of lab1) and the lower label (first 20 of lab2).
void TRACEL(PlotState& state, int itr, int npat, std::string_view lab1, std::string_view lab2);

// PLIMIT: v limited to the axis range vlo..vhi; s is the axis scale, negative for an
// axis that runs from high to low.
float PLIMIT(float v, float vlo, float vhi, float s);

}  // namespace plot
