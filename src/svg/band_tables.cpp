/*
 * Turns the text of the two CSV tables into typed rows, and reduces those rows to the traces, scan
 * directions and passbands that charts are drawn from. Both readers take one path: parse maps the
 * header's column names to positions and keeps numbered rows, then a RowReader converts each row
 * by column name. Bad input ends in files::DataError with the source named. The later functions
 * keep no state between calls; the two trace builders return rising frequencies, which passbands
 * relies on when it interpolates between neighbours.
 */
#include "band_tables.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "files/text_input.hpp"
#include "svg.hpp"

namespace svg::band {
namespace {

// The fields of one CSV line; a field in double quotes may hold commas and doubled quotes.
std::vector<std::string> fields_of(std::string_view line) {
  // Starts with one empty field so that out.back() is valid from the first character; "a,,b,"
  // gives four fields, the second and last empty.
  std::vector<std::string> out(1);
  bool quoted = false;
  for (std::size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (quoted) {
      if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') out.back() += '"', ++i;
      else if (c == '"') quoted = false;
      else out.back() += c;
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

// The data lines of a table: the header's fields, then each row's, with their line numbers.
struct CsvText {
  std::map<std::string, std::size_t> column;
  std::vector<std::pair<std::size_t, std::vector<std::string>>> rows;
};

CsvText parse(std::string_view text, const std::string& source, const char* const* needed, std::size_t count) {
  CsvText t;
  bool header = false;
  std::size_t line_number = 0;
  for (std::size_t at = 0; at < text.size();) {
    // Without a final newline find gives npos, so min makes the last line end at the text's end;
    // at then passes the size and the loop stops.
    const std::size_t end = std::min(text.find('\n', at), text.size());
    std::string_view line = text.substr(at, end - at);
    at = end + 1;
    ++line_number;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    // Skipped lines have already been counted, so error messages give the line's position in the
    // whole text.
    if (line.empty() || line.front() == '#') continue;
    std::vector<std::string> f = fields_of(line);
    if (!header) {
      // Columns may come in any order and extra ones are kept; emplace leaves the first position
      // when a name occurs twice.
      for (std::size_t i = 0; i < f.size(); ++i) t.column.emplace(f[i], i);
      // Checked once here, so that column.at(name) in RowReader finds each needed name.
      for (std::size_t i = 0; i < count; ++i)
        if (!t.column.count(needed[i]))
          throw files::DataError(source + ": the header line has no column '" + needed[i] + "'");
      header = true;
      continue;
    }
    t.rows.emplace_back(line_number, std::move(f));
  }
  if (!header) throw files::DataError(source + ": no header line (a table opens with '#' lines, then its column names)");
  return t;
}

// Reads the fields of one row by column name, naming the file, line and column of a bad one.
struct RowReader {
  // References only: a reader must not outlive the CsvText and row it was built on.
  const CsvText& t;
  const std::string& source;
  std::size_t line;
  const std::vector<std::string>& f;

  const std::string& text(const char* name) const {
    const std::size_t i = t.column.at(name);
    // A row may be shorter than the header; this fails only when a column that is asked for is
    // missing.
    if (i >= f.size())
      throw files::DataError(source + " line " + std::to_string(line) + ": no field for column '" + name + "'");
    return f[i];
  }
  double number(const char* name) const {
    const std::string& s = text(name);
    // An empty field is a missing value, not an error: it becomes NaN, which later shows as a gap
    // or breaks a passband.
    if (s.empty() || s == "NaN") return NAN;
    if (s == "Infinity") return INFINITY;
    if (s == "-Infinity") return -INFINITY;
    double v = 0;
    if (!files::read_real(s, v))
      throw files::DataError(source + " line " + std::to_string(line) + ": column '" + name + "' = '" + s +
                             "' is not a number");
    return v;
  }
  int whole(const char* name) const {
    const std::string& s = text(name);
    long v = 0;
    if (!files::read_integer(s, v))
      throw files::DataError(source + " line " + std::to_string(line) + ": column '" + name + "' = '" + s +
                             "' is not a whole number");
    return static_cast<int>(v);
  }
};

std::string mhz_text(double ghz) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.0f MHz", ghz * 1000.0);
  return buf;
}

// Exact comparison works because the directions asked for come from scan_directions over the same
// parsed numbers; an angle computed another way could miss by a rounding.
bool same_direction(const ReflectionRow& r, const std::pair<double, double>& d) {
  return r.theta_deg == d.first && r.phi_deg == d.second;
}

}  // namespace

std::vector<ReflectionRow> read_reflection_csv(std::string_view text, const std::string& source) {
  const CsvText t = parse(text, source, kReflectionColumns, std::size(kReflectionColumns));
  std::vector<ReflectionRow> rows;
  for (const auto& [line, f] : t.rows) {
    const RowReader r{t, source, line, f};
    // The values fill the row by position, so their order must follow the members of
    // ReflectionRow; with several bad fields the first in this order is reported.
    rows.push_back({r.number("frequency_ghz"), r.text("element"), r.whole("element_index"), r.number("theta_deg"),
                    r.number("phi_deg"), r.number("gamma_abs"), r.number("vswr"), r.number("return_loss_db")});
  }
  return rows;
}

std::vector<GainRow> read_gain_csv(std::string_view text, const std::string& source) {
  const CsvText t = parse(text, source, kGainColumns, std::size(kGainColumns));
  std::vector<GainRow> rows;
  for (const auto& [line, f] : t.rows) {
    const RowReader r{t, source, line, f};
    rows.push_back({r.number("frequency_ghz"), r.number("theta_deg"), r.number("phi_deg"), r.number("directivity_dbi"),
                    r.number("realized_gain_dbi"), r.number("beam_theta_deg"), r.number("beam_phi_deg")});
  }
  return rows;
}

// Looks only at the unbroken run of '#' lines at the top, and the first match wins: "# steering:
// fixed phase. (note)" gives "fixed phase".
std::string steering_of(std::string_view text) {
  for (std::size_t at = 0; at < text.size() && text[at] == '#';) {
    const std::size_t end = std::min(text.find('\n', at), text.size());
    const std::string_view line = text.substr(at, end - at);
    const std::size_t key = line.find("steering: ");
    if (key != std::string_view::npos) {
      std::string_view said = line.substr(key + 10);
      // Up to the end of the sentence or a remark in parentheses.
      said = said.substr(0, std::min({said.find(';'), said.find(" ("), said.find('\r')}));
      while (!said.empty() && (said.back() == '.' || said.back() == ' ')) said.remove_suffix(1);
      return std::string(said);
    }
    at = end + 1;
  }
  return {};
}

// Each run of samples within the limit becomes one band, its ends interpolated. For 10.0, 10.1,
// 10.2 GHz with VSWR 3, 1.5, 2.5 and limit 2, the band runs from 10.067 to 10.15 GHz, 83 MHz wide.
std::vector<Passband> passbands(const std::vector<double>& f, const std::vector<double>& vswr, double limit) {
  std::vector<Passband> out;
  const std::size_t n = std::min(f.size(), vswr.size());
  const auto within = [&](std::size_t i) { return std::isfinite(vswr[i]) && vswr[i] <= limit; };
  // Where the straight line from sample i to i + 1 crosses the limit.
  const auto crossing = [&](std::size_t i) {
    // Called only between a sample within the limit and a finite one above it, so the divisor is
    // never zero.
    return f[i] + (limit - vswr[i]) / (vswr[i + 1] - vswr[i]) * (f[i + 1] - f[i]);
  };
  for (std::size_t i = 0; i < n; ++i) {
    if (!within(i)) continue;
    Passband b;
    // A band touching the first sample is marked open, since its real edge may lie outside the
    // sweep. Beside a NaN or infinite sample there is no line to interpolate, so the band stops at
    // its own last good sample.
    if (i == 0) b.low_ghz = f[0], b.low_open = true;
    else if (std::isfinite(vswr[i - 1])) b.low_ghz = crossing(i - 1);
    else b.low_ghz = f[i];
    std::size_t j = i;
    while (j + 1 < n && within(j + 1)) ++j;
    if (j + 1 == n) b.high_ghz = f[j], b.high_open = true;
    else if (std::isfinite(vswr[j + 1])) b.high_ghz = crossing(j);
    else b.high_ghz = f[j];
    out.push_back(b);
    i = j;
  }
  return out;
}

std::string passband_text(const std::vector<Passband>& bands) {
  if (bands.empty()) return "none in the sweep";
  std::string out;
  for (const Passband& b : bands) {
    if (!out.empty()) out += " and ";
    const std::string low = num(b.low_ghz, 3), high = num(b.high_ghz, 3);
    if (b.low_open && b.high_open) out += "the whole sweep, " + low + " to " + high + " GHz";
    else if (b.low_open) out += "below " + high + " GHz (the sweep starts at " + low + ")";
    else if (b.high_open) out += "above " + low + " GHz (the sweep ends at " + high + ")";
    else out += low + " to " + high + " GHz (" + mhz_text(b.high_ghz - b.low_ghz) + ")";
  }
  return out;
}

// With no direction given, rows of every direction qualify and the first in table order stands for
// each frequency. No matching row gives an empty trace, which callers test for.
VswrTrace vswr_trace(const std::vector<ReflectionRow>& rows, const std::string& element,
                     std::optional<std::pair<double, double>> direction) {
  std::vector<const ReflectionRow*> picked;
  for (const ReflectionRow& r : rows) {
    if (r.element != element) continue;
    if (element != "isolated" && direction && !same_direction(r, *direction)) continue;
    picked.push_back(&r);
  }
  // Stable, so that among rows of equal frequency the table's first is the one kept below.
  std::stable_sort(picked.begin(), picked.end(),
                   [](const ReflectionRow* a, const ReflectionRow* b) { return a->frequency_ghz < b->frequency_ghz; });
  VswrTrace t;
  for (const ReflectionRow* r : picked) {
    // The isolated patch is the same at every scan direction: one value per frequency.
    if (!t.frequency_ghz.empty() && t.frequency_ghz.back() == r->frequency_ghz) continue;
    // A trace holds a single index, that of its lowest frequency.
    if (t.frequency_ghz.empty()) t.element_index = r->element_index;
    t.frequency_ghz.push_back(r->frequency_ghz);
    t.vswr.push_back(r->vswr);
    t.return_loss_db.push_back(r->return_loss_db);
  }
  return t;
}

std::vector<std::pair<double, double>> scan_directions(const std::vector<ReflectionRow>& rows) {
  std::vector<std::pair<double, double>> out;
  for (const ReflectionRow& r : rows) {
    // The angles on isolated rows are not counted as scan directions.
    if (r.element == "isolated") continue;
    const std::pair<double, double> d{r.theta_deg, r.phi_deg};
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  }
  return out;
}

std::vector<std::pair<double, double>> scan_directions(const std::vector<GainRow>& rows) {
  std::vector<std::pair<double, double>> out;
  for (const GainRow& r : rows) {
    const std::pair<double, double> d{r.theta_deg, r.phi_deg};
    if (std::find(out.begin(), out.end(), d) == out.end()) out.push_back(d);
  }
  return out;
}

VswrTrace worst_over_cone(const std::vector<ReflectionRow>& rows, std::optional<double> cone_deg) {
  // The map's key order gives the trace rising frequencies; the pointers refer into rows.
  std::map<double, const ReflectionRow*> worst;
  for (const ReflectionRow& r : rows) {
    if (r.element != "worst" || !within_cone(r.theta_deg, cone_deg)) continue;
    const ReflectionRow*& w = worst[r.frequency_ghz];
    // Ranks by |Gamma|, not VSWR, because at |Gamma| >= 1 there is no VSWR to compare: of 0.5
    // (VSWR 3) and 1.1, the second wins and leaves a gap in the curve. A NaN never displaces a
    // number but is itself replaced by the next row; ties keep the earlier row.
    if (!w || r.gamma_abs > w->gamma_abs || std::isnan(w->gamma_abs)) w = &r;
  }
  VswrTrace t;
  for (const auto& [f, r] : worst) {
    if (t.frequency_ghz.empty()) t.element_index = r->element_index;
    t.frequency_ghz.push_back(f);
    t.vswr.push_back(r->vswr);
    t.return_loss_db.push_back(r->return_loss_db);
  }
  return t;
}

}  // namespace svg::band
