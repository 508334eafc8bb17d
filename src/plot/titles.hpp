#pragma once
// Entry of plot titles, axis titles and trace labels (76 characters each). The first
// entry of a text is a plain line; when the same text is asked again from the keyboard,
// a small line editor (EDITC) opens on the old text.

#include <string>
#include <string_view>

#include "console/dialogue.hpp"
#include "console/text_out.hpp"
#include "plot/plot_state.hpp"

namespace plot {

// TITLL: reads `text` (kept at 76 characters, blank padded) from the answer unit and
// sets nch to the position of its last non-blank character (0 when blank). With answers
// from the keyboard and iflag 1 (entered before) the editor runs until its E command;
// otherwise one line is read (and echoed when it comes from the answer file). Control
// characters in the result become blanks, so no label can end early in the plot file.
// iflag is 1 afterwards.
void TITLL(PlotState& state, console::Dialogue& dialogue, std::string& text, int& nch, int& iflag);

// EDITC: one command line of the title editor applied to `text` (76 characters).
// line(1) is the command: P edit column by column (the prompt character keeps a
// character, CTRL-S inserts the rest of the line, CTRL-T blanks the rest of the text,
// CTRL-D deletes one character, anything else overwrites), R replace with the rest of
// the line, X change the prompt character, E end (icmd 5), ? list the commands; any
// other command is ignored (icmd -1). Results and the command list go to the console.
void EDITC(std::string_view line, std::string& text, int& icmd, char& pchar, console::TextOut& console);

}  // namespace plot
