/*
 * Recognises and parses survey and cut listings, line by line. Lines are split first, then tested
 * as headings, and otherwise read as numbers by fixed column widths or by words. guess_kind tells
 * which of the two readers suits a text, and both readers report an overflowed value as a warning
 * and leave its point out. A line that is no data is an error in a survey or a cut listing without
 * headings, but in a text with cut headings it merely ends the current block.
 */
#include "pattern_text.hpp"

#include <cctype>

#include "files/text_input.hpp"

namespace svg::pattern {
namespace {

// Empty lines are kept, so index + 1 is the line number used in messages. A final newline adds no
// extra line.
std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> out;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    // A carriage return left on the line would make it one character too long for the exact length
    // test in numbers_of.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    out.push_back(line);
    start = end + 1;
  }
  return out;
}

// Runs of white space count as one separator and no word is ever empty, which lets blank() read
// the first character of a word unchecked. The cast is needed because std::isspace is undefined
// for negative char values.
std::vector<std::string> words_of(std::string_view line) {
  std::vector<std::string> out;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    const std::size_t start = i;
    while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i]))) ++i;
    if (i > start) out.emplace_back(line.substr(start, i - start));
  }
  return out;
}

// A line of no words, or a note: a line whose first word begins with '#' (arraystudy marks
// a pattern file of an unconverged solve so; the programs never write one).
bool blank(std::string_view line) {
  const std::vector<std::string> words = words_of(line);
  return words.empty() || words.front().front() == '#';
}

// Spaces around the asterisks are allowed, but a field that is empty or all spaces is not an
// overflow.
bool all_stars(std::string_view field) {
  bool any = false;
  for (char c : field) {
    if (c == '*') any = true;
    else if (c != ' ') return false;
  }
  return any;
}

// `overflow` means the line has the right shape but some value is lost; `bad` means it is no data
// line at all.
enum class Fields { ok, overflow, bad };

// The numbers of a line written with fixed widths `widths` (exact length), or else
// separated by blanks. A field of asterisks (a value too wide for its field) is an overflow.
Fields numbers_of(const std::string& line, std::initializer_list<std::size_t> widths, std::vector<double>& out) {
  out.clear();
  std::size_t total = 0;
  for (std::size_t w : widths) total += w;
  std::vector<std::string> fields;
  // Columns are cut by position because full fields can touch: two overflowed fields of width 9
  // form one run of 18 asterisks, which splitting at blanks would take for a single word.
  if (line.size() == total) {
    std::size_t at = 0;
    for (std::size_t w : widths) {
      fields.push_back(line.substr(at, w));
      at += w;
    }
  } else {
    fields = words_of(line);
  }
  if (fields.size() != widths.size()) return Fields::bad;
  bool overflow = false;
  for (const std::string& f : fields) {
    double v = 0;
    if (all_stars(f)) {
      overflow = true;
      // The 0 holds the place of the lost value so that later numbers keep their index; callers
      // drop the point on overflow.
      v = 0;
    } else if (!files::read_real(f, v)) {
      return Fields::bad;
    }
    out.push_back(v);
  }
  return overflow ? Fields::overflow : Fields::ok;
}

// " Theta =    30.00" or " Phi =     0.00": the heading of a cut listing.
bool cut_heading(const std::string& line, std::string& name, double& value) {
  const std::vector<std::string> w = words_of(line);
  // The "=" must stand as a word of its own, and `name` is set only on a match, so a caller's
  // earlier name survives other lines.
  if (w.size() == 3 && (w[0] == "Theta" || w[0] == "Phi") && w[1] == "=" && files::read_real(w[2], value)) {
    name = w[0];
    return true;
  }
  return false;
}

// "   Phi   Amplitude  Phase": the column heading under it.
bool column_heading(const std::string& line, std::string& stepped) {
  const std::vector<std::string> w = words_of(line);
  if (w.size() == 3 && (w[0] == "Theta" || w[0] == "Phi") && w[1] == "Amplitude" && w[2] == "Phase") {
    stepped = w[0];
    return true;
  }
  return false;
}

}  // namespace

std::optional<Coordinates> parse_coordinates(std::string_view t) {
  if (t == "phi-theta") return Coordinates::phi_theta;
  if (t == "theta-phi") return Coordinates::theta_phi;
  if (t == "az-el") return Coordinates::az_el;
  if (t == "el-az") return Coordinates::el_az;
  if (t == "u-v") return Coordinates::u_v;
  return std::nullopt;
}

std::optional<Coordinates> coordinates_of_header(std::string_view line) {
  const std::vector<std::string> w = words_of(line);
  // Exactly four words are required, so a header with an added or missing column is not
  // recognised.
  if (w.size() != 4 || w[2] != "Amplitude" || w[3] != "Phase") return std::nullopt;
  if (w[0] == "Phi" && w[1] == "Theta") return Coordinates::phi_theta;
  if (w[0] == "Theta" && w[1] == "Phi") return Coordinates::theta_phi;
  if (w[0] == "Azimuth" && w[1] == "Elevat.") return Coordinates::az_el;
  if (w[0] == "Elevat." && w[1] == "Azimuth") return Coordinates::el_az;
  if (w[0] == "U-space" && w[1] == "V-space") return Coordinates::u_v;
  return std::nullopt;
}

