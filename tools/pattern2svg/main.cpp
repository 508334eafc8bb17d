// pattern2svg: shows what veskan and vorkan write about radiation patterns: a survey
// pattern file as a colour map over its own coordinates, a principal-cut listing as a
// curve of dB against angle.
#include <iostream>
#include <sstream>
#include <string>

#include "../common/command_line.hpp"
#include "files/binary_file.hpp"
#include "files/file_identity.hpp"
#include "numeric/capacities.hpp"
#include "svg/svg.hpp"
#include "svg/pattern_plots.hpp"
#include "svg/pattern_text.hpp"

namespace {

const char* const kUsage = R"(Usage: pattern2svg [options] FILE

Draws a survey pattern file as a colour map, or a principal-cut listing as a line plot.
  Survey pattern file: an optional header line, then lines of two grid coordinates, the
    level in dB and the phase in degrees (34 characters each). The header names the
    coordinates: Phi/Theta, Theta/Phi, Azimuth/Elevation, Elevation/Azimuth or U/V;
    without one, give --coords. Phi, azimuth and u go across, theta, elevation and v up.
    Levels below the scale take its lowest colour; u-v points outside the unit circle
    (no direction there) are grey.
  Cut listing: lines of angle, level in dB and phase (25 characters each), as listed on
    the console or in the report; with " Theta = " / " Phi = " headings every cut of a
    report or console transcript is drawn, one colour each.

Options:
  -o FILE            the SVG file to write ('-' for standard output);
                     default: FILE with its extension replaced by .svg
  --png[=FILE]       also write a PNG through rsvg-convert (Debian package librsvg2-bin)
  --survey, --cut    say which kind FILE is (default: recognised from its content)
  --coords C         survey coordinates when the file has no header line:
                     phi-theta, theta-phi, az-el, el-az or u-v (first column first)
  --range DB         levels shown below the top of the scale (default 40)
  --top DB           top of the scale (default: the peak; for cuts the next 5 dB above it)
  --relative         levels relative to the peak (the peak at 0 dB)
  --phase            survey: colour by phase; cut: add a panel with the phase
  --title TEXT       title above the plot (default: the file name)

-h, --help prints this text, --version the name and version of pattern2svg.

Exit status: 0 done, 1 the file cannot be read or a line is not a pattern line, or a
file cannot be written, 2 wrong command line.
)";

// Works in stages: read the options, fill in file names and title, read the input, settle its
// kind, draw in memory, then write. Nothing is drawn to a file before the whole input has been
// accepted, so a bad line leaves no half-written picture. `args` is used up by the loop.
int run(tools::Arguments& args) {
  std::string input, output, png;
  bool want_png = false;
  // Empty means not given: the kind is then guessed from the text, and the coordinates come from
  // the header line.
  std::optional<svg::pattern::TextKind> kind;
  std::optional<svg::pattern::Coordinates> coords;
  svg::pattern::PlotOptions options;
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "-o") output = args.value_of(a);
    else if (a == "--png") {
      want_png = true;
      // Only a name attached with '=' belongs to --png. In "--png cut.txt" the second word is left
      // for the loop, which takes it as the input file.
      if (auto name = args.attached_value()) png = *name;
    } else if (a == "--survey") kind = svg::pattern::TextKind::survey;
    else if (a == "--cut") kind = svg::pattern::TextKind::cut;
    else if (a == "--coords") {
      const std::string c = args.value_of(a);
      coords = svg::pattern::parse_coordinates(c);
      if (!coords) throw tools::UsageError("--coords must be phi-theta, theta-phi, az-el, el-az or u-v, not '" + c + "'");
    } else if (a == "--range") {
      options.range_db = args.real_of(a);
      // Negated so that a NaN is refused along with zero and negative ranges.
      if (!(options.range_db > 0)) throw tools::UsageError("--range must be above 0 dB");
    } else if (a == "--top") options.top_db = args.real_of(a);
    else if (a == "--relative") options.relative = true;
    else if (a == "--phase") options.phase = true;
    else if (a == "--title") options.title = args.value_of(a);
    else if (args.is_option()) throw tools::UsageError("unknown option '" + a + "'");
    else if (input.empty()) input = a;
    else throw tools::UsageError("one file at a time: '" + input + "' and '" + a + "'");
  }
  if (input.empty()) throw tools::UsageError("name the pattern file or cut listing to draw");
  // The defaults build on one another, so their order matters: "cut.txt" gives "cut.svg", and from
  // that --png gives "cut.png". With "-o plot.svg" the PNG becomes "plot.png".
  if (output.empty()) output = svg::with_extension(input, ".svg");
  if (want_png && png.empty()) {
    // With '-' as the output there is no name from which to derive one for the PNG.
    if (output == "-") throw tools::UsageError("--png needs a file name when the SVG goes to standard output");
    png = svg::with_extension(output, ".png");
  }
  if (options.title.empty()) options.title = input;

  const std::string text = tools::read_input_text(input, "pattern file or cut listing", capacity::kMostPatternFileBytes, "cannot open '" + input + "'");
  files::RunFileSet run_files;
  run_files.note_input("the file drawn", input);
  // Standard output is not a file, so there is nothing to register for it.
  if (output != "-") run_files.take_output("the SVG file", output);
  if (want_png) run_files.take_output("the PNG file", png);

  // A kind given on the command line wins, and the text is then not examined for it.
  if (!kind) kind = svg::pattern::guess_kind(text);
  if (!kind) {
    throw tools::InputError("'" + input + "' is neither a survey pattern file nor a cut listing (give --survey or --cut to read it as one)");
  }
  std::string svg;
  if (*kind == svg::pattern::TextKind::survey) {
    svg::pattern::Survey survey = svg::pattern::read_survey(text, input);
    if (coords) {
      // The warning appears only when the header names other coordinates than the option does. A
      // file without a header, or one that agrees, passes silently.
      if (survey.coordinates != svg::pattern::Coordinates::unknown && survey.coordinates != *coords) {
        std::cerr << "pattern2svg: " << input << ": --coords overrides the header line\n";
      }
      // Only the meaning of the two columns changes; their numbers stay as read.
      survey.coordinates = *coords;
    }
    // Warnings go to standard error because the SVG itself may be going to standard output.
    for (const std::string& w : survey.warnings) std::cerr << "pattern2svg: " << w << "\n";
    svg = svg::pattern::survey_svg(survey, options);
  } else {
    // This cannot be refused while the options are read, because the kind may be known only after
    // the text has been examined.
    if (coords) throw tools::UsageError("--coords is for survey pattern files, not cut listings");
    const svg::pattern::CutListing cuts = svg::pattern::read_cuts(text, input);
    for (const std::string& w : cuts.warnings) std::cerr << "pattern2svg: " << w << "\n";
    svg = svg::pattern::cuts_svg(cuts, options);
  }
  svg::write_file(output, svg);
  // The converter is given the name of the SVG, so the SVG has to be written first.
  if (want_png) svg::convert_to_png(output, png, 0);
  return tools::kExitOk;
}

}  // namespace

// tool_main is handed run itself; unlike mkarray, no wrapper is needed, because run reads its own
// options.
int main(int argc, char** argv) { return tools::tool_main("pattern2svg", kUsage, argc, argv, run); }
