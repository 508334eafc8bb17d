// arraydump: prints the binary files of veskan and vorkan (array definition, coupling
// matrix, element currents) as readable text or CSV, and says what is wrong with them.
#include <algorithm>
#include <iostream>
#include <string>

#include "../common/command_line.hpp"
#include "dump.hpp"
#include "files/touchstone.hpp"
#include "files/binary_file.hpp"
#include "files/element_table.hpp"
#include "files/fatal_error.hpp"
#include "files/file_kind.hpp"
#include "numeric/capacities.hpp"

namespace {

const char* const kUsage = R"(Usage: arraydump [options] FILE

Prints a binary file of veskan and vorkan record by record, with a summary of its header
and a list of findings (truncation, a partial last record, counts outside what the
programs take, values that are not numbers, left-over records, data in unused bytes).
The kind of file is recognised from its header and size, or given with --kind:
  array     array definition file: 68-byte records; NEL and file frequency, then per
            element x, y, z (radians at the file frequency) and the feeding coefficient
  matrix    coupling-matrix file: 18-byte records; NEL, GNORM, FNORM, PIVSGN, then
            YMUT(j,i), YLU(j,i), PIVREC(j) column by column
  current   element-current file (*.cur): 76-byte records; point count, mode word, wave
            number K, then per point position (m), J and M
An element table (text opening '# element table 1': arrays of any number of elements,
as mkarray, arraystudy and Python write them beyond the programs' 1024) is recognised
by its first line and listed the same way.

Options:
  --kind array|matrix|current   dump as this kind (says so, and exits with status 1,
                                when the header does not fit)
  --csv                         comma-separated rows, numbers in full precision; the
                                summary and findings as lines beginning with '#'
  --summary                     header summary and findings only
  --head N                      at most N data records

Touchstone export: arraydump --touchstone FILE.mat OUT.sNp [--array ARRAY] [--y-parameters]
  writes the array of a coupling-matrix file as N-port S-parameters, "# GHZ S RI R 1":
  the array's own ports (the elements and their coupling, without the sources), each
  against its matched admittance, so that a lone element reads S11 = 0. With
  --y-parameters, the admittance matrix YMUT instead, "# GHZ Y RI R 1", the entries
  exactly as the file keeps them (dimensionless, normalised to the element's
  conductance, the diagonal 2.0 holding the element and its source). With --array, the
  array file's frequency times FNORM is the frequency written; without it the frequency
  column holds FNORM.

-h, --help prints this text, --version the name and version of arraydump.

Exit status: 0 the file is sound, 1 the file is not of the kind, cannot be read or has
a problem the programs would stumble on, 2 wrong command line.
)";

// What the command line asks: a file to dump, or a coupling-matrix file to export.
struct Command {
  tools::dump::Options options;
  // Empty unless --kind is given; dump then works the kind out from the file itself.
  std::optional<tools::dump::Kind> kind;
  std::string name;
  // A value in touchstone_out is what makes run export instead of dump.
  std::optional<std::string> touchstone_out, touchstone_array;
  bool y_parameters = false;
};

// Collects the options in whatever order they come and leaves the checks between options until the
// loop has ended. Errors in the command line leave as UsageError, before the file is opened.
Command parse(tools::Arguments& args) {
  Command c;
  // The names bind to the members of Command by position, not by name. Swapping two members of the
  // same type there, such as touchstone_out and touchstone_array, would still compile and would
  // exchange their meaning here.
  auto& [options, kind, name, touchstone_out, touchstone_array, y_parameters] = c;
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "--csv") options.csv = true;
    else if (a == "--touchstone") {
      // This option takes two values, in the order matrix file, then output file. The first fills
      // name, so a bare file name after it ends in the "one file at a time" error.
      name = args.value_of(a);
      touchstone_out = args.value_of(a);
    } else if (a == "--array") touchstone_array = args.value_of(a);
    else if (a == "--y-parameters") y_parameters = true;
    else if (a == "--summary") options.summary_only = true;
    else if (a == "--head") {
      const long n = args.integer_of(a);
      if (n < 0) throw tools::UsageError("--head needs a count of 0 or more");
      options.head = n;
    } else if (a == "--kind") {
      const std::string k = args.value_of(a);
      if (k == "array") kind = tools::dump::Kind::array;
      else if (k == "matrix") kind = tools::dump::Kind::matrix;
      else if (k == "current") kind = tools::dump::Kind::current;
      else throw tools::UsageError("--kind must be array, matrix or current, not '" + k + "'");
    } else if (args.is_option()) {
      // Known options have all been tested by now, so whatever still looks like an option is
      // refused here and not taken for a file name.
      throw tools::UsageError("unknown option '" + a + "'");
    } else if (name.empty()) {
      name = a;
    } else {
      throw tools::UsageError("one file at a time: '" + name + "' and '" + a + "'");
    }
  }
  // These checks need the whole command line: --array may stand before the --touchstone it belongs
  // to.
  if (name.empty()) throw tools::UsageError("name the file to dump");
  if (touchstone_array && !touchstone_out) throw tools::UsageError("--array goes with --touchstone");
  if (y_parameters && !touchstone_out) throw tools::UsageError("--y-parameters goes with --touchstone");
  return c;
}

