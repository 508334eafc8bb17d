// hpgl2svg: shows the HP-GL plot files of veskan and vorkan (rectangular and polar plots
// of pattern cuts, admittance sweeps) as SVG pictures that any browser opens, and as PNG
// through rsvg-convert when it is installed.
#include <iostream>
#include <sstream>
#include <string>

#include "../common/command_line.hpp"
#include "files/binary_file.hpp"
#include "files/file_identity.hpp"
#include "numeric/capacities.hpp"
#include "svg/svg.hpp"
#include "hpgl_reader.hpp"
#include "plotter.hpp"
#include "svg_render.hpp"

namespace {

const char* const kUsage = R"(Usage: hpgl2svg [options] PLOTFILE

Draws an HP-GL plot file of veskan or vorkan as an SVG picture: pen strokes in the colour
of their pen (1 black, 2 red, 3 green, 4 blue, 5 purple, 6 cyan, 7 orange, 8 brown,
9 grey), labels as text in their direction (DI) and size (SI), the page the right way up.
Understood: IN, SP, PU, PD, PA, PR, SI, DI, LB (text up to ETX, also over a line end),
DT; other instructions are reported and passed over.

Options:
  -o FILE        the SVG file to write ('-' for standard output);
                 default: PLOTFILE with its extension replaced by .svg
  --png[=FILE]   also write a PNG (default name: the SVG's with .png), through
                 rsvg-convert (Debian package librsvg2-bin)
  --page         show the whole plotter window (0,0)-(10160,10160), not just the drawing
  --turn N       turn the sheet N quarter turns counterclockwise (--turn 1 shows the
                 half-circle polar chart with 0 degrees at the top)
  --width PX     width of the picture (default 1100)
  -q, --quiet    do not report passed-over instructions

-h, --help prints this text, --version the name and version of hpgl2svg.

Exit status: 0 done, 1 the plot file cannot be read or holds no HP-GL, or a file cannot
be written, 2 wrong command line.
)";

// Failures are thrown, not printed: tool_main turns a UsageError into status 2 and an InputError
// into status 1.
int run(tools::Arguments& args) {
  std::string input, output, png;
  bool want_png = false;
  long quarter_turns = 0;
  tools::hpgl::SvgOptions options;
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "-o") output = args.value_of(a);
    else if (a == "--png") {
      want_png = true;
      // Only an attached name counts, because the next argument may be the plot file: "--png
      // plot.hp" leaves plot.hp as input. An empty "--png=" falls back to the default name below.
      if (auto name = args.attached_value()) png = *name;
    } else if (a == "--page") options.full_window = true;
    else if (a == "--turn") quarter_turns = args.integer_of(a);
    else if (a == "--width") {
      options.width_px = args.real_of(a);
      if (options.width_px < 16 || options.width_px > 20000) throw tools::UsageError("--width must be 16 to 20000 pixels");
    } else if (args.is_option()) throw tools::UsageError("unknown option '" + a + "'");
    else if (input.empty()) input = a;
    else throw tools::UsageError("one plot file at a time: '" + input + "' and '" + a + "'");
  }
  if (input.empty()) throw tools::UsageError("name the plot file to draw");
  // The order matters, since the PNG's default name derives from the SVG's: plot.hp gives
  // plot.svg, then plot.png.
  if (output.empty()) output = svg::with_extension(input, ".svg");
  if (want_png && png.empty()) {
    if (output == "-") throw tools::UsageError("--png needs a file name when the SVG goes to standard output");
    png = svg::with_extension(output, ".png");
  }

  const std::string text = tools::read_input_text(input, "plot file", capacity::kMostPlotFileBytes, "cannot open the plot file '" + input + "'");

  tools::hpgl::Drawing drawing = tools::hpgl::plot(tools::hpgl::read_program(text));
  // The remainder keeps its sign in C++, so turn receives -3 to 3 without 0: 5 becomes 1, -1 stays
  // -1, and 4 leaves the drawing alone. Reducing first also makes the cast from long lossless.
  if (quarter_turns % 4 != 0) tools::hpgl::turn(drawing, static_cast<int>(quarter_turns % 4));
  // Tested before the warnings are printed and any file is named for writing, so a file without
  // drawable instructions gives this one message and no output.
  if (drawing.instructions == 0) {
    throw tools::InputError("'" + input + "' holds no HP-GL instruction that can be drawn");
  }
  if (!args.quiet()) {
    for (const std::string& w : drawing.warnings) std::cerr << "hpgl2svg: " << input << ": " << w << "\n";
  }
  options.title = input;
  // The input and both outputs are registered before the first write. Standard output is no file
  // and is left out.
  files::RunFileSet run_files;
  run_files.note_input("the plot file", input);
  if (output != "-") run_files.take_output("the SVG file", output);
  if (want_png) run_files.take_output("the PNG file", png);
  // The SVG must be written before the conversion, which is given its name and not the drawing.
  // The PNG takes whole pixels: a width of 1100.5 is passed as 1100.
  svg::write_file(output, tools::hpgl::render_svg(drawing, options));
  if (want_png) svg::convert_to_png(output, png, static_cast<int>(options.width_px));
  return tools::kExitOk;
}

}  // namespace

// run is called only when neither --help nor --version is among the arguments.
int main(int argc, char** argv) { return tools::tool_main("hpgl2svg", kUsage, argc, argv, run); }
