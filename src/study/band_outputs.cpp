/*
 * Writes a band study's files in two stages. While a frequency runs, its results pass through
 * now() to a StudyOutputs that writes into that frequency's scratch folder; end_band() then merges
 * or copies what it finds there into the output folder. The band's own tables, pictures and
 * Touchstone file skip the scratch. Paths in the output folder come from output(), which takes the
 * folder's lock and registers the name. begin_band() must come first, because its frequencies and
 * notes drive the gathering; each frequency then runs from begin_frequency() to finish(), and
 * end_band() comes last.
 */
#include "study/band_outputs.hpp"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <stdexcept>

#include "console/text_out.hpp"
#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "study/csv_table.hpp"
#include "study/frequency_pictures.hpp"
#include "study/names.hpp"

namespace study {
namespace {

namespace fs = std::filesystem;

std::string read_whole(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  if (!in) throw files::FatalError("open", name, "Cannot read '" + name + "'");
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The shortest text that reads back to the same double.
std::string shortest(double v) {
  char text[40];
  // Tries one digit more each time until the text reads back equal, so 0.1 stops at one digit and
  // 9.75 at three. Seventeen significant digits are enough for any finite double, so the last try
  // is exact.
  for (int digits = 1; digits <= 17; ++digits) {
    std::snprintf(text, sizeof text, "%.*g", digits, v);
    if (std::strtod(text, nullptr) == v) break;
  }
  return text;
}

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // A newline at the end of the text gives no extra empty line, so gathered tables gain no blank
  // rows.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A .npy file's element type, shape and values (NumPy format 1.0, as npy_file.hpp writes).
struct NpyArray {
  NpyFile::Type type = NpyFile::Type::float32;
  std::vector<std::size_t> shape;
  std::string data;
};

NpyArray read_npy(const std::string& name) {
  const std::string bytes = read_whole(name);
  if (bytes.size() < 10 || bytes.compare(0, 6, "\x93NUMPY") != 0) throw std::runtime_error(name + ": not a .npy file");
  // The header's length is two bytes, low byte first, at offsets 8 and 9. The casts to unsigned
  // keep a byte above 127 from turning negative. With bytes 118 and 0 the header is 118 long and
  // the values begin at 10 + 118 = 128.
  const std::size_t length = static_cast<unsigned char>(bytes[8]) | (static_cast<unsigned char>(bytes[9]) << 8);
  const std::string header = bytes.substr(10, length);
  NpyArray a;
  // Only these two element types are told apart; a header without "<c8" is taken as float32.
  a.type = header.find("<c8") != std::string::npos ? NpyFile::Type::complex64 : NpyFile::Type::float32;
  const std::size_t open = header.find("'shape': (");
  const std::size_t close = header.find(')', open);
  // The 10 skips the characters of "'shape': (" itself. A one-dimensional shape is written (5,),
  // and the test for blanks drops an empty or blank piece after its comma.
  std::istringstream dims(header.substr(open + 10, close - open - 10));
  for (std::string d; std::getline(dims, d, ',');)
    if (d.find_first_not_of(' ') != std::string::npos) a.shape.push_back(std::stoull(d));
  a.data = bytes.substr(10 + length);
  return a;
}

}  // namespace

BandOutputs::BandOutputs(const Study& study)
    : study_(study), axis_(!study.frequency.ghz.empty()), scratch_("arraystudy-band") {
  run_files_.note_input("the study file", study.file);
  if (study.array.file) run_files_.note_input("the array file", *study.array.file);
  const std::string& folder = study.outputs.folder;
  std::error_code error;
  // Checked at construction, so a path that cannot be a folder stops the study before any
  // frequency is computed. A folder that exists is locked at once; one that does not is made and
  // locked by the first call of output().
  if (fs::exists(folder, error) && !fs::is_directory(folder, error))
    throw files::FatalError("open", folder, "Cannot write the outputs into '" + folder + "': it is not a folder");
  if (fs::is_directory(folder, error)) lock_.emplace(folder);
}

std::string BandOutputs::frequency_folder(std::size_t k) const {
  // Index 0 gives f1. The gathering looks for folders 0 to f_ghz_.size() - 1, so begin_frequency()
  // must be given the same indices.
  return (fs::path(scratch_.folder()) / ("f" + std::to_string(k + 1))).string();
}

StudyOutputs& BandOutputs::now() {
  if (!current_) throw std::logic_error("a band output before its frequency began");
  return *current_;
}

void BandOutputs::begin_band(std::span<const double> f_ghz, std::span<const std::string> notes) {
  f_ghz_.assign(f_ghz.begin(), f_ghz.end());
  notes_.assign(notes.begin(), notes.end());
}

void BandOutputs::begin_frequency(std::size_t index, double) {
  // A deque leaves its earlier elements in place when it grows at the end, so references to the
  // studies of earlier frequencies stay good.
  Study& at = at_.emplace_back(study_);
  at.outputs.folder = frequency_folder(index);
  // With a patch in ohms the network goes out as one file for the whole band through
  // band_touchstone(), so the single frequencies write none.
  at.outputs.touchstone = study_.outputs.touchstone && !study_.element.patch;
  current_ = std::make_unique<StudyOutputs>(at);
}

void BandOutputs::start(int n) {
  n_ = n;
  now().start(n);
}

void BandOutputs::finish() {
  now().finish();
  // After this now() throws until the next begin_frequency(), so a late result cannot land in the
  // wrong frequency's folder.
  current_.reset();
}

std::string BandOutputs::output(const std::string& name) {
  // Only the first output gets here when the folder did not exist at construction. The folder must
  // be made before it can be locked.
  if (!lock_) {
    std::error_code error;
    fs::create_directories(study_.outputs.folder, error);
    if (error)
      throw files::FatalError("open", study_.outputs.folder,
                              "Cannot make the output folder '" + study_.outputs.folder + "': " + error.message());
    lock_.emplace(study_.outputs.folder);
  }
  const std::string path = (fs::path(study_.outputs.folder) / name).string();
  // The path is registered before the caller opens it, in the same set that holds the study file
  // and the array file as inputs.
  run_files_.take_output("the output file", path);
  return path;
}

std::vector<std::string> BandOutputs::note_lines() const {
  std::vector<std::string> lines;
  // With a frequency axis the list must not be empty, as its first and last values are read. Five
  // frequencies from 9 to 11 give "# 5 frequencies, 9 to 11 GHz: ...".
  if (axis_)
    lines.push_back("# " + std::to_string(f_ghz_.size()) + " frequencies, " + shortest(f_ghz_.front()) + " to " +
                    shortest(f_ghz_.back()) + " GHz: frequency_ghz leads every row");
  for (const std::string& note : notes_) lines.push_back("# " + note);
  return lines;
}

void BandOutputs::band_table(const std::string& name, const Table& table) {
  // Kept for the band's pictures (the VSWR and the gain against frequency), drawn once
  // both are in when the study asks for "svg".
  if (study_.outputs.svg) tables_.emplace_back(name, table);
  if (!study_.outputs.csv) return;
  // n_ is set by start(), so a frequency must have been started before a band table is written;
  // otherwise the table is given 0 elements.
  const std::string text = csv::table_text(table, "arraystudy", study_.file, n_, study_.scan.directions.size(),
                                           study_.scan.coupled);
  // The band's notes after the table's own opening line.
  std::string notes;
  for (const std::string& line : note_lines()) notes += line + "\n";
  // If the text held no newline, npos + 1 would wrap to 0 and the notes would simply come first.
  const std::size_t first = text.find('\n') + 1;
  console::TextOut out = console::TextOut::create_whole(output(name + ".csv"));
  out.put(text.substr(0, first) + notes + text.substr(first));
  out.close();
}

void BandOutputs::band_touchstone(int n, std::span<const double> f_ghz,
                                  const files::touchstone_band::ColumnSource& columns,
                                  const files::touchstone_band::BandDescription& d) {
  files::touchstone_band::write_file(output("network" + files::touchstone_band::extension(n, d.version)), n, f_ghz,
                                     columns, d);
}

void BandOutputs::gather_csv(const std::string& name) {
  std::vector<std::string> opening, rows;
  std::set<std::string> seen;
  std::string header;
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) {
    const std::vector<std::string> lines = lines_of(read_whole((fs::path(frequency_folder(k)) / name).string()));
    std::size_t i = 0;
    // A leading '#' line goes in once however many frequencies repeat it, while one that differs
    // between frequencies is kept in each of its forms, in order of first appearance.
    for (; i < lines.size() && !lines[i].empty() && lines[i][0] == '#'; ++i)
      if (seen.insert(lines[i]).second) opening.push_back(lines[i]);
    // The first line after the '#' lines names the columns. The last frequency's header is the one
    // written, so the files must share the same columns for the rows to fit under it.
    if (i < lines.size()) header = lines[i++];
    // The frequency is put in front of each row as text, so the row's own numbers are never parsed
    // or rounded again.
    const std::string lead = axis_ ? shortest(f_ghz_[k]) + "," : std::string();
    for (; i < lines.size(); ++i) rows.push_back(lead + lines[i]);
  }
  std::string text;
  for (const std::string& line : opening) text += line + "\n";
  for (const std::string& line : note_lines()) text += line + "\n";
  text += (axis_ ? "frequency_ghz," : "") + header + "\n";
  for (const std::string& row : rows) text += row + "\n";
  console::TextOut out = console::TextOut::create_whole(output(name));
  out.put(text);
  out.close();
}

void BandOutputs::gather_npy(const std::string& name) {
  std::vector<NpyArray> arrays;
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) arrays.push_back(read_npy((fs::path(frequency_folder(k)) / name).string()));
  std::vector<std::size_t> shape = arrays.front().shape;
  // Three frequencies of shape (4, 181) become one array of shape (3, 4, 181). The frequency is
  // the slowest axis, so writing the arrays one after another gives the right order.
  if (axis_) shape.insert(shape.begin(), arrays.size());
  NpyFile out(output(name), arrays.front().type, shape);
  for (const NpyArray& a : arrays) {
    if (a.shape != arrays.front().shape) throw std::runtime_error(name + ": the frequencies' arrays differ in shape");
    // Values are counted as floats for both types: a complex64 element is two floats, and its
    // bytes pass through unchanged.
    std::vector<float> values(a.data.size() / sizeof(float));
    std::memcpy(values.data(), a.data.data(), values.size() * sizeof(float));
    out.put(values);
  }
  out.close();
}

