// runreport: turns the folder of a veskan or vorkan run into one web page, index.html in
// that folder, showing the plots, the survey maps, the report and the console transcript
// together.
#include <filesystem>
#include <string>

#include "../common/command_line.hpp"
#include "svg/svg.hpp"
#include "band_figures.hpp"
#include "run_folder.hpp"
#include "run_page.hpp"

namespace {

// Builds a page from a folder and writes it into that same folder. The folder is read and the page
// rendered to a string before the file is written, so an exception in either step leaves an
// earlier page as it was. Reading and writing share this name, which keeps an earlier page out of
// the new page's own listing.
const char* const kPageName = "index.html";

const char* const kUsage = R"(Usage: runreport [--title TEXT] DIR

Writes DIR/index.html, a page that shows what a run of veskan or vorkan (or a study of
arraystudy) left in the folder DIR: a table of the key figures of each beam (directivity,
realized gain, coupled efficiency, half-power beamwidths, peak sidelobe; from a beam-figures CSV of
arraystudy or 'arrayscan figures --csv', else the efficiencies of the report), the active
reflection against scan (active_reflection.svg, from arraystudy or 'arrayscan reflection')
as the picture of what the coupling does, the run across its frequency band (from
band_reflection.csv and band_gain.csv: the band where the VSWR stays at or below 2 of the
isolated patch and of the worst element, and the pictures band_vswr.svg, band_gain.svg and
band_active_vswr.svg, drawn beside the tables when the folder has none), the SVG and PNG pictures (plots drawn by
hpgl2svg from .plt files, survey maps drawn by pattern2svg from .pat files, other
pictures), the report veskan.out or vorkan.out and any console transcript (a .txt file
that starts with the first prompt of a run) as text, and a table of every file. Links are
relative: the page keeps working when the folder is moved or copied. Plot and pattern
files that have no picture yet are named; draw them first with hpgl2svg and pattern2svg. Symbolic links that lead
out of the folder are named, not shown; FIFOs and devices are left alone. The page is
written whole under a temporary name, or not at all.

Options:
  --title TEXT   heading of the page (default: "Run in " and the folder's name)

-h, --help prints this text, --version the name and version of runreport.

Exit status: 0 done, 1 the folder cannot be read, holds nothing of a run, or the page
cannot be written, 2 wrong command line.
)";

int run(tools::Arguments& args) {
  std::string folder, title;
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "--title") title = args.value_of(a);
    else if (args.is_option()) throw tools::UsageError("unknown option '" + a + "'");
    else if (folder.empty()) folder = a;
    else throw tools::UsageError("one folder at a time: '" + folder + "' and '" + a + "'");
  }
  if (folder.empty()) throw tools::UsageError("name the folder of the run");

  tools::report::RunFolder run = tools::report::read_run_folder(folder, kPageName);
  // A run over a band whose folder has no band pictures gets them, drawn from its tables.
  const std::vector<std::string> drawn = tools::report::draw_missing_band_pictures(run);
  if (!drawn.empty()) run = tools::report::read_run_folder(folder, kPageName);
  const tools::report::BandFigures band = tools::report::band_figures(run, drawn);
  if (title.empty()) title = "Run in " + std::filesystem::path(run.folder).filename().string();
  const tools::report::KeyFigures figures = tools::report::key_figures(run);
  // The page is the folder's own file: a link of its name is not written through (it
  // could lead anywhere); the page is written whole or not at all.
  const std::string page = (std::filesystem::path(folder) / kPageName).string();
  std::error_code ec;
  if (std::filesystem::is_symlink(page, ec)) {
    throw tools::InputError("'" + page + "' is a symbolic link: the page is not written through it; remove the link");
  }
  svg::write_file(page, tools::report::run_page(run, figures, title, band));
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) { return tools::tool_main("runreport", kUsage, argc, argv, run); }
