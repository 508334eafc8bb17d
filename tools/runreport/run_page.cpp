/*
 * Builds the page of a run as one HTML string from data already gathered into RunFolder,
 * KeyFigures and BandFigures. run_page first sorts the pictures into coupling, band and the rest,
 * then lists the sections for the navigation bar, then writes the sections in that same order. The
 * add_ helpers append to the string they are handed, so the order of calls is the order on the
 * page. The navigation list and the body test the same conditions separately: a section added,
 * dropped or moved in one must be changed in the other, or a link leads nowhere.
 */
#include "run_page.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "html_text.hpp"

namespace tools::report {
namespace {

// Pasted unescaped between the style tags of run_page. The class names (note, warning, figures,
// num, size) are spelled out again in the markup below, so a rename has to touch both. The height
// limit on pre makes a long report scroll inside its own box rather than stretch the page.
const char* const kStyle = R"(
body { font-family: "DejaVu Sans", "Liberation Sans", sans-serif; margin: 1.5em auto; max-width: 1180px;
       padding: 0 1em; color: #222; background: #fff; }
h1 { font-size: 1.5em; margin-bottom: 0.2em; }
h2 { font-size: 1.2em; border-bottom: 1px solid #ccc; padding-bottom: 0.2em; margin-top: 2em; }
nav a { margin-right: 1em; }
figure { margin: 1em 0 2em 0; }
figure img { max-width: 100%; height: auto; border: 1px solid #ddd; }
figcaption { font-size: 0.9em; color: #555; margin-top: 0.3em; }
pre { background: #f6f6f6; border: 1px solid #ddd; padding: 0.6em; overflow: auto; max-height: 40em;
      font-size: 0.85em; line-height: 1.25; }
table { border-collapse: collapse; font-size: 0.9em; }
td, th { padding: 0.15em 0.8em 0.15em 0; text-align: left; vertical-align: top; }
td.size, td.num { text-align: right; font-variant-numeric: tabular-nums; }
table.figures th { border-bottom: 1px solid #ccc; vertical-align: bottom; text-align: right; }
.warning { color: #a00; }
.note { color: #555; font-size: 0.9em; }
)";

// The name is encoded twice in different ways: link_to for the address, escape_html for the
// visible text. The result is finished markup, so callers append it as it is; escaping it again
// would show the tags as text.
std::string link(const std::string& name) {
  return "<a href=\"" + link_to(name) + "\">" + escape_html(name) + "</a>";
}

// The id serves both as the target in the navigation bar and as the id of the section itself, so
// both must come from here. Ids have to differ from the fixed ones in run_page: figures, coupling,
// band, report, console, files.
const char* section_id(PictureKind k) {
  switch (k) {
    case PictureKind::plot: return "plots";
    case PictureKind::survey_map: return "surveys";
    case PictureKind::report_cuts: return "cuts";
    case PictureKind::other: return "pictures";
  }
  // Reached only by a value that is none of the enumerators; without it such a value would run off
  // the end of the function, which is undefined.
  return "pictures";
}

const char* section_title(PictureKind k) {
  switch (k) {
    case PictureKind::plot: return "Plots";
    case PictureKind::survey_map: return "Survey maps";
    case PictureKind::report_cuts: return "Cuts listed in the report";
    case PictureKind::other: return "Other pictures";
  }
  return "Pictures";
}

// What the numbers and axes of each kind of picture are in, said once above them.
std::string units_note(PictureKind k) {
  switch (k) {
    case PictureKind::plot:
      return "<p class=\"note\">The plot files as the program drew them: angles in degrees; pattern levels in dB of "
             "the array's field as the program scales it (20&nbsp;log<sub>10</sub>|E|, not relative to the peak); "
             "the labels give the frequency in GHz and the patch length in the run's unit.</p>\n";
    case PictureKind::survey_map:
      return "<p class=\"note\">Survey maps: angles in degrees (or direction cosines u, v); colours in dB of the "
             "array's field as the program scales it (20&nbsp;log<sub>10</sub>|E|), unless the map says "
             "&ldquo;rel. peak&rdquo;.</p>\n";
    case PictureKind::report_cuts:
      return "<p class=\"note\">The cuts listed in the report: angles in degrees, levels in dB of the array's field "
             "(20&nbsp;log<sub>10</sub>|E|) or relative to the peak where the axis says so.</p>\n";
    // Nothing is known about the units of such a picture, so no note is given; the caller appends
    // the empty string without a test.
    case PictureKind::other: return "";
  }
  return "";
}

// The picture on show is p.name; the PNG beside it is only linked in the caption. The image is
// itself wrapped in a link to its file, which is what lets a click open it alone.
void add_figure(std::string& page, const Picture& p) {
  std::string caption = link(p.name);
  if (!p.png.empty()) caption += " (also as " + link(p.png) + ")";
  if (!p.source.empty()) caption += ", drawn from " + link(p.source);
  page += "<figure>\n<a href=\"" + link_to(p.name) + "\"><img src=\"" + link_to(p.name) + "\" alt=\"" +
          escape_html(p.name) + "\"></a>\n<figcaption>" + caption + "</figcaption>\n</figure>\n";
}

// The size printed is that of the whole file, not of the text below it: a report of 3 MiB reads
// 3145728 bytes although its text was cut.
void add_text(std::string& page, const ShownText& t) {
  page += "<h3>" + link(t.name) + " <span class=\"note\">(" + std::to_string(t.size) + " bytes)</span></h3>\n";
  // The parser drops one line end right after <pre>; the text's own first line end must stay.
  page += "<pre>\n" + escape_html(t.text) + "</pre>\n";
  if (t.cut_short) page += "<p class=\"note\">Shown up to here; the whole file is " + link(t.name) + ".</p>\n";
}

// Goes by the name alone, anywhere in it and whatever the picture's kind, so a plot with this in
// its name leaves the plots section for the coupling section.
bool shows_coupling(const Picture& p) { return p.name.find("active_reflection") != std::string::npos; }

// A figure with its unit, or what its absence means: NaN is a beamwidth without a
// half-power point, -Infinity a pattern without a sidelobe.
std::string figure_cell(const std::optional<double>& v, const char* unit) {
  // Must come first, since reading an empty optional is undefined. An absent value gives a dash, a
  // NaN the word none, so the reader can tell a figure not at hand from one that does not exist. A
  // value of 12.5 with unit dBi becomes 12.50&nbsp;dBi.
  if (!v) return "<td class=\"num\">&mdash;</td>";
  if (std::isnan(*v)) return "<td class=\"num\">none</td>";
  if (std::isinf(*v)) return *v < 0 ? "<td class=\"num\">no sidelobe</td>" : "<td class=\"num\">&mdash;</td>";
  char text[64];
  std::snprintf(text, sizeof text, "%.2f&nbsp;%s", *v, unit);
  return std::string("<td class=\"num\">") + text + "</td>";
}

void add_key_figures(std::string& page, const KeyFigures& k) {
  page += "<section id=\"figures\">\n<h2>Key figures</h2>\n";
  // Tests whether a value is present, not whether it differs from zero.
  if (k.operating_ghz) {
    char text[96];
    std::snprintf(text, sizeof text, "<p>Operating frequency %.4f&nbsp;GHz.</p>\n", *k.operating_ghz);
    page += text;
  }
  page += "<table class=\"figures\">\n<tr><th>Scan &theta;</th><th>Scan &phi;</th><th>Directivity</th><th>Realized gain</th>"
          "<th>Coupled efficiency</th><th>Half-power beamwidth,<br>plane of scan</th><th>Half-power beamwidth,"
          "<br>across it</th><th>Peak sidelobe<br>(below the beam peak)</th></tr>\n";
  // Gathered over the rows so that the warning appears once below the table, however many beams
  // raise it. 0 dB is a ratio of 1; 0.2 dB would be about 1.047, more than the whole. A row
  // without an efficiency, or with NaN, does not set it.
  bool above_directivity = false;
  for (const BeamRow& r : k.rows) {
    page += "<tr>" + figure_cell(r.theta_deg, "deg") + figure_cell(r.phi_deg, "deg") +
            figure_cell(r.directivity_dbi, "dBi") + figure_cell(r.realized_gain_dbi, "dBi") + figure_cell(r.efficiency_db, "dB") +
            figure_cell(r.beamwidth_scan_deg, "deg") + figure_cell(r.beamwidth_cross_deg, "deg") +
            figure_cell(r.sidelobe_db, "dB") + "</tr>\n";
    // The programs' coupled efficiency ignores the current phases and may exceed 1: flag
    // it, never hide it.
    if (r.efficiency_db && *r.efficiency_db > 0.0) above_directivity = true;
  }
  page += "</table>\n";
  if (above_directivity)
    page += "<p class=\"warning\">A coupled efficiency above 0&nbsp;dB: the programs' figure ignores the phases of "
            "the currents, so it is no share of the power; the realized gain beside it comes from the power balance "
            "at the ports. Check the element model's parameters (points in the edge integrals).</p>\n";
  // One note at most is chosen: where the figures come from, else how to obtain the missing ones
  // when only rows are at hand, else that there is nothing to show.
  if (!k.source.empty()) {
    page += "<p class=\"note\">From " + link(k.source) +
            ". Directivity and realized gain in dB over an isotropic radiator (dBi), the directivity integrated over "
            "the upper hemisphere, the realized gain the directivity times the share of the sources' available power "
            "the array accepts; the peak sidelobe in dB "
            "relative to the beam peak over the hemisphere; angles in degrees.</p>\n";
  } else if (!k.rows.empty()) {
    page += "<p class=\"note\">Scan directions and coupled efficiencies from the report. For the directivity, realized gain, "
            "beamwidths and sidelobes run <code>arrayscan figures --array ARRAY --matrix MATRIX --currents CURRENTS "
            "--scan THETA,PHI --csv figures.csv</code> in this folder, then <code>runreport</code> again.</p>\n";
  } else if (k.too_large.empty()) {
    // Claimed only when no table was passed over for its size: such a table may hold beam figures,
    // and the lines after this one name it instead.
    page += "<p class=\"note\">The folder holds no report with a scan and no table of beam figures.</p>\n";
  }
  // A table too large to read is named, never passed over in silence.
  for (const std::string& name : k.too_large)
    page += "<p class=\"note\">" + link(name) + " is larger than the " + std::to_string(kMostTableBytes >> 20) +
            " MiB read of a table of beam figures: it was not read, and figures it may hold are not shown.</p>\n";
  page += "</section>\n";
}

void add_coupling(std::string& page, const std::vector<Picture>& pictures) {
  page += "<section id=\"coupling\">\n<h2>What the coupling does</h2>\n"
          "<p>The active reflection coefficient |&Gamma;| (a ratio from 0 to 1) of the elements against the scan angle "
          "(degrees): the share of the wave incident on each element's feed that the coupled array sends back, "
          "measured against the reference admittance the run chose (by default the isolated element's). Without "
          "mutual coupling every element would see its isolated admittance and, with that reference, every curve "
          "would lie at 0: the level, its change with scan and the difference between the centre and an edge or "
          "corner element are what the coupling does.</p>\n";
  for (const Picture& p : pictures) add_figure(page, p);
  page += "</section>\n";
}

// The band test is tried on the picture's own name, then on its PNG's name and on its own name
// with the last four characters replaced by .svg, so band_gain.png is tested as band_gain.svg too.
// The length check keeps the unsigned subtraction from wrapping on a very short name.
bool shows_band(const Picture& p) {
  return is_band_picture(p.name) || (!p.png.empty() && is_band_picture(p.png.substr(0, p.png.size() - 4) + ".svg")) ||
         (p.name.size() > 4 && is_band_picture(p.name.substr(0, p.name.size() - 4) + ".svg"));
}

void add_band(std::string& page, const BandFigures& b, const std::vector<Picture>& pictures) {
  page += "<section id=\"band\">\n<h2>Across the band</h2>\n";
  // A refused band leaves only its reason on the page. The section is closed here because the
  // return skips the closing tag at the end.
  if (!b.refused.empty()) {
    page += "<p class=\"warning\">" + escape_html(b.refused) + "</p>\n</section>\n";
    return;
  }
  char span[160];
  // %.4g keeps four significant digits, so 9.87654 prints as 9.877. The sentence stays open for
  // the steering and its full stop, added next.
  std::snprintf(span, sizeof span, "<p>The run at %zu frequencies from %.4g to %.4g&nbsp;GHz", b.frequencies, b.first_ghz,
                b.last_ghz);
  page += span;
  page += b.steering.empty() ? std::string(".") : ", steered by " + escape_html(b.steering) + ".";
  const auto has = [&](const char* name) { return std::find(b.pictures.begin(), b.pictures.end(), name) != b.pictures.end(); };
  // This sentence is left without a full stop: the clauses on gain and on the maps join it by
  // semicolon only when their pictures are listed, and the stop follows after both.
  page += " The VSWR (a ratio: 1 is a perfect match) and the return loss (dB) of the isolated patch, the centre element "
          "and the worst element at each scan direction against frequency (GHz), the VSWR&nbsp;=&nbsp;2 line marked";
  if (has("band_gain.svg")) page += "; the realized gain and directivity (dBi) and the beam's theta less the asked one (degrees)";
  if (has("band_active_vswr.svg"))
    page += "; the active VSWR of the worst element over the scan (u-v) disk at a few frequencies, on one colour scale";
  page += ".</p>\n";
  page += "<table class=\"figures\">\n<tr><th>Element</th><th>Where VSWR &le; 2</th></tr>\n";
  for (const BandRow& r : b.rows)
    page += "<tr><td>" + escape_html(r.trace) + "</td><td>" + escape_html(r.passband) + "</td></tr>\n";
  page += "</table>\n<p class=\"note\">From " + link("band_reflection.csv") +
          ". A band's edge is where the straight line between two computed frequencies crosses VSWR&nbsp;=&nbsp;2; an "
          "edge at the first or last frequency of the sweep may lie beyond it.</p>\n";
  // In the order of b.pictures: the VSWR, the gain, the maps.
  for (const std::string& name : b.pictures)
    for (const Picture& p : pictures)
      if (p.name == name || p.png == name) add_figure(page, p);
  if (!b.drawn.empty())
    page += "<p class=\"note\">Drawn by runreport from the band tables, the folder having no band pictures.</p>\n";
  page += "</section>\n";
}

}  // namespace

std::string run_page(const RunFolder& run, const KeyFigures& figures, const std::string& title, const BandFigures& band) {
  std::vector<Picture> coupling, band_pictures, pictures;
  // Coupling is tested first, so a picture that passes both tests goes there. Band pictures are
  // set apart only when the band section will be written; otherwise they stay among the ordinary
  // ones instead of vanishing. Appending keeps the folder's order, on which the grouping by kind
  // below relies.
  for (const Picture& p : run.pictures)
    (shows_coupling(p) ? coupling : band.present && shows_band(p) ? band_pictures : pictures).push_back(p);
  // The sections present, in page order.
  std::vector<std::pair<std::string, std::string>> sections;
  sections.emplace_back("figures", "Key figures");
  if (!coupling.empty()) sections.emplace_back("coupling", "What the coupling does");
  if (band.present) sections.emplace_back("band", "Across the band");
  PictureKind last = PictureKind::other;
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    // The test for the first picture is needed because last starts as other: a folder with only
    // other pictures would get no entry without it. Pictures must come grouped by kind, or a
    // section and its id would appear twice.
    if (i == 0 || pictures[i].kind != last) {
      last = pictures[i].kind;
      sections.emplace_back(section_id(last), section_title(last));
    }
  }
  if (!run.reports.empty()) sections.emplace_back("report", run.reports.size() > 1 ? "Reports" : "Report");
  if (!run.transcripts.empty()) sections.emplace_back("console", "Console");
  sections.emplace_back("files", "Files");

  std::string page;
  page += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  page += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  page += "<title>" + escape_html(title) + "</title>\n<style>" + kStyle + "</style>\n</head>\n<body>\n";
  page += "<h1>" + escape_html(title) + "</h1>\n";
  // A study whose solves stopped short of their residual says so before anything else.
  for (const ListedFile& f : run.files)
    if (f.name == "unconverged.csv")
      page += "<p class=\"warning\">Not converged: solves of this run stopped short of their residual (" + link(f.name) +
              " names them); every table of the folder holds their results.</p>\n";
  // The run's warnings (a network that is not passive, with the key that fixes it), then
  // the element normalisation the figures were computed with.
  for (const std::string& w : run.warnings) page += "<p class=\"warning\">" + escape_html(w) + "</p>\n";
  if (!run.element_note.empty())
    page += "<p class=\"note\">Element normalisation: " + escape_html(run.element_note) + ".</p>\n";
  // Counts the folder's whole list of pictures, those moved to the coupling and band sections
  // included.
  page += "<p class=\"note\">Folder " + escape_html(run.folder) + ": " + std::to_string(run.pictures.size()) +
          " picture(s), " + std::to_string(run.files.size()) + " file(s). Click a picture to open it alone.</p>\n";
  page += "<nav>";
  // Ids and headings go in unescaped, which holds as long as they are literals of this code and
  // never text from the folder.
  for (const auto& [id, heading] : sections) page += "<a href=\"#" + id + "\">" + heading + "</a>";
  page += "</nav>\n";

  add_key_figures(page, figures);
  if (!coupling.empty()) add_coupling(page, coupling);
  if (band.present) add_band(page, band, band_pictures);
  for (std::size_t i = 0; i < pictures.size(); ++i) {
    const PictureKind k = pictures[i].kind;
    // A change of kind closes the open section and starts the next. With kinds plot, plot,
    // survey_map, the first picture opens plots, and the third closes it and opens surveys. The
    // test for zero also guards the look at i - 1.
    if (i == 0 || pictures[i - 1].kind != k) {
      if (i != 0) page += "</section>\n";
      page += std::string("<section id=\"") + section_id(k) + "\">\n<h2>" + section_title(k) + "</h2>\n" +
              units_note(k);
    }
    add_figure(page, pictures[i]);
  }
  // The loop closes a section only when another follows, so the last one is closed here; with no
  // pictures none was opened.
  if (!pictures.empty()) page += "</section>\n";
  // Stands outside the picture sections and has no entry in the navigation bar, so it also appears
  // when the folder holds no picture at all.
  if (!run.not_drawn.empty()) {
    page += "<p class=\"note\">Not drawn yet:";
    for (const std::string& n : run.not_drawn) {
      page += ' ';
      page += link(n);
    }
    page += ". <code>hpgl2svg FILE.plt</code> draws a plot file, <code>pattern2svg FILE.pat</code> a survey; "
            "run <code>runreport</code> again to show them here.</p>\n";
  }

  if (!run.reports.empty()) {
    page += std::string("<section id=\"report\">\n<h2>") + (run.reports.size() > 1 ? "Reports" : "Report") + "</h2>\n";
    for (const ShownText& t : run.reports) add_text(page, t);
    page += "</section>\n";
  }
  if (!run.transcripts.empty()) {
    page += "<section id=\"console\">\n<h2>Console</h2>\n"
            "<p class=\"note\">What the program wrote on the console: each prompt with the answer read from an "
            "answer file echoed behind it.</p>\n";
    for (const ShownText& t : run.transcripts) add_text(page, t);
    page += "</section>\n";
  }

  page += "<section id=\"files\">\n<h2>Files</h2>\n<table>\n<tr><th>File</th><th>Bytes</th><th>What it is</th></tr>\n";
  for (const ListedFile& f : run.files) {
    page += "<tr><td>" + link(f.name) + "</td><td class=\"size\">" + std::to_string(f.size) + "</td><td>" +
            escape_html(f.what) + "</td></tr>\n";
  }
  page += "</table>\n";
  if (!run.outside_links.empty()) {
    // These names are escaped but not passed to link, so they stay plain text that cannot be
    // followed out of the folder.
    page += "<p class=\"note\">Links that lead out of the folder, not shown:";
    for (const std::string& n : run.outside_links) page += " " + escape_html(n);
    page += ".</p>\n";
  }
  page += "</section>\n</body>\n</html>\n";
  return page;
}

}  // namespace tools::report