void BandOutputs::gather_report(const std::string& name) {
  std::string text;
  for (const std::string& note : notes_) text += " " + note + "\n";
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) {
    if (axis_) text += " FREQUENCY " + std::to_string(k + 1) + " OF " + std::to_string(f_ghz_.size()) + ": " +
                       shortest(f_ghz_[k]) + " GHZ\n";
    text += read_whole((fs::path(frequency_folder(k)) / name).string());
  }
  console::TextOut out = console::TextOut::create_whole(output(name));
  out.put(text);
  out.close();
}

void BandOutputs::gather(const std::string& name) {
  const std::string ext = fs::path(name).extension().string();
  bool everywhere = true;
  // Merging needs the file from every frequency. A table or array that one of them lacks falls
  // through to the copying below and keeps one file per frequency.
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) everywhere &= fs::exists(fs::path(frequency_folder(k)) / name);
  if (everywhere && ext == ".csv") return gather_csv(name);
  if (everywhere && ext == ".npy") return gather_npy(name);
  if (everywhere && name == "study.txt") return gather_report(name);
  // A picture, a pattern file or a Touchstone file of each frequency, named by its number.
  const std::string stem = fs::path(name).stem().string();
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) {
    const fs::path from = fs::path(frequency_folder(k)) / name;
    if (!fs::exists(from)) continue;
    // With an axis, cut.svg of the second frequency becomes cut_f2.svg. Without one there is a
    // single frequency, and the name is kept.
    const std::string to = axis_ ? stem + "_f" + std::to_string(k + 1) + ext : name;
    console::TextOut out = console::TextOut::create_whole(output(to));
    out.put(read_whole(from.string()));
    out.close();
  }
}

