/*
 * Checks the command line against the array file and gathers what the commands need to know about
 * it. load opens the file, refuses an operating frequency out of bounds, then refuses element
 * numbers beyond the array, so an Inputs is returned only when these checks pass. The remaining
 * functions turn numbers into text and write finished text to a named file.
 */
#include "inputs.hpp"

#include <cmath>
#include <stdexcept>

#include "files/array_file.hpp"
#include "files/fatal_error.hpp"
#include "study/bounds.hpp"
#include "svg/svg.hpp"

namespace scan_tool {
namespace {

// The operating frequency must lie where the programs take one, as the programs ask.
void check_operating_frequency(const Options& o, const files::ArrayFile& file, float fnorm) {
  const double operating_ghz = static_cast<double>(file.frequency_ghz()) * fnorm;
  // A true result means out of bounds. A 10 GHz file with --fnorm 1.05 is tested at 10.5 GHz.
  if (study::bounds::operating_frequency(operating_ghz)) {
    throw tools::UsageError("--fnorm " + files::value_text(o.fnorm.value_or(1.0)) + " gives " +
                            files::value_text(operating_ghz) + " GHz with the array file's " +
                            files::value_text(file.frequency_ghz()) + " GHz; operating frequencies are " +
                            study::bounds::operating_frequencies());
  }
}

}  // namespace

Inputs load(const Options& o) {
  const files::ArrayFile file = files::ArrayFile::open(o.array);
  check_operating_frequency(o, file, o.fnorm ? static_cast<float>(*o.fnorm) : 1.0f);
  Inputs in;
  in.elements = file.element_count();
  in.file_ghz = file.frequency_ghz();
  // Currents always count as a model. A model file does not for infinite without --finite, which
  // has no finite array to solve.
  in.has_model = !o.currents.empty() || (!o.model.empty() && (o.command != "infinite" || o.finite));
  for (int e : o.elements) {
    // Elements count from 1, so 64 is the last valid number in an array of 64.
    if (e > in.elements)
      throw tools::UsageError("element " + std::to_string(e) + " is not in the array of " + std::to_string(in.elements));
  }
  for (int e : o.errors.failed) {
    if (e > in.elements) throw tools::UsageError("--fail: element " + std::to_string(e) + " is not in the array");
  }
  return in;
}

void write_out(const std::string& name, const std::string& text) { svg::write_file(name, text); }

std::string fmt(double v, int decimals) {
  // Handled apart because printf's spelling of these values varies, for example "-nan".
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace scan_tool
