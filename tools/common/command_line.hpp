#pragma once
// Command-line reading shared by the companion tools: options with values, numbers read
// strictly (the whole text must be a finite number), and the usage error that every tool
// reports with a pointer to its --help and exit status 2.

#include <charconv>
#include <cmath>
#include <iostream>
#include <limits>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "files/binary_file.hpp"
#include "files/fatal_error.hpp"
#include "files/output_file.hpp"
#include "files/text_input.hpp"
#include "tool_errors.hpp"
#include "patcharray_version.hpp"

namespace tools {

// Exit statuses of every tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;  // an input file is refused, unreadable, truncated or of the wrong kind
inline constexpr int kExitUsage = 2;     // the command line is wrong

// The arguments of one run, read left to right, by the usual conventions: an option's
// value may follow it or be attached ("--trials=50"), "--" ends the options (what follows
// is a name even when it starts with '-'), and -q/--quiet and -v/--verbose are taken by
// every tool alike.
class Arguments {
 public:
  Arguments(int argc, char** argv) {
    bool options = true;
    for (int i = 1; i < argc; ++i) {
      std::string a = argv[i];
      if (options && a == "--") {
        options = false;
      } else if (options && (a == "-q" || a == "--quiet")) {
        quiet_ = true;
      } else if (options && (a == "-v" || a == "--verbose")) {
        verbose_ = true;
      } else if (const std::size_t eq = a.find('='); options && a.rfind("--", 0) == 0 && eq != std::string::npos) {
        const std::string name = a.substr(0, eq);
        if (name == "--quiet" || name == "--verbose") refused_ = "option " + name + " takes no value";
        else args_.push_back({name, true, a.substr(eq + 1)});
      } else {
        const bool option = options && a.size() > 1 && a[0] == '-';
        args_.push_back({std::move(a), option, std::nullopt});
      }
    }
  }

  // Whether every argument has been read; an attached value that no option took is refused.
  bool done() {
    refuse_unused_value();
    return next_ >= args_.size();
  }
  std::string next() {
    refuse_unused_value();
    current_ = next_;
    return args_[next_++].text;
  }
  // Whether the argument just read is an option (it starts with '-' and stands before "--");
  // a lone "-" (standard input or output) is a name.
  bool is_option() const { return current_ < args_.size() && args_[current_].option; }
  // The value attached to the option just read ("--png=plot.png"), for an option whose value
  // may be left out; the value is then taken.
  std::optional<std::string> attached_value() {
    if (current_ >= args_.size() || !args_[current_].attached) return std::nullopt;
    return std::exchange(args_[current_].attached, std::nullopt);
  }
  bool quiet() const { return quiet_; }
  bool verbose() const { return verbose_; }

  // The value that must follow `option` (or be attached to it).
  std::string value_of(std::string_view option) {
    if (auto v = attached_value()) return *v;
    if (next_ >= args_.size()) throw UsageError("option " + std::string(option) + " needs a value");
    return args_[next_++].text;
  }
  double real_of(std::string_view option) {
    const std::string v = value_of(option);
    double x = 0;
    if (!files::read_real(v, x)) throw UsageError("option " + std::string(option) + ": '" + v + "' is not a number");
    return x;
  }
  // A real number from `low` to `high`; refused naming the option, the value as written
  // and the range.
  double real_within(std::string_view option, double low, double high) {
    const std::string v = peek_value();
    const double x = real_of(option);
    if (!(x >= low && x <= high)) {
      throw UsageError("option " + std::string(option) + ": " + v + " is outside " + files::value_text(low) + " to " +
                       files::value_text(high));
    }
    return x;
  }
  // A whole number that an int holds; a larger one is refused as the user wrote it.
  int int_of(std::string_view option) {
    const std::string v = peek_value();
    const long n = integer_of(option);
    if (n < std::numeric_limits<int>::min() || n > std::numeric_limits<int>::max()) {
      throw UsageError("option " + std::string(option) + ": " + v + " is too large");
    }
    return static_cast<int>(n);
  }
  long integer_of(std::string_view option) {
    const std::string v = value_of(option);
    long n = 0;
    if (!files::read_integer(v, n)) throw UsageError("option " + std::string(option) + ": '" + v + "' is not a whole number");
    return n;
  }

 private:
  struct Argument {
    std::string text;
    bool option = false;
    std::optional<std::string> attached;  // the value after '=' of "--name=value"
  };
  // The text of the value that value_of would take next, for messages.
  std::string peek_value() const {
    if (current_ < args_.size() && args_[current_].attached) return *args_[current_].attached;
    return next_ < args_.size() ? args_[next_].text : std::string();
  }
  void refuse_unused_value() {
    if (!refused_.empty()) throw UsageError(std::exchange(refused_, std::string()));
    if (current_ < args_.size() && args_[current_].attached) {
      const std::string option = args_[current_].text;
      args_[current_].attached.reset();
      throw UsageError("option " + option + " takes no value");
    }
  }

  std::vector<Argument> args_;
  std::size_t next_ = 0;
  std::size_t current_ = static_cast<std::size_t>(-1);
  bool quiet_ = false, verbose_ = false;
  std::string refused_;  // a wrong argument met while splitting, refused at the first read
};

// The text of the input file `name`, read bounded to `limit` bytes (a FIFO nobody writes
// reads as empty instead of waiting); a file that is missing or cannot be opened is
// refused with `cannot_open`.
inline std::string read_input_text(const std::string& name, const std::string& kind, std::size_t limit,
                                   const std::string& cannot_open) {
  try {
    return files::read_text_file(name, kind, limit);
  } catch (const files::FatalError& e) {
    if (e.kind() == "not found" || e.kind() == "open") throw InputError(cannot_open);
    throw;
  }
}

// The main of a tool: -h or --help prints `usage`, --version the tool's name and the
// version of the programs; otherwise `run` works on the
// arguments. A wrong command line, a refused input and a file failure become a message
// on standard error, named by the tool, and the tool's exit status.
template <class Run>
int tool_main(std::string_view name, std::string_view usage, int argc, char** argv, const Run& run) {
  for (int i = 1; i < argc; ++i) {
    const std::string_view a = argv[i];
    if (a == "-h" || a == "--help") {
      std::cout << usage;
      return kExitOk;
    }
    if (a == "--version") {
      std::cout << name << ' ' << pa::kVersion << '\n';
      return kExitOk;
    }
  }
  // An interrupted tool leaves no partial output and no temporary file.
  files::remove_temporaries_on_signals();
  try {
    Arguments args(argc, argv);
    return run(args);
  } catch (const files::RequestError& e) {  // UsageError, or a request the engine cannot build
    std::cerr << name << ": " << e.what() << "\nTry '" << name << " --help'.\n";
    return kExitUsage;
  } catch (const files::DataError& e) {  // InputError, or data the engine refuses
    std::cerr << name << ": " << e.what() << "\n";
    return kExitBadInput;
  } catch (const files::FatalError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return kExitBadInput;
  } catch (const std::bad_alloc&) {
    // The outputs are written whole: whatever was being written is gone with its temporary file.
    std::cerr << name << ": out of memory: the system refused an allocation; nothing more was computed and no partial "
                         "output is left\n";
    return kExitBadInput;
  }
}

}  // namespace tools