void BandOutputs::band_pictures() {
  const Table* reflection = nullptr;
  const Table* gain = nullptr;
  // Any table not named band_reflection is taken as the gain table, so a third band table would
  // replace it here. A table that never came leaves its pointer null.
  for (const auto& [name, table] : tables_) (name == "band_reflection" ? reflection : gain) = &table;
  svg::band::ChartOptions options;
  // The steering is read from the first note, so the caller of begin_band() must put the
  // steering's line first.
  if (!notes_.empty()) options.steering = svg::band::steering_of("# " + notes_.front());
  write_band_pictures(reflection, gain, options, [this](const std::string& name) { return output(name); });
}

void BandOutputs::end_band() {
  if (study_.outputs.svg && !tables_.empty()) band_pictures();
  std::set<std::string> names;
  for (std::size_t k = 0; k < f_ghz_.size(); ++k) {
    std::error_code error;
    // With the error code a folder that cannot be opened gives an empty listing instead of an
    // exception. The set keeps each name once, so a file present at several frequencies is
    // gathered a single time.
    for (const fs::directory_entry& e : fs::directory_iterator(frequency_folder(k), error))
      if (e.is_regular_file()) names.insert(e.path().filename().string());
  }
  for (const std::string& name : names) gather(name);
}

}  // namespace study