std::optional<TextKind> guess_kind(std::string_view text) {
  std::string name, stepped;
  double v = 0;
  const std::vector<std::string> lines = lines_of(text);
  // Headings decide first: a survey header on the first line, a cut heading anywhere
  // (a report or console transcript holds other lines before its cut listings).
  for (const std::string& line : lines) {
    if (blank(line)) continue;
    if (coordinates_of_header(line)) return TextKind::survey;
    // Only the first line that is neither blank nor a note may be a survey header; the loop stops
    // there whatever it holds.
    break;
  }
  for (const std::string& line : lines)
    if (cut_heading(line, name, v) || column_heading(line, stepped)) return TextKind::cut;
  for (const std::string& line : lines) {
    if (blank(line)) continue;
    std::vector<double> numbers;
    // An overflowed line still shows its number of columns, so only `bad` rules a kind out. The
    // first data line alone decides; if it fits neither shape the kind stays unknown.
    if (numbers_of(line, {8, 8, 9, 9}, numbers) != Fields::bad) return TextKind::survey;
    if (numbers_of(line, {7, 9, 9}, numbers) != Fields::bad) return TextKind::cut;
    break;
  }
  return std::nullopt;
}

Survey read_survey(std::string_view text, const std::string& source) {
  Survey s;
  const std::vector<std::string> lines = lines_of(text);
  std::vector<double> v;
  bool first = true;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = source + ", line " + std::to_string(i + 1);
    if (blank(line)) continue;
    // A header is accepted only before any data. One that comes later goes on to numbers_of and
    // ends the reading with an error.
    if (first) {
      first = false;
      if (const auto c = coordinates_of_header(line)) {
        s.coordinates = *c;
        s.header = line;
        continue;
      }
    }
    switch (numbers_of(line, {8, 8, 9, 9}, v)) {
      case Fields::ok: s.points.push_back({v[0], v[1], v[2], v[3]}); break;
      case Fields::overflow: s.warnings.push_back(where + ": a value overflowed its field (asterisks); the point is left out"); break;
      case Fields::bad:
        throw files::DataError(where + ": not a survey line (four numbers: two coordinates, dB, phase): '" + line + "'");
    }
  }
  // This is also reached when every point overflowed, since those leave only warnings behind.
  if (s.points.empty()) throw files::DataError(source + ": no survey points");
  return s;
}

CutListing read_cuts(std::string_view text, const std::string& source) {
  CutListing listing;
  const std::vector<std::string> lines = lines_of(text);
  bool headed = false;  // the text has cut headings: take only the lines under them
  std::string name, stepped;
  double value = 0;
  // This first pass must see the whole text before any line is judged, because a stray line is an
  // error only when no heading exists anywhere.
  for (const std::string& line : lines) headed = headed || cut_heading(line, name, value);

  std::vector<double> v;
  bool in_block = !headed;
  // Without headings all the points go into this one cut, whose heading stays empty.
  if (!headed) listing.cuts.push_back({});
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    const std::string where = source + ", line " + std::to_string(i + 1);
    if (cut_heading(line, name, value)) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%s = %.2f", name.c_str(), value);
      // The heading names the fixed angle, so the stepped one is the other: "Theta = 30.00" steps
      // Phi. A column heading that follows replaces this.
      listing.cuts.push_back({buf, name == "Theta" ? "Phi" : "Theta", {}});
      in_block = true;
      continue;
    }
    if (blank(line)) continue;
    if (column_heading(line, stepped)) {
      // In a text with cut headings a column heading may come before the first of them. The cut
      // added here then receives no points and is erased at the end.
      if (listing.cuts.empty()) listing.cuts.push_back({});
      listing.cuts.back().stepped = stepped;
      continue;
    }
    if (!in_block) continue;
    switch (numbers_of(line, {7, 9, 9}, v)) {
      case Fields::ok: listing.cuts.back().points.push_back({v[0], v[1], v[2]}); break;
      case Fields::overflow: listing.warnings.push_back(where + ": a value overflowed its field (asterisks); the point is left out"); break;
      case Fields::bad:
        if (!headed) throw files::DataError(where + ": not a cut line (three numbers: angle, dB, phase): '" + line + "'");
        // Later lines are passed over until the next cut heading opens a block again.
        in_block = false;  // the end of a listing inside a report or transcript
    }
  }
  // cuts_svg relies on this: it reads the first point of the first cut and the peak of each cut
  // without checking.
  std::erase_if(listing.cuts, [](const Cut& c) { return c.points.empty(); });
  if (listing.cuts.empty()) throw files::DataError(source + ": no cut points");
  return listing;
}

}  // namespace svg::pattern
