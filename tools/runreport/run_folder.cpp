/*
 * Reads a run's folder once and sorts its files into pictures, reports, transcripts, warnings and
 * a described list. A first pass collects names and sizes; a second classifies each file, which
 * needs the complete map because a file's role depends on its siblings with the same stem. A last
 * pass names the plot and pattern files that no picture claimed. Failures to read the folder or a
 * text end in InputError, as does a folder with nothing of a run in it.
 */
#include "run_folder.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <system_error>

#include "../common/command_line.hpp"

namespace fs = std::filesystem;

namespace tools::report {
namespace {

// The first prompt of every run: a text file that opens with it is a console transcript.
constexpr std::string_view kFirstPrompt = " Enter input: 0 keyboard, 1 file";

// The last dot counts, and one in first place does not: "a.b.csv" gives ".csv", "README" gives an
// empty string. stem_of splits at the same dot, so stem and extension together make the name
// again.
std::string extension_of(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
}

std::string stem_of(const std::string& name) {
  const std::size_t dot = name.find_last_of('.');
  return dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
}

bool is_report(const std::string& name) { return name == "veskan.out" || name == "vorkan.out"; }

// Up to `limit` bytes from the start of the file; `size` is the whole file's.
std::string read_start(const fs::path& path, std::uintmax_t limit, const std::string& shown_name) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw InputError("cannot open '" + shown_name + "'");
  std::string text(static_cast<std::size_t>(limit), '\0');
  in.read(text.data(), static_cast<std::streamsize>(limit));
  if (in.bad()) throw InputError("read error on '" + shown_name + "'");
  // A file shorter than the limit sets the stream's fail state but not bad, so it passes the check
  // above and the text shrinks to the bytes that arrived.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

ShownText read_shown(const fs::path& path, const std::string& name, std::uintmax_t size, const std::string& shown_name) {
  ShownText t{name, read_start(path, std::min(size, kMaxShownBytes), shown_name), size, size > kMaxShownBytes};
  if (t.cut_short) {
    // A cut text ends at its last complete line, so the page shows no half line. Text without a
    // line end keeps the bytes as cut.
    const std::size_t last_line_end = t.text.find_last_of('\n');
    if (last_line_end != std::string::npos) t.text.resize(last_line_end + 1);
  }
  return t;
}

// The first lines of a table of the study layer ("# arraystudy study.toml: what it holds",
// "# N elements, ..., self_conductance = ..."), empty where the file has none.
std::vector<std::string> table_opening(const fs::path& path, const std::string& shown_name) {
  std::vector<std::string> lines;
  std::string start = read_start(path, 8192, shown_name);
  std::size_t at = 0;
  // Stops at the first line without '#', after four lines, or at a line that does not end within
  // the bytes read.
  while (at < start.size() && start[at] == '#' && lines.size() < 4) {
    const std::size_t end = start.find('\n', at);
    if (end == std::string::npos) break;
    const std::size_t skip = start.compare(at, 2, "# ") == 0 ? 2 : 1;
    lines.push_back(start.substr(at + skip, end - at - skip));
    at = end + 1;
  }
  return lines;
}

// What a table holds, from its opening line: the words after "program file: ", cut at a
// sentence's length.
std::string table_what(const std::vector<std::string>& opening) {
  if (opening.empty()) return "table (CSV)";
  std::string what = opening[0];
  const std::size_t colon = what.find(": ");
  if (colon != std::string::npos) what = what.substr(colon + 2);
  // Cuts at a space, so that no word is split, and leaves room for the dots.
  if (what.size() > 140) what = what.substr(0, what.rfind(' ', 137)) + " ...";
  return what;
}

// The tests run from the particular to the general: a transcript and fixed names come before the
// extension, or vesjun.cur would be called a plain element-current file. The sizes map tells
// whether an array has its table beside it. For Touchstone the digits are the port count: ".s16p"
// has length 5, and the two characters from index 2 give 16 ports.
std::string describe(const std::string& name, bool transcript, const std::vector<std::string>& opening,
                     const std::map<std::string, std::uintmax_t>& sizes) {
  if (transcript) return "console transcript of a run";
  if (is_report(name)) return "report of " + stem_of(name) + ": array, element parameters, currents, efficiency, listings";
  if (name == "vesjun.cur" || name == "vorjun.cur") return "scratch element-current file of the run";
  if (name == "study.txt") return "the study's listings in the programs' report layout";
  if (name == "warnings.txt") return "the warnings of the run";
  const std::string ext = extension_of(name);
  if (ext == ".csv") return table_what(opening);
  if (ext == ".npy") {
    return sizes.count(stem_of(name) + ".csv") ? "NumPy array of the table of " + stem_of(name) + ".csv"
                                                : "NumPy array";
  }
  // Touchstone: .s<N>p.
  if (ext.size() > 3 && ext[1] == 's' && ext.back() == 'p' &&
      std::all_of(ext.begin() + 2, ext.end() - 1, [](char c) { return c >= '0' && c <= '9'; }))
    return "Touchstone file: the S-parameters of the array's " + ext.substr(2, ext.size() - 3) + " ports";
  static const std::map<std::string, std::string> kByExtension = {
      {".znt", "array definition file"},
      {".mat", "coupling-matrix file"},
      {".cur", "element-current file"},
      {".plt", "HP-GL plot file"},
      {".pat", "survey pattern file"},
      {".ans", "answer file"},
      {".svg", "picture (SVG)"},
      {".png", "picture (PNG)"},
      {".html", "web page"},
      {".toml", "study file"},
      {".factors", "factors file"},
  };
  // An unknown extension gives an empty description; the file is still listed.
  const auto it = kByExtension.find(ext);
  return it == kByExtension.end() ? std::string() : it->second;
}

// Whether the link `link` leads to a file inside the folder `inside` (canonical), links
// along the way followed.
bool leads_inside(const fs::path& link, const fs::path& inside) {
  // Compares part by part and not as strings, so /runs/ab/x does not pass for a file inside
  // /runs/a. A target that cannot be resolved, or that is the folder itself, counts as outside.
  std::error_code ec;
  const fs::path target = fs::weakly_canonical(link, ec);
  if (ec) return false;
  auto t = target.begin();
  for (auto f = inside.begin(); f != inside.end(); ++f, ++t) {
    if (f->empty()) continue;  // the trailing empty part of a path ending in '/'
    if (t == target.end() || *t != *f) return false;
  }
  return t != target.end();
}

int kind_order(PictureKind k) {
  switch (k) {
    case PictureKind::plot: return 0;
    case PictureKind::survey_map: return 1;
    case PictureKind::report_cuts: return 2;
    case PictureKind::other: return 3;
  }
  return 3;
}

}  // namespace

RunFolder read_run_folder(const std::string& folder, const std::string& page_name) {
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  if (ec || !fs::exists(status)) {
    throw InputError("cannot read the folder '" + folder + "': " +
                     (ec ? ec.message() : std::make_error_code(std::errc::no_such_file_or_directory).message()));
  }
  if (!fs::is_directory(status)) throw InputError("'" + folder + "' is not a folder: name the folder a run wrote its files in");

  // Every regular file by name (hidden files left out), with its size.
  std::map<std::string, std::uintmax_t> sizes;
  std::vector<std::string> outside_links;
  // Links are resolved here because leads_inside compares against resolved targets.
  const fs::path inside = fs::weakly_canonical(fs::absolute(folder, ec), ec);
  fs::directory_iterator it(folder, ec);
  if (ec) throw InputError("cannot read the folder '" + folder + "': " + ec.message());
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) throw InputError("cannot read the folder '" + folder + "': " + ec.message());
    const std::string name = it->path().filename().string();
    // Skipping the page's own name keeps the page of an earlier run out of the new one.
    if (name.empty() || name[0] == '.' || name == page_name) continue;
    std::error_code file_ec;
    // Must come before the regular-file test, which follows links and would accept a file
    // elsewhere. A link that stays inside goes on and is treated as a file.
    if (it->is_symlink(file_ec) && !leads_inside(it->path(), inside)) {
      outside_links.push_back(name);
      continue;
    }
    // Leaves out subfolders, FIFOs and devices before anything is opened; opening a FIFO could
    // wait without end.
    if (!it->is_regular_file(file_ec)) continue;
    const std::uintmax_t size = it->file_size(file_ec);
    sizes[name] = file_ec ? 0 : size;
  }
  const auto has = [&](const std::string& name) { return sizes.count(name) != 0; };
  const auto shown_name = [&](const std::string& name) { return (fs::path(folder) / name).string(); };

  RunFolder run;
  // A directory is walked in no defined order; sorting keeps the page the same from run to run.
  // The map does this for the files.
  std::sort(outside_links.begin(), outside_links.end());
  run.outside_links = outside_links;
  // Normalised by text alone, so the path keeps the name the user gave even if it is a link.
  // "runs/a/" ends in an empty file name; taking the parent drops the slash, and the default title
  // can then use "a".
  fs::path shown = fs::absolute(folder, ec).lexically_normal();
  if (!shown.has_filename()) shown = shown.parent_path();
  run.folder = shown.string();
  std::set<std::string> drawn_sources;
  for (const auto& [name, size] : sizes) {
    const std::string ext = extension_of(name), stem = stem_of(name);
    bool transcript = false;
    // An SVG and a PNG of one stem make one picture, with the PNG attached to the SVG. The PNG
    // alone still appears in the file list.
    if (ext == ".svg" || (ext == ".png" && !has(stem + ".svg"))) {
      Picture p{name, "", "", PictureKind::other};
      if (ext == ".svg" && has(stem + ".png")) p.png = stem + ".png";
      // The first source found wins: with both a .plt and a .pat of the stem the picture is a
      // plot, and the .pat remains in not_drawn.
      if (has(stem + ".plt")) p.source = stem + ".plt", p.kind = PictureKind::plot;
      else if (has(stem + ".pat")) p.source = stem + ".pat", p.kind = PictureKind::survey_map;
      else if (has(stem + ".out")) p.source = stem + ".out", p.kind = PictureKind::report_cuts;
      if (!p.source.empty()) drawn_sources.insert(p.source);
      run.pictures.push_back(p);
    } else if (is_report(name)) {
      run.reports.push_back(read_shown(fs::path(folder) / name, name, size, shown_name(name)));
    } else if (ext == ".txt" &&
               read_start(fs::path(folder) / name, kFirstPrompt.size(), shown_name(name)) == kFirstPrompt) {
      transcript = true;
      run.transcripts.push_back(read_shown(fs::path(folder) / name, name, size, shown_name(name)));
    }
    std::vector<std::string> opening;
    if (ext == ".csv") opening = table_opening(fs::path(folder) / name, shown_name(name));
    // The element normalisation the study's tables name on their second line.
    for (const std::string& line : opening)
      if (run.element_note.empty() && line.find("self_conductance = ") != std::string::npos)
        run.element_note = line.substr(line.find("self_conductance = "));
    if (name == "warnings.txt") {
      std::string text = read_start(fs::path(folder) / name, kMaxShownBytes, shown_name(name));
      // The last line may lack a line end: find then gives npos, and min turns it into the text's
      // size. For "a", an empty line and "b", the pairs of at and end are 0 and 1, 2 and 2, 3 and
      // 4, which yields "a" and "b".
      for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        if (end > at && text[at] != '#') run.warnings.push_back(text.substr(at, end - at));
        at = end + 1;
      }
    }
    run.files.push_back({name, size, describe(name, transcript, opening, sizes)});
  }
  // Needs its own pass: "x.plt" comes before "x.svg" by name, so drawn_sources is complete only
  // after the loop above.
  for (const auto& [name, size] : sizes) {
    const std::string ext = extension_of(name);
    if ((ext == ".plt" || ext == ".pat") && !drawn_sources.count(name)) run.not_drawn.push_back(name);
  }
  // Stable, so pictures of one kind stay in name order.
  std::stable_sort(run.pictures.begin(), run.pictures.end(),
                   [](const Picture& a, const Picture& b) { return kind_order(a.kind) < kind_order(b.kind); });

  // A study over a band is a run by its band table alone: runreport draws its pictures.
  if (run.pictures.empty() && run.reports.empty() && run.transcripts.empty() && run.not_drawn.empty() &&
      !has("band_reflection.csv")) {
    throw InputError("the folder '" + folder +
                     "' holds no report, console transcript, picture, plot or pattern file of a run");
  }
  return run;
}

}  // namespace tools::report
