#include "study/unconverged_marks.hpp"

#include <cstdio>
#include <string>
#include <system_error>

#include "files/binary_file.hpp"
#include "files/output_file.hpp"

namespace study {

std::string unconverged_line(const UnconvergedSolve& s) {
  char text[160];
  std::snprintf(text, sizeof text, ": GMRES stopped after %d iterations at a relative residual of %.2e, "
                "%.1e asked ([solver] residual)", s.iterations, s.residual, s.asked);
  return s.what + text;
}

namespace {

std::string read_all(const std::filesystem::path& p) {
  const std::vector<std::uint8_t> bytes = files::read_whole_file(p.string(), std::uintmax_t{1} << 36);
  return std::string(bytes.begin(), bytes.end());
}

// The CSV `p` again with `lines` after its first line.
void mark_table(const std::filesystem::path& p, const std::string& lines) {
  const std::string text = read_all(p);
  const std::size_t first = text.find('\n');
  const std::size_t at = first == std::string::npos ? text.size() : first + 1;
  files::replace_file_atomically(p.string(), text.substr(0, at) + lines + text.substr(at));
}

}  // namespace

void mark_unconverged_outputs(const Study& study, const std::vector<UnconvergedSolve>& solves,
                              std::filesystem::file_time_type run_start) {
  const std::filesystem::path folder(study.outputs.folder);
  const std::filesystem::path list = folder / "unconverged.csv";
  std::error_code ec;
  if (solves.empty()) {
    // An earlier run's list would speak of outputs this run has replaced.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(list, ec))) std::filesystem::remove(list, ec);
    return;
  }
  std::string comments, rows;
  for (const UnconvergedSolve& s : solves) {
    comments += "# NOT CONVERGED: " + unconverged_line(s) + "\n";
    char row[96];
    std::snprintf(row, sizeof row, ",%d,%.6e,%.6e\n", s.iterations, s.residual, s.asked);
    rows += "\"" + s.what + "\"" + row;
  }
  for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
    std::error_code e;
    if (!entry.is_regular_file(e) || entry.is_symlink(e) || entry.last_write_time(e) < run_start) continue;
    if (entry.path().extension() == ".csv") mark_table(entry.path(), comments);
    else if (entry.path().filename() == "study.txt")
      files::replace_file_atomically(entry.path().string(), read_all(entry.path()) + "\n" + comments);
  }
  files::replace_file_atomically(list.string(),
                                 "# arraystudy " + study.file + ": the solves short of their residual; every output " +
                                     "of this folder holds their results\nsolve,iterations,relative_residual,asked\n" + rows);
}

}  // namespace study
