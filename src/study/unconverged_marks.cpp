/*
 * Marks the files a run has written when some of its solves stopped short of the residual asked,
 * and keeps the run's warnings in a file beside them. One set of comment lines is made from the
 * solves and put into each table and text report, while pictures are rewritten with a banner. The
 * list unconverged.csv is written last, after the folder has been walked. With nothing to report,
 * both public writers only remove the file an earlier run left.
 */
#include "study/unconverged_marks.hpp"

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>

#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "svg/banner.hpp"

namespace study {

// The name s.what is joined outside the buffer, so its length does not matter; the fixed words and
// three numbers fit in 160 characters. 200 iterations with 3.2e-4 reached and 1e-5 asked read "200
// iterations at a relative residual of 3.20e-04, 1.0e-05 asked".
std::string unconverged_line(const UnconvergedSolve& s) {
  char text[160];
  std::snprintf(text, sizeof text, ": GMRES stopped after %d iterations at a relative residual of %.2e, "
                "%.1e asked ([solver] residual)", s.iterations, s.residual, s.asked);
  return s.what + text;
}

namespace {

// The file `p` again, written whole under a temporary name as every output, with `lines`
// after its first line (`after_first` true) or at its end; copied a piece at a time, so a
// table of any size is never held in memory.
void mark_file(const std::filesystem::path& p, const std::string& lines, bool after_first) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw files::FatalError("open", p.string(), "Cannot read the output file '" + p.string() + "' to mark it");
  files::OutputFile out(p.string());
  std::string first;
  if (after_first) {
    // getline drops the newline it read, so the write below puts it back ahead of the marks.
    std::getline(in, first);
    out.write(first + (in.eof() ? "" : "\n") + lines);
  }
  std::vector<char> piece(1 << 20);
  // The last piece is usually short, which makes read() fail though it has delivered bytes;
  // gcount() keeps the loop going for it. A file of 2.5 MiB comes as 1, 1 and 0.5 MiB, and the
  // next read gives 0 and ends the loop.
  while (in.read(piece.data(), static_cast<std::streamsize>(piece.size())) || in.gcount() > 0)
    out.write(std::string_view(piece.data(), static_cast<std::size_t>(in.gcount())));
  // The newline in front keeps the marks off a last line that has no newline of its own.
  if (!after_first) out.write("\n" + lines);
  out.commit();
}

// The comment lines of the solves, as every table carries them.
std::string comment_lines(const std::vector<UnconvergedSolve>& solves) {
  std::string comments;
  for (const UnconvergedSolve& s : solves) comments += "# NOT CONVERGED: " + unconverged_line(s) + "\n";
  return comments;
}

// Unlike mark_file, this holds the whole picture in memory, because the banner is made from the
// complete SVG text.
void mark_svg(const std::filesystem::path& p, const std::vector<UnconvergedSolve>& solves) {
  std::ifstream in(p, std::ios::binary);
  if (!in) throw files::FatalError("open", p.string(), "Cannot read the output file '" + p.string() + "' to mark it");
  std::ostringstream text;
  text << in.rdbuf();
  files::replace_file_atomically(p.string(), svg_with_unconverged_banner(text.str(), solves));
}

// The file `p` marked as its kind takes it.
void mark_by_kind(const std::filesystem::path& p, const std::vector<UnconvergedSolve>& solves,
                  const std::string& comments) {
  if (p.extension() == ".csv") mark_file(p, comments, true);
  else if (p.extension() == ".svg") mark_svg(p, solves);
  else mark_file(p, comments, false);
}

}  // namespace

std::string svg_with_unconverged_banner(const std::string& svg, const std::vector<UnconvergedSolve>& solves) {
  // Without this, a study that converged would get a banner counting 0 solves.
  if (solves.empty()) return svg;
  return svg::with_banner_below(svg, "NOT CONVERGED: " + std::to_string(solves.size()) +
                                         (solves.size() == 1 ? " solve" : " solves") +
                                         " short of the residual asked; its results are those reached "
                                         "(unconverged.csv)",
                                "NOT CONVERGED (unconverged.csv)");
}

void mark_unconverged_outputs(const Study& study, const std::vector<UnconvergedSolve>& solves,
                              std::filesystem::file_time_type run_start) {
  const std::filesystem::path folder(study.outputs.folder);
  const std::filesystem::path list = folder / "unconverged.csv";
  std::error_code ec;
  // symlink_status does not follow links, so a link of this name is left alone. Errors go to ec
  // and are ignored: a list that is not there is the usual case.
  if (solves.empty()) {
    // An earlier run's list would speak of outputs this run has replaced.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(list, ec))) std::filesystem::remove(list, ec);
    return;
  }
  const std::string comments = comment_lines(solves);
  std::string rows;
  for (const UnconvergedSolve& s : solves) {
    char row[96];
    // The longest row, an int of 11 characters and two numbers of 14 with commas and newline,
    // stays well under 96.
    std::snprintf(row, sizeof row, ",%d,%.6e,%.6e\n", s.iterations, s.residual, s.asked);
    rows += "\"" + s.what + "\"" + row;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code e;
    // is_regular_file follows links, so links are ruled out separately. If the time cannot be
    // read, last_write_time returns the earliest time there is, and the file is passed over. Files
    // older than run_start belong to other runs and keep their text, an earlier unconverged.csv
    // among them.
    if (!entry.is_regular_file(e) || entry.is_symlink(e) || entry.last_write_time(e) < run_start) continue;
    // The tables, the pictures, the report and the surveys' pattern files.
    const std::string name = entry.path().filename().string();
    // rfind with position 0 tests whether the name starts with "survey".
    const bool pattern_file = name.rfind("survey", 0) == 0 && entry.path().extension() == ".txt";
    if (entry.path().extension() == ".csv" || entry.path().extension() == ".svg" || name == "study.txt" || pattern_file)
      mark_by_kind(entry.path(), solves, comments);
  }
  // Written after the loop, so that the new list is not itself marked as a table.
  files::replace_file_atomically(list.string(),
                                 "# arraystudy " + study.file + ": the solves short of their residual; every output " +
                                     "of this folder holds their results\nsolve,iterations,relative_residual,asked\n" + rows);
}

void write_run_warnings(const Study& study, const std::vector<std::string>& warnings) {
  const std::filesystem::path file = std::filesystem::path(study.outputs.folder) / "warnings.txt";
  std::error_code ec;
  if (warnings.empty()) {
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, ec))) std::filesystem::remove(file, ec);
    return;
  }
  // The folder is not created here: without one, the warnings are not written.
  if (!std::filesystem::is_directory(study.outputs.folder, ec)) return;
  std::string text = "# arraystudy " + study.file + ": the warnings of the run\n";
  for (const std::string& w : warnings) {
    std::string line = w;
    // A warning of several lines is joined into one, since a reader takes each line of the file as
    // one warning.
    for (char& c : line)
      if (c == '\n') c = ' ';
    text += line + "\n";
  }
  files::replace_file_atomically(file.string(), text);
}

}  // namespace study
