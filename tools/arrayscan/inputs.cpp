#include "inputs.hpp"

#include <algorithm>
#include <stdexcept>

#include "console/units.hpp"
#include "files/array_file.hpp"
#include "files/current_file.hpp"
#include "files/fatal_error.hpp"
#include "files/file_identity.hpp"
#include "files/private_files.hpp"
#include "numeric/capacities.hpp"
#include "study/bounds.hpp"
#include "study/coupling_study.hpp"
#include "svg/svg.hpp"

namespace scan_tool {
namespace {

// The matrix filled with the element model of --model and factorised, by the study layer
// as every front end fills one; the patches that touch or overlap are warned of.
void fill_network(const Options& o, float fnorm, Inputs& in) {
  const float metres = console::length_unit(o.units).metres;
  // The fill writes the element current model to a scratch file and reads it back: the
  // file is made in a folder of this run alone, removed on every path.
  files::PrivateScratch scratch("arrayscan");
  try {
    in.study = study::CouplingStudy::fill(o.array, o.model != "veskan", o.patch, metres, fnorm,
                                          scratch.file("element.cur"), 0);
  } catch (const study::ElementParameterError& e) {
    // Named as the option the user gave: --length, --width, --ratio-db.
    std::string option = "--" + e.key();
    std::replace(option.begin(), option.end(), '_', '-');
    throw tools::UsageError(option + " " + files::value_text(e.value()) + ": " + e.refusal());
  } catch (const std::invalid_argument& e) {
    throw tools::InputError(std::string("'") + o.array + "': " + e.what());
  }
  if (const std::optional<std::string>& overlap = in.study->overlap_warning())
    std::fprintf(stderr, "arrayscan: %s\n", overlap->c_str());
  in.study->factorise(0, [&in] { ++in.singular_rows; });
  in.model = in.study->current_model();
  in.has_model = true;
}

// A coupling-matrix file saved by veskan or vorkan, taken with its factors; its FNORM.
float load_network(const Options& o, Inputs& in) {
  in.study = study::CouplingStudy::reserve(capacity::kLdim);
  return in.study->load_matrix(o.matrix).fnorm;
}

// The operating frequency must lie where the programs take one, as the programs ask.
void check_operating_frequency(const Options& o, const files::ArrayFile& file, float fnorm) {
  const double operating_ghz = static_cast<double>(file.frequency_ghz()) * fnorm;
  if (study::bounds::operating_frequency(operating_ghz)) {
    throw tools::UsageError("--fnorm " + files::value_text(o.fnorm.value_or(1.0)) + " gives " +
                            files::value_text(operating_ghz) + " GHz with the array file's " +
                            files::value_text(file.frequency_ghz()) + " GHz; operating frequencies are " +
                            study::bounds::operating_frequencies());
  }
}

}  // namespace

void load(const Options& o, Inputs& in) {
  const files::ArrayFile file = files::ArrayFile::open(o.array);
  float fnorm = o.fnorm ? static_cast<float>(*o.fnorm) : 1.0f;
  check_operating_frequency(o, file, fnorm);
  in.file_ghz = file.frequency_ghz();
  // The infinite array fills no matrix of its own; the finite array's only for --finite.
  if (!o.model.empty() && (o.command != "infinite" || o.finite)) {
    if (const auto pair = files::find_coincident_elements(file)) {
      throw tools::InputError("elements " + std::to_string(pair->first) + " and " + std::to_string(pair->second) +
                              " of '" + o.array + "' stand at the same place: their coupling is not defined");
    }
    fill_network(o, fnorm, in);
    in.network = in.study->network();
  } else if (!o.matrix.empty()) {
    const float saved_fnorm = load_network(o, in);
    if (in.study->size() != file.element_count()) {
      throw tools::InputError("the matrix '" + o.matrix + "' is for " + std::to_string(in.study->size()) +
                              " elements, the array '" + o.array + "' has " + std::to_string(file.element_count()));
    }
    if (!o.fnorm) {
      fnorm = saved_fnorm;
    } else if (fnorm != saved_fnorm) {
      // The matrix holds the coupling at its own frequency; the scan is phased at the other.
      std::fprintf(stderr, "arrayscan: warning: the matrix '%s' was saved at normalised frequency %s, not --fnorm %s\n",
                   o.matrix.c_str(), files::value_text(saved_fnorm).c_str(), files::value_text(fnorm).c_str());
    }
    in.network = in.study->network();
  } else {
    in.network = array::CoupledNetwork::uncoupled(file.element_count());
  }
  in.layout = array::ArrayLayout::from_file(file, fnorm, o.bits);
  if (in.singular_rows > 0) {
    std::fprintf(stderr, "arrayscan: warning: the matrix has %d row(s) of zeros; its solutions are not to be trusted\n",
                 in.singular_rows);
  }
  if (!o.currents.empty()) {
    in.model = files::CURCOM(o.currents);
    in.has_model = true;
  }
  for (int e : o.elements) {
    if (e > file.element_count()) {
      throw tools::UsageError("element " + std::to_string(e) + " is not in the array of " +
                              std::to_string(file.element_count()));
    }
  }
}


void write_out(const std::string& name, const std::string& text) { tools::svg::write_file(name, text); }

std::string fmt(double v, int decimals) {
  if (std::isnan(v)) return "nan";
  if (std::isinf(v)) return v > 0 ? "inf" : "-inf";
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

}  // namespace scan_tool
