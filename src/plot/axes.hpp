#pragma once
// The furniture of a rectangular plot inside the frame of plotif: the axis lines with
// major and minor ticks, the grid in a dash pattern, the numbers at the axis divisions
// and the two axis titles. Positions are inches on the page; a data value x stands at
// xorg + (x - xbeg) * xscl, y at yorg + (y - ybeg) * yscl.

#include <string>
#include <string_view>
#include <vector>

#include "console/text_out.hpp"
#include "plot/plot_state.hpp"

namespace plot {

// Minor divisions per major division of an axis with label increment `inc`: 10 for
// increments led by 1 (1, 10, 0.1, 1.5, 12 ...), 4 for 2 and 4.x, 5 for 2.5 and 5, 6 for
// 3 and 6, and 7, 8, 9 for increments led by those digits.
int minor_divisions(float inc);

// XSCALE: x axis line along the bottom of the frame with 0.2 in. major ticks every xinc
// and 0.1 in. minor ticks between them.
void XSCALE(PlotState& state, float xstart, float xinc, float xstop);

// YSCALE: the same along the left of the frame.
void YSCALE(PlotState& state, float ystart, float yinc, float ystop);

// GRIDL: the frame rectangle (solid) and grid lines every dx and dy inside it, drawn in
// dash pattern npat; at most 100 lines per direction (a message on the console then ends
// the grid).
void GRIDL(PlotState& state, console::TextOut& console, float dx, float dy, float xstart, float ystart, float xstop,
           float ystop, int npat);

// GRDLB: the numbers under the x divisions and left of the y divisions (reading upward),
// each axis value multiplied by xfac or yfac; at most 100 numbers per axis.
void GRDLB(PlotState& state, console::TextOut& console, float xlinc, float ylinc, float xstart, float ystart,
           float xstop, float ystop, float xfac, float yfac);

// NUMBH: the text of axis number v with nleft places before the point and at most ndec
// decimals (trailing decimal zeros dropped, digits beyond ndec cut), blank-filled to an
// even length and handed out as np pairs of characters in str. Numbers beyond six
// integer places or five decimals are written in exponent form, e.g. "1.5E+06".
void NUMBH(float v, std::vector<std::string>& str, int nleft, int ndec, int& np);

// XNAME: the x axis title (its first nch characters), centred below the frame.
void XNAME(PlotState& state, std::string_view text, int nch);

// YNAME: the y axis title, reading upward, centred left of the frame.
void YNAME(PlotState& state, std::string_view text, int nch);

}  // namespace plot
