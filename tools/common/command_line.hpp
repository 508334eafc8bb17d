#pragma once
// Command-line reading shared by the companion tools: options with values, numbers read
// strictly (the whole text must be a finite number), and the usage error that every tool
// reports with a pointer to its --help and exit status 2.

#include <charconv>
#include <cmath>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "files/fatal_error.hpp"
#include "files/text_input.hpp"

namespace tools {

// Exit statuses of every tool.
inline constexpr int kExitOk = 0;
inline constexpr int kExitBadInput = 1;  // an input file is refused, unreadable, truncated or of the wrong kind
inline constexpr int kExitUsage = 2;     // the command line is wrong

// The arguments of one run, read left to right.
class Arguments {
 public:
  Arguments(int argc, char** argv) : args_(argv + 1, argv + argc) {}

  bool done() const { return next_ >= args_.size(); }
  std::string next() { return args_[next_++]; }

  // The value that must follow `option`.
  std::string value_of(std::string_view option) {
    if (done()) throw UsageError("option " + std::string(option) + " needs a value");
    return next();
  }
  double real_of(std::string_view option) {
    const std::string v = value_of(option);
    double x = 0;
    if (!read_real(v, x)) throw UsageError("option " + std::string(option) + ": '" + v + "' is not a number");
    return x;
  }
  long integer_of(std::string_view option) {
    const std::string v = value_of(option);
    long n = 0;
    if (!read_integer(v, n)) throw UsageError("option " + std::string(option) + ": '" + v + "' is not a whole number");
    return n;
  }

 private:
  std::vector<std::string> args_;
  std::size_t next_ = 0;
};

// The main of a tool: -h or --help prints `usage`; otherwise `run` works on the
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
  }
  try {
    Arguments args(argc, argv);
    return run(args);
  } catch (const UsageError& e) {
    std::cerr << name << ": " << e.what() << "\nTry '" << name << " --help'.\n";
    return kExitUsage;
  } catch (const InputError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return kExitBadInput;
  } catch (const files::FatalError& e) {
    std::cerr << name << ": " << e.what() << "\n";
    return kExitBadInput;
  }
}

}  // namespace tools
