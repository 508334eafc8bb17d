#pragma once
// Shared pieces of the dumps of the three binary files: what the user asked for, the
// findings about a file (notes, and faults that the programs would stumble on), and
// number formatting for text and CSV output.

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "files/file_kind.hpp"

namespace tools::dump {

// The kinds of file, told from their headers by the files layer.
using Kind = files::FileKind;
using files::a_kind;
using files::kind_name;

struct Options {
  bool csv = false;           // comma-separated rows; the summary and notes as '#' lines
  bool summary_only = false;  // header summary and findings, no records
  long head = -1;             // at most this many data records; -1 all
};

// What the dump found besides the numbers. A fault makes the tool exit with status 1.
struct Findings {
  std::vector<std::string> notes;
  bool faulty = false;
  void note(std::string text) { notes.push_back(std::move(text)); }
  void fault(std::string text) {
    notes.push_back("PROBLEM: " + std::move(text));
    faulty = true;
  }
};

// Writes the lines of a dump: summary lines (prefixed "# " in CSV), table rows as they are.
class Output {
 public:
  Output(std::ostream& out, const Options& options) : out_(out), options_(options) {}
  void summary(const std::string& line) { out_ << (options_.csv ? "# " : " ") << line << '\n'; }
  void row(const std::string& line) { out_ << line; }  // `line` ends with '\n'
  void blank() {
    if (!options_.csv) out_ << '\n';
  }
  void findings(const Findings& f);
  const Options& options() const { return options_; }
  // How many data records to write out of `available`.
  std::size_t shown(std::size_t available) const;

 private:
  std::ostream& out_;
  const Options& options_;
};

// A REAL32 in the fewest digits that read back to the same bits (CSV).
std::string exact(float v);
// A plain number for summary lines ("%g").
std::string plain(double v);

// The dumps. Each writes the summary, the records and the findings and returns them.
Findings dump_array(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out);
Findings dump_matrix(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out);
Findings dump_current(const std::string& name, const std::vector<std::uint8_t>& bytes, Output& out);
// An element table (text; files/element_table.hpp), read whole.
Findings dump_element_table(const std::string& name, Output& out);

}  // namespace tools::dump
