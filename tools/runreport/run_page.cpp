#include "run_page.hpp"

#include "html_text.hpp"

namespace tools::report {
namespace {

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
td.size { text-align: right; font-variant-numeric: tabular-nums; }
.note { color: #555; font-size: 0.9em; }
)";

std::string link(const std::string& name) {
  return "<a href=\"" + link_to(name) + "\">" + escape_html(name) + "</a>";
}

const char* section_id(PictureKind k) {
  switch (k) {
    case PictureKind::plot: return "plots";
    case PictureKind::survey_map: return "surveys";
    case PictureKind::report_cuts: return "cuts";
    case PictureKind::other: return "pictures";
  }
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

void add_figure(std::string& page, const Picture& p) {
  std::string caption = link(p.name);
  if (!p.png.empty()) caption += " (also as " + link(p.png) + ")";
  if (!p.source.empty()) caption += ", drawn from " + link(p.source);
  page += "<figure>\n<a href=\"" + link_to(p.name) + "\"><img src=\"" + link_to(p.name) + "\" alt=\"" +
          escape_html(p.name) + "\"></a>\n<figcaption>" + caption + "</figcaption>\n</figure>\n";
}

void add_text(std::string& page, const ShownText& t) {
  page += "<h3>" + link(t.name) + " <span class=\"note\">(" + std::to_string(t.size) + " bytes)</span></h3>\n";
  // The parser drops one line end right after <pre>; the text's own first line end must stay.
  page += "<pre>\n" + escape_html(t.text) + "</pre>\n";
  if (t.cut_short) page += "<p class=\"note\">Shown up to here; the whole file is " + link(t.name) + ".</p>\n";
}

}  // namespace

std::string run_page(const RunFolder& run, const std::string& title) {
  // The sections present, in page order.
  std::vector<std::pair<std::string, std::string>> sections;
  PictureKind last = PictureKind::other;
  for (std::size_t i = 0; i < run.pictures.size(); ++i) {
    if (i == 0 || run.pictures[i].kind != last) {
      last = run.pictures[i].kind;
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
  page += "<p class=\"note\">Folder " + escape_html(run.folder) + ": " + std::to_string(run.pictures.size()) +
          " picture(s), " + std::to_string(run.files.size()) + " file(s). Click a picture to open it alone.</p>\n";
  page += "<nav>";
  for (const auto& [id, heading] : sections) page += "<a href=\"#" + id + "\">" + heading + "</a>";
  page += "</nav>\n";

  for (std::size_t i = 0; i < run.pictures.size(); ++i) {
    const PictureKind k = run.pictures[i].kind;
    if (i == 0 || run.pictures[i - 1].kind != k) {
      if (i != 0) page += "</section>\n";
      page += std::string("<section id=\"") + section_id(k) + "\">\n<h2>" + section_title(k) + "</h2>\n";
    }
    add_figure(page, run.pictures[i]);
  }
  if (!run.pictures.empty()) page += "</section>\n";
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
    page += "<p class=\"note\">Links that lead out of the folder, not shown:";
    for (const std::string& n : run.outside_links) page += " " + escape_html(n);
    page += ".</p>\n";
  }
  page += "</section>\n</body>\n</html>\n";
  return page;
}

}  // namespace tools::report