// Dumps the file as its header says (or as --kind asks); returns the exit status.
int dump(const std::string& name, std::optional<tools::dump::Kind> kind, const tools::dump::Options& options) {
  // Tested before the size limit below comes into play, because a table may hold any number of
  // elements and has no largest size. With --kind given the test is skipped and the file is read
  // as binary records.
  if (!kind && files::is_element_table(name)) {
    tools::dump::Output out(std::cout, options);
    const tools::dump::Findings f = tools::dump::dump_element_table(name, out);
    // Output may still sit in the stream's buffer, so it is flushed before the state is tested;
    // otherwise a full disk could go unnoticed and the status would claim success.
    std::cout.flush();
    if (!std::cout) throw tools::InputError("write error on standard output");
    if (f.faulty) std::cerr << "arraydump: '" << name << "' has problems; see the findings\n";
    return f.faulty ? tools::kExitBadInput : tools::kExitOk;
  }
  // No file of the three kinds holds more than a full coupling-matrix file: what lies
  // beyond is left unread (a device such as /dev/zero is read no further).
  std::size_t limit = 0;
  // The limit is the largest size over the three kinds at full capacity, since the kind may not be
  // known before the bytes are read.
  for (files::FileKind k : {files::FileKind::array, files::FileKind::matrix, files::FileKind::current}) {
    limit = std::max(limit, files::most_bytes(k, capacity::kElements));
  }
  const std::vector<std::uint8_t> bytes = files::read_whole_file(name, limit);
  // Reading stops at the limit, so a size equal to it means the file holds that much or more. This
  // is only a message: the dump goes on, and the exit status does not depend on it.
  if (bytes.size() == limit) {
    std::cerr << "arraydump: '" << name << "' holds at least " << limit
              << " bytes, more than any file of the three kinds; only those are read\n";
  }
  bool wrong_kind = false;
  // Both branches leave kind with a value, which the switch below relies on. They differ on a
  // mismatch: a kind that was asked for is dumped anyway and remembered in wrong_kind, while a
  // file that nothing identifies ends the run.
  if (kind) {
    std::string why;
    if (!files::header_fits(*kind, bytes, why)) {
      // Said plainly, then dumped as asked: the records may still tell what the file is.
      std::cerr << "arraydump: '" << name << "' is not " << tools::dump::a_kind(*kind) << ": " << why
                << "; dumped as one all the same\n";
      wrong_kind = true;
    }
  } else {
    const files::KindDetection d = files::detect_kind(bytes);
    if (!d.kind) {
      std::cerr << "arraydump: '" << name << "' is not recognised: " << d.explanation
                << ". Give --kind array, matrix or current to dump it as one all the same.\n";
      // Returns before an Output exists, so standard output stays empty and the explanation goes
      // to standard error alone.
      return tools::kExitBadInput;
    }
    kind = d.kind;
  }
  tools::dump::Output out(std::cout, options);
  tools::dump::Findings f;
  // There is no default case: a kind added without a case here would print nothing and leave the
  // findings as constructed.
  switch (*kind) {
    case tools::dump::Kind::array: f = tools::dump::dump_array(name, bytes, out); break;
    case tools::dump::Kind::matrix: f = tools::dump::dump_matrix(name, bytes, out); break;
    case tools::dump::Kind::current: f = tools::dump::dump_current(name, bytes, out); break;
  }
  std::cout.flush();
  if (!std::cout) throw tools::InputError("write error on standard output");
  if (f.faulty) std::cerr << "arraydump: '" << name << "' has problems; see the findings\n";
  // The || binds before the ?:, so either condition gives the bad-input status. An array file
  // dumped with --kind matrix that fails the header test exits with 1 even if the dump itself
  // finds no fault.
  return f.faulty || wrong_kind ? tools::kExitBadInput : tools::kExitOk;
}

// The export takes precedence: once --touchstone is given, --kind, --csv, --summary and --head are
// accepted but not used.
int run(tools::Arguments& args) {
  const Command c = parse(args);
  if (c.touchstone_out) {
    const auto form = c.y_parameters ? files::touchstone::Form::admittance : files::touchstone::Form::scattering;
    files::touchstone::convert(c.name, *c.touchstone_out, c.touchstone_array, form);
    return tools::kExitOk;
  }
  return dump(c.name, c.kind, c.options);
}

}  // namespace

// run is handed over as a callback. parse has no branch for --help or --version; if they reached
// it, they would end as unknown options.
int main(int argc, char** argv) { return tools::tool_main("arraydump", kUsage, argc, argv, run); }
