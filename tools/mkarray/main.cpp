// mkarray: writes the array definition file that veskan and vorkan read, from a lattice
// description or from a text table, and turns an existing file back into text.
#include <cstdio>
#include <cstdint>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>

#include "../common/command_line.hpp"
#include "array_table.hpp"
#include "files/array_file.hpp"
#include "files/element_table.hpp"
#include "files/file_identity.hpp"
#include "files/output_file.hpp"
#include "files/fatal_error.hpp"
#include "array/array_errors.hpp"
#include "layout/element_checks.hpp"
#include "layout/lattice.hpp"
#include "layout/shaped_array.hpp"
#include "numeric/capacities.hpp"
#include "study/bounds.hpp"

namespace {

// The defaults and limits quoted here are set in the code, not taken from this text, so a change
// to either has to be made in both.
const char* const kUsage = R"(Usage:
  mkarray -o FILE --freq GHZ [lattice options]       build a lattice of elements
  mkarray -o FILE --freq GHZ --table TABLE [--unit U] build from a text table
  mkarray --print FILE [--unit U]                     list an array file or element table
  mkarray --csv FILE [--unit U]                       array file as a table mkarray takes back
  mkarray -o FILE --perturb SOURCE [error options]    a copy of SOURCE with failures and errors

Writes an array definition file (68-byte records) for veskan and vorkan: element count,
file frequency, and per element x, y, z in radians of free-space phase at the file
frequency (2*pi*d/lambda) and the complex feeding coefficient.

Lattice options (rows run along y, columns along x; the lattice is centred on the origin;
elements are stored row by row from the lowest y, x increasing):
  --rows N, --cols N       number of rows and columns (default 1 each; at most 1024 elements)
  --dx D, --dy D           column and row spacing (default 0.5 wavelength)
  --lattice rect|tri       triangular: every other row shifted by dx/2 (default rect)
  --z Z                    height of every element (default 0)
  --unit U                 unit of dx, dy, z and of table positions:
                           lambda (default), rad, m, cm, mm, in (at the file frequency)
  --taper T                amplitude taper of both axes; --taper-x T, --taper-y T per axis:
                             uniform                 (default)
                             cosine[:PEDESTAL_DB]    cosine on a pedestal, e.g. cosine:-10
                             taylor:SLL_DB[:NBAR]    Taylor n-bar, e.g. taylor:30:5 (n-bar 5 default)
                             chebyshev:SLL_DB        Dolph-Chebyshev, e.g. chebyshev:26
  --steer THETA,PHI        phase the coefficients for a beam at (theta, phi) in degrees
  --freq GHZ               file frequency, GHz (required)

Shapes (lengths in --unit; see docs/shapes.md):
  --outline SHAPE          cut the lattice by circle:R, ellipse:A:B, hexagon:R[:ANGLE_DEG]
                           or polygon:X1,Y1;X2,Y2;X3,Y3[;...]; a site sits at the centre
                           and the outline decides the rows and columns
  --layout sunflower|random  an irregular layout instead of a lattice, of
  --elements N             elements, with
  --spacing S              the sunflower's mean spacing (square root of the area per element)
  --radius R, --min-spacing D, --layout-seed S   the random layout's disc, the least
                           distance between two elements (default 0) and its seed (default 1)
  --positions FILE         elements at the x, y of FILE (a table of x, y per line, or a .npy
                           array of shape (N, 2)), in --unit
  --thin LIST, --thin-share P, --thin-seed S            sites left empty: numbers from 1
                           (3,17,40-52) and a share drawn at random
  --failed-sites LIST, --failed-share P, --failed-seed S  elements kept unfed (coefficient 0)
  --circular-taper circular_taylor:SLL_DB[:NBAR]   Hansen's circular Taylor taper over the
                           outline (or the layout's disc)

Output: FILE ending in .csv is an element table (text, any number of elements; see
docs/file-formats.md), which arraystudy, Python, arraydump and mkarray --print read; any
other name is an array definition file for veskan and vorkan, at most 1024 elements.

Table input (--table FILE, '-' for standard input): one element per line,
  x, y, z, re, im    separated by commas or blanks; positions in --unit; '#' starts a
  comment; a first line of column names is allowed.
Refused, with the line named: a field that is not a number, a line without five fields,
more than 1024 elements, two elements at the same position.

Perturbed copy (--perturb SOURCE): the elements and frequency of SOURCE, with
  --fail LIST          elements (numbers from 1, e.g. 3,17) failed: coefficient 0
  --fail-share P       a further share P (0..1) of the elements failed at random
  --amplitude-sd DB    random amplitude errors, standard deviation in dB
  --phase-sd DEG       random phase errors, standard deviation in degrees
  --seed S             seed of the random draws (default 1); the draws are those of
                       trial 0 of 'arrayscan montecarlo' with the same seed
Every other byte of SOURCE's records is copied.

-h, --help prints this text, --version the name and version of mkarray.

Exit status: 0 done, 1 input refused or unreadable, 2 wrong command line.
)";

// What parse collects and run acts on. A non-empty print or perturb selects that mode; otherwise a
// file is built. The *_option flags record that an option of a group was given, which the values
// cannot show when someone types the default, and run uses them to refuse options that do not
// belong together.
struct Options {
  bool quiet = false;  // -q: no line saying what was written
  std::string output;
  // Left empty when not given: building a file requires it, while listing and perturbing refuse
  // it.
  std::optional<double> frequency;
  std::string table;
  // The file to list, for --print and --csv alike; csv tells which form was asked for.
  std::string print;
  bool csv = false;
  bool unit_given = false;
  layout::LatticeLayout lattice;
  bool lattice_option = false;
  std::string perturb;
  array::ErrorModel errors;
  bool error_option = false;
  // Its base lattice is not filled in here: built_elements copies the lattice options into it.
  layout::ShapedLayout shape;  // the shape options over the lattice options
  bool shape_option = false;
};

// The size test comes first because the subtraction would wrap round for a name shorter than the
// tail. For "a.csv" the comparison starts at index 1. Case counts, so "A.CSV" does not match
// ".csv".
bool ends_with(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// The element table is written for a name ending in .csv.
bool writes_table(const std::string& output) { return ends_with(output, ".csv"); }

// Tells the two groups of three options apart by prefix: --thin, --thin-share and --thin-seed go
// to the thinning, and whatever else is passed goes to the failed sites. Call it only with one of
// those six names. The result refers into `o`, so assigning through it changes the options.
layout::SiteSelection& selection_of(Options& o, const std::string& a) {
  return a.rfind("--thin", 0) == 0 ? o.shape.thinning : o.shape.failed;
}

// Reads one of the shape options; false when `a` is not one.
bool parse_shape_option(tools::Arguments& args, const std::string& a, Options& o) {
  layout::ShapedLayout& s = o.shape;
  const auto positive = [&](const std::string& name) {
    const double v = args.real_of(name);
    // Written as a negated comparison so that a NaN is refused too.
    if (!(v > 0.0)) throw tools::UsageError(name + " must be above 0");
    return v;
  };
  const auto seed = [&](const std::string& name) {
    const long v = args.integer_of(name);
    // Checked before the cast, which would turn -1 into the largest 64-bit number.
    if (v < 0) throw tools::UsageError(name + " must be 0 or more");
    return static_cast<std::uint64_t>(v);
  };
  if (a == "--outline") {
    s.outline = layout::parse_outline(args.value_of(a));
  } else if (a == "--layout") {
    const std::string v = args.value_of(a);
    if (v == "sunflower") s.kind = layout::LayoutKind::sunflower;
    else if (v == "random") s.kind = layout::LayoutKind::random_disc;
    else if (v == "lattice") s.kind = layout::LayoutKind::lattice;
    else throw tools::UsageError("--layout must be lattice, sunflower or random, not '" + v + "'");
  } else if (a == "--elements") {
    const long n = args.integer_of(a);
    // The upper limit is the one built_elements sets as max_elements for a shape; the 1024 of an
    // array definition file is applied only once the elements exist.
    if (n < 1 || n > std::numeric_limits<int>::max()) throw tools::UsageError("--elements must be 1 to 2147483647");
    s.count = n;
  } else if (a == "--spacing" || a == "--radius") {
    (a == "--spacing" ? s.spacing : s.radius) = positive(a);
  } else if (a == "--min-spacing") {
    // Stored in the same field as --spacing, so the later of the two on the command line holds.
    // Unlike --spacing it may be 0, which asks for no least distance.
    s.spacing = args.real_within(a, 0.0, 1e12);
  } else if (a == "--layout-seed") {
    s.seed = seed(a);
  } else if (a == "--positions") {
    // Chooses the layout kind by itself, so no --layout is needed; a --layout later on the command
    // line would replace that choice.
    s.kind = layout::LayoutKind::positions;
    s.positions_file = args.value_of(a);
  } else if (a == "--thin" || a == "--failed-sites") {
    // The option name goes along with the value so that a refusal of the list can name the option
    // it came from.
    selection_of(o, a).sites = layout::parse_site_list(args.value_of(a), a);
  } else if (a == "--thin-share" || a == "--failed-share") {
    selection_of(o, a).share = args.real_within(a, 0.0, 1.0);
  } else if (a == "--thin-seed" || a == "--failed-seed") {
    selection_of(o, a).seed = seed(a);
  } else if (a == "--circular-taper") {
    s.circular_taper = layout::parse_circular_taper(args.value_of(a));
  } else {
    // Returns before the flag is set and without having taken a value, so parse can go on to test
    // the same argument against its remaining options.
    return false;
  }
  o.shape_option = true;
  return true;
}

// Goes through the arguments from left to right and judges each value by itself; whether the
// options fit together is left to run, which sees them all. A repeated option generally replaces
// its earlier value, but --fail adds to its list, and --taper gives way to the per-axis options.
Options parse(tools::Arguments& args) {
  Options o;
  bool taper_x_given = false, taper_y_given = false;
  while (!args.done()) {
    const std::string a = args.next();
    if (a == "-o" || a == "--output") o.output = args.value_of(a);
    else if (a == "--freq") o.frequency = args.real_of(a);
    else if (a == "--table") o.table = args.value_of(a);
    else if (a == "--print" || a == "--csv") {
      // Both options fill the same two fields, so when both are given the last one decides the
      // file and the form.
      o.print = args.value_of(a);
      o.csv = a == "--csv";
    } else if (a == "--perturb") {
      o.perturb = args.value_of(a);
    } else if (a == "--fail" || a == "--fail-share" || a == "--amplitude-sd" || a == "--phase-sd" || a == "--seed") {
      o.error_option = true;
      if (a == "--fail") {
        // "3,17" adds 3 and then 17 to the list; one bad entry refuses the whole option.
        for (const std::string& p : files::split_commas(args.value_of(a))) {
          long n = 0;
          if (!files::read_integer(p, n) || n < 1) throw tools::UsageError("--fail takes element numbers such as 3,17");
          // The source array has not been opened yet, so the number can only be held against the
          // largest array. The bound also ensures that the cast to int below loses nothing.
          if (n > capacity::kElements)
            throw tools::UsageError("--fail: element " + p + " is beyond any array (element numbers go up to " +
                                    std::to_string(capacity::kElements) + ")");
          o.errors.failed.push_back(static_cast<int>(n));
        }
      } else if (a == "--fail-share") {
        o.errors.failed_share = args.real_of(a);
        if (o.errors.failed_share < 0.0 || o.errors.failed_share > 1.0) throw tools::UsageError("--fail-share must be 0 to 1");
      } else if (a == "--amplitude-sd") o.errors.amplitude_sd_db = args.real_within(a, 0.0, 1e6);
      else if (a == "--phase-sd") o.errors.phase_sd_deg = args.real_within(a, 0.0, 1e6);
      else {
        const long seed = args.integer_of(a);
        if (seed < 0) throw tools::UsageError("--seed must be 0 or more");
        o.errors.seed = static_cast<std::uint64_t>(seed);
      }
    } else if (parse_shape_option(args, a, o)) {
    } else if (a == "--unit") {
      const std::string u = args.value_of(a);
      const auto unit = layout::parse_length_unit(u);
      if (!unit) throw tools::UsageError("unknown unit '" + u + "': use lambda, rad, m, cm, mm or in");
      // Kept with the lattice options but also used for table positions and for listings. That is
      // why --unit does not set lattice_option: run would then refuse it beside --table, --print
      // and --csv.
      o.lattice.unit = *unit;
      o.unit_given = true;
    } else {
      // What gets this far is either a lattice option or unknown. Setting the flag before knowing
      // which does no harm, as an unknown option ends in an exception.
      o.lattice_option = true;
      if (a == "--rows" || a == "--cols") {
        const long n = args.integer_of(a);
        // The shift binds tighter than the comparison, so the limit is 1048576 per axis. It is far
        // above 1024 because an element table may hold more, and because an outline can cut a
        // large lattice down; the total is judged after building.
        if (n < 1 || n > 1 << 20) {
          throw tools::UsageError(a + " must be 1 to " + std::to_string(1 << 20));
        }
        (a == "--rows" ? o.lattice.rows : o.lattice.columns) = static_cast<int>(n);
      } else if (a == "--dx") o.lattice.dx = args.real_of(a);
      else if (a == "--dy") o.lattice.dy = args.real_of(a);
      else if (a == "--z") o.lattice.z = args.real_of(a);
      else if (a == "--lattice") {
        const std::string kind = args.value_of(a);
        if (kind == "rect" || kind == "rectangular") o.lattice.triangular = false;
        else if (kind == "tri" || kind == "triangular") o.lattice.triangular = true;
        else throw tools::UsageError("--lattice must be rect or tri, not '" + kind + "'");
      } else if (a == "--taper" || a == "--taper-x" || a == "--taper-y") {
        const layout::taper::Choice t = layout::taper::parse(args.value_of(a));
        // A per-axis taper wins over --taper in either order. With "--taper-x uniform --taper
        // cosine", taper_x_given is already true, so x stays uniform and only y becomes cosine;
        // with the two swapped, --taper sets both axes and --taper-x then replaces x.
        if (a != "--taper-y" && !(a == "--taper" && taper_x_given)) o.lattice.taper_x = t;
        if (a != "--taper-x" && !(a == "--taper" && taper_y_given)) o.lattice.taper_y = t;
        taper_x_given = taper_x_given || a == "--taper-x";
        taper_y_given = taper_y_given || a == "--taper-y";
      } else if (a == "--steer") {
        const std::string v = args.value_of(a);
        const auto parts = files::split_commas(v);
        double th = 0, ph = 0;
        // Needs exactly two numbers: "30" alone gives one part and is refused, and so is "30,0,0".
        if (parts.size() != 2 || !files::read_real(parts[0], th) || !files::read_real(parts[1], ph)) {
          throw tools::UsageError("--steer takes THETA,PHI in degrees, for example --steer 30,0; not '" + v + "'");
        }
        // A Refusal that tests true holds the reason, which is added to the message. Only theta
        // has a bound here; phi is taken as given.
        if (const study::Refusal why = study::bounds::scan_theta(th)) throw tools::UsageError("--steer " + v + ": " + *why);
        o.lattice.steer_theta_deg = th;
        o.lattice.steer_phi_deg = ph;
      } else {
        throw tools::UsageError("unknown option '" + a + "'");
      }
    }
  }
  return o;
}

// The elements of the lattice or shape options, checked for the file they go to: an
// element table takes any count, the array definition file the programs' 1024.
std::vector<layout::PlacedElement> built_elements(const Options& o, bool table_out, std::string& what) {
  // Works on copies, so the parsed options stay as given. The caller must have made sure that a
  // frequency is present, because it is read without a test. `what` receives the description used
  // in the closing message.
  layout::LatticeLayout layout = o.lattice;
  layout.frequency_ghz = *o.frequency;
  if (table_out) layout.max_elements = std::numeric_limits<int>::max();
  std::vector<layout::PlacedElement> elements;
  if (o.shape_option) {
    layout::ShapedLayout shape = o.shape;
    shape.base = layout;
    // The limit is lifted for the full lattice because an outline or thinning may remove most of
    // its sites; what counts is the number left, which is checked below. The base must be assigned
    // first, or this setting would be overwritten.
    shape.base.max_elements = std::numeric_limits<int>::max();
    elements = layout::build_shaped(shape);
    what = layout::describe(shape);
  } else {
    elements = layout::build_lattice(layout);
    what = layout::describe(layout);
  }
  const std::string source = o.shape_option ? "the layout" : "the lattice";
  // Which check applies depends on the output. For an array definition file the count is tested
  // before check_elements, so that too many elements get a message pointing to the .csv output.
  if (table_out) layout::check_elements_any_count(elements, source);
  else if (elements.size() > static_cast<std::size_t>(capacity::kElements))
    throw tools::UsageError(source + " holds " + std::to_string(elements.size()) + " elements; the programs take at most " +
                            std::to_string(capacity::kElements) + ": name an element table (-o NAME.csv) to write more");
  else layout::check_elements(elements, source);
  return elements;
}

// Carries out one of three modes, tried in this order: listing a file, copying one with errors, or
// building one. Each mode first refuses options of the others, before it opens or writes a file.
// Refusals leave as exceptions; the return value is the exit status.
int run(const Options& o) {
  if (!o.print.empty()) {
    if (!o.output.empty() || !o.table.empty() || o.lattice_option || o.shape_option || o.frequency) {
      throw tools::UsageError("--print and --csv take only the file and --unit");
    }
    // The kind of file is settled first, and both kinds end up as an ArrayFile, so the listing
    // code need not know which it was.
    const files::ArrayFile file =
        files::is_element_table(o.print) ? files::open_element_table(o.print) : files::ArrayFile::open(o.print);
    std::cout << (o.csv ? tools::csv_array(file, o.lattice.unit) : tools::print_array(file, o.lattice.unit));
    // Output is buffered, so a full disk may show only when the buffer is written out. Flushing
    // before the stream is tested lets the exit status report it.
    std::cout.flush();
    return std::cout ? tools::kExitOk : tools::kExitBadInput;
  }
  if (o.output.empty()) throw tools::UsageError("name the array file to write with -o FILE");
  if (o.error_option && o.perturb.empty()) throw tools::UsageError("the error options go with --perturb SOURCE");
  if (!o.perturb.empty()) {
    // The element positions and the frequency come from SOURCE, so options that would set them are
    // refused rather than ignored.
    if (!o.table.empty() || o.lattice_option || o.shape_option || o.frequency) {
      throw tools::UsageError("--perturb takes only -o and the error options");
    }
    const files::ArrayFile source = files::ArrayFile::open(o.perturb);
    std::vector<numeric::Complex> c;
    // Elements are numbered from 1 in the file but from 0 in the vector: c[0] holds element 1.
    for (int i = 1; i <= source.element_count(); ++i) c.push_back(source.element(i).coefficient);
    std::vector<numeric::Complex> perturbed;
    try {
      // The last argument is the trial number; 0 gives the draws that the usage text promises to
      // match.
      perturbed = array::perturbed_coefficients(c, o.errors, 0);
    } catch (const std::invalid_argument& e) {
      // Error settings the model rejects come from the command line, so they are reported as a
      // usage error.
      throw tools::UsageError(e.what());
    }
    files::RunFileSet run_files;
    run_files.note_input("the source array file", o.perturb);
    run_files.take_output("the array file", o.output);
    // Written whole: a longer earlier file keeps no records of its own beyond the new end.
    files::replace_file_atomically(o.output, files::adjusted_copy(source, perturbed));
    int failed = 0;
    // Counts zeros in the result, so an element that was already unfed in SOURCE is included and
    // the number can exceed the failures asked for.
    for (const numeric::Complex& x : perturbed) failed += x.re == 0.0f && x.im == 0.0f ? 1 : 0;
    if (!o.quiet) {
      std::fprintf(stderr, "mkarray: wrote %zu elements to %s: %s perturbed, %d with zero coefficient\n",
                   perturbed.size(), o.output.c_str(), o.perturb.c_str(), failed);
    }
    return tools::kExitOk;
  }
  if (!o.frequency) throw tools::UsageError("give the file frequency with --freq GHZ");
  // The negated comparison also stops a NaN, which would slip through the range test below because
  // both of its comparisons would be false.
  if (!(*o.frequency > 0.0)) throw tools::UsageError("--freq must be a frequency above 0 GHz");
  if (*o.frequency < capacity::kLowestFrequencyGHz || *o.frequency > capacity::kHighestFrequencyGHz) {
    throw tools::UsageError("--freq " + files::value_text(*o.frequency) + " GHz is outside what the programs take, " +
                            files::value_text(capacity::kLowestFrequencyGHz) + " to " +
                            files::value_text(capacity::kHighestFrequencyGHz) + " GHz");
  }
  if (!o.table.empty() && (o.lattice_option || o.shape_option))
    throw tools::UsageError("--table does not go with lattice or shape options");
  // From here on the name of the output alone decides the format, and with it the limit on the
  // number of elements.
  const bool table_out = writes_table(o.output);

  std::vector<layout::PlacedElement> elements;
  std::string what;
  if (!o.table.empty()) {
    elements = tools::read_table(o.table, o.lattice.unit, *o.frequency);
    // read_table judges each line alone; faults between elements, such as two at the same
    // position, can be found only with the whole table at hand. Its limit on elements holds even
    // when the output is a .csv file.
    layout::check_elements(elements, o.table == "-" ? "standard input" : o.table);
    what = "from table " + o.table + " (positions in " + layout::unit_name(o.lattice.unit) + ")";
  } else {
    elements = built_elements(o, table_out, what);
  }

  std::vector<files::ArrayElement> records;
  // Only the element itself goes into the file; the origin, which says where it came from, is
  // dropped here.
  for (const layout::PlacedElement& p : elements) records.push_back(p.element);
  files::RunFileSet run_files;
  // Standard input has no file name to note.
  if (!o.table.empty() && o.table != "-") run_files.note_input("the table", o.table);
  // Reached only after all elements are built and checked, so a refused table or layout has
  // written nothing to the output.
  run_files.take_output("the array file", o.output);
  // The file holds the frequency as a float, while the positions were computed with the double
  // given on the command line.
  if (table_out) files::write_element_table(o.output, static_cast<float>(*o.frequency), records);
  else files::write_array_file(o.output, static_cast<float>(*o.frequency), records);
  // What was written is a message, not data: standard error, as every tool's messages.
  if (!o.quiet) {
    std::fprintf(stderr, "mkarray: wrote %zu elements at %g GHz to %s: %s\n", records.size(), *o.frequency,
                 o.output.c_str(), what.c_str());
  }
  // Only a note: the file is already written and the exit status stays 0. Element tables are left
  // out, since veskan and vorkan do not read them.
  if (!table_out && o.output.size() > static_cast<std::size_t>(capacity::kFileNameChars)) {
    std::fprintf(stderr, "mkarray: note: the programs take file names of at most %d characters; '%s' has %zu\n",
                 capacity::kFileNameChars, o.output.c_str(), o.output.size());
  }
  return tools::kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
  return tools::tool_main("mkarray", kUsage, argc, argv, [argc](tools::Arguments& args) {
    // With argc below 2 there is only the program name; the check gives a plainer message than the
    // missing -o that run would report.
    if (argc < 2) throw tools::UsageError("nothing to do");
    Options o = parse(args);
    // parse has no branch for -q, so the setting is fetched from the argument reader, after parse
    // has gone through the whole command line.
    o.quiet = args.quiet();
    return run(o);
  });
}
