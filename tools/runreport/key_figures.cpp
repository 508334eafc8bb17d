#include "key_figures.hpp"

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace tools::report {
namespace {

constexpr std::uintmax_t kMaxTableBytes = kMostTableBytes;

// A trailing empty field is lost: "a,b," gives two fields, and an empty line gives none. Callers
// must therefore check an index against the size. Quotes have no special meaning.
std::vector<std::string> split(const std::string& line, char sep) {
  std::vector<std::string> out;
  std::stringstream in(line);
  std::string field;
  while (std::getline(in, field, sep)) out.push_back(field);
  return out;
}

// A number as the tables write it: decimal, NaN, Infinity, -Infinity; nullopt otherwise.
std::optional<double> number(const std::string& text) {
  if (text == "NaN") return NAN;
  if (text == "Infinity") return INFINITY;
  if (text == "-Infinity") return -INFINITY;
  char* end = nullptr;
  const double v = std::strtod(text.c_str(), &end);
  // The whole text must be consumed, so "12.5dB" is refused. Empty text needs its own test,
  // because there the end pointer matches as well.
  if (text.empty() || end != text.c_str() + text.size()) return std::nullopt;
  return v;
}

// The header of a beam-figures table (the first line not starting with '#'), as column
// indexes by name; empty when the line lacks a column every source has.
std::map<std::string, std::size_t> figure_columns(const std::string& header) {
  std::map<std::string, std::size_t> at;
  const std::vector<std::string> names = split(header, ',');
  for (std::size_t i = 0; i < names.size(); ++i) at[names[i]] = i;
  for (const char* needed : {"scan_theta_deg", "scan_phi_deg", "directivity_dbi", "coupled_efficiency",
                             "realized_gain_dbi", "beamwidth_scan_plane_deg", "beamwidth_cross_plane_deg",
                             "peak_sidelobe_db"})
    if (!at.count(needed)) return {};
  return at;
}

std::vector<BeamRow> table_rows(const std::string& table) {
  std::istringstream in(table);
  std::string line;
  std::map<std::string, std::size_t> at;
  std::vector<BeamRow> rows;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    if (at.empty()) {
      at = figure_columns(line);
      if (at.empty()) return {};
      continue;
    }
    const std::vector<std::string> f = split(line, ',');
    const auto get = [&](const char* name) -> std::optional<double> {
      const auto it = at.find(name);
      if (it == at.end() || it->second >= f.size()) return std::nullopt;
      // An empty field is a figure without a value (no half-power point, no grating lobe).
      if (f[it->second].empty()) return NAN;
      return number(f[it->second]);
    };
    BeamRow r;
    r.theta_deg = get("scan_theta_deg").value_or(NAN);
    r.phi_deg = get("scan_phi_deg").value_or(NAN);
    r.directivity_dbi = get("directivity_dbi");
    r.realized_gain_dbi = get("realized_gain_dbi");
    // The coupled efficiency is a power ratio in the table, in dB on the page.
    if (const auto ratio = get("coupled_efficiency")) r.efficiency_db = 10.0 * std::log10(*ratio);
    r.beamwidth_scan_deg = get("beamwidth_scan_plane_deg");
    r.beamwidth_cross_deg = get("beamwidth_cross_plane_deg");
    r.sidelobe_db = get("peak_sidelobe_db");
    rows.push_back(r);
  }
  return rows;
}

// The text after `label` on a line of the report, read as numbers.
std::vector<double> numbers_after(const std::string& line, const std::string& label) {
  std::vector<double> out;
  const std::size_t at = line.find(label);
  if (at == std::string::npos) return out;
  std::istringstream in(line.substr(at + label.size()));
  std::string word;
  // Stops at the first word that is not a number: "30 45 deg" gives 30 and 45.
  while (in >> word) {
    if (const auto v = number(word)) out.push_back(*v);
    else break;
  }
  return out;
}

// Scan directions and coupled efficiencies of a report, in its order: each " Scan (Theta,
// Phi):" line opens a row, the next " Coupled Elements Efficiency dB:" line fills it.
std::vector<BeamRow> report_rows(const std::string& report, std::optional<double>& operating_ghz) {
  std::istringstream in(report);
  std::string line;
  std::vector<BeamRow> rows;
  std::optional<double> file_ghz, fnorm;
  while (std::getline(in, line)) {
    if (const auto v = numbers_after(line, "File Frequency (GHz):"); !v.empty()) file_ghz = v[0];
    if (const auto v = numbers_after(line, "Normalized Frequency:"); !v.empty()) fnorm = v[0];
    if (const auto v = numbers_after(line, "Scan (Theta, Phi):"); v.size() >= 2) {
      BeamRow r;
      r.theta_deg = v[0];
      r.phi_deg = v[1];
      rows.push_back(r);
    }
    // An efficiency that comes before the first scan direction has no row to go to and is ignored.
    if (const auto v = numbers_after(line, "Coupled Elements Efficiency dB:"); !v.empty() && !rows.empty())
      rows.back().efficiency_db = v[0];
  }
  // Needs both values; a file frequency of 10 GHz and a normalized one of 1.05 give 10.5 GHz. If a
  // report repeats either line, its last value is used.
  if (file_ghz && fnorm) operating_ghz = *file_ghz * *fnorm;
  return rows;
}

std::string read_bounded(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::string text(kMaxTableBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  // Trims the buffer to the bytes read. A file that cannot be opened ends up as empty text, which
  // key_figures_from treats as no table.
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

}  // namespace

KeyFigures key_figures_from(const std::string& table_name, const std::string& table, const std::string& report) {
  KeyFigures k;
  std::vector<BeamRow> from_report = report_rows(report, k.operating_ghz);
  if (!table.empty()) k.rows = table_rows(table);
  // The source is set only when the table gave rows; key_figures relies on that to decide whether
  // to try the next file.
  if (!k.rows.empty()) k.source = table_name;
  else k.rows = std::move(from_report);
  return k;
}

KeyFigures key_figures(const RunFolder& run) {
  const std::string report = run.reports.empty() ? std::string() : run.reports.front().text;
  std::vector<std::string> too_large;
  for (const ListedFile& f : run.files) {
    const std::string& n = f.name;
    if (n.size() < 4 || n.compare(n.size() - 4, 4, ".csv") != 0) continue;
    if (f.size > kMaxTableBytes) {
      too_large.push_back(n);
      continue;
    }
    const std::string table = read_bounded(std::filesystem::path(run.folder) / n);
    KeyFigures k = key_figures_from(n, table, report);
    if (!k.source.empty()) return k;
  }
  KeyFigures k = key_figures_from("", "", report);
  k.too_large = std::move(too_large);
  return k;
}

}  // namespace tools::report
