#include "study/memory_check.hpp"

#include <cmath>
#include <limits>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "study/analyses/registry.hpp"
#include "coupling/mutual_fill.hpp"
#include "numeric/scattering.hpp"
#include "study/solver.hpp"

namespace study {

namespace {

constexpr std::uint64_t kComplex = 8;

void add_output(MemoryNeed& need, const std::string& what, std::uint64_t bytes) {
  need.working += bytes;
  need.outputs.emplace_back(what, bytes);
}

std::uint64_t points_of(const pattern::SurveyRange& inner, const pattern::SurveyRange& outer) {
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, pattern::range_count(inner))) *
         static_cast<std::uint64_t>(std::max<std::int64_t>(0, pattern::range_count(outer)));
}

// The outputs beside the scan directions' own, one survey grid at a time.
void add_outputs(const Study& study, std::uint64_t nn, MemoryNeed& need) {
  // A survey grid: its directions (24 bytes), the coordinates, dB and degrees (16), and
  // the programs' lines of the report (35 characters a point).
  const bool lines = study.outputs.report || study.outputs.svg;
  const std::uint64_t per_point = (study.outputs.csv || study.outputs.npy ? 40 : 0) + (lines ? 35 : 0);
  // The surveys are made one after another: the largest grid counts.
  std::uint64_t most = 0;
  std::size_t largest = 0;
  for (std::size_t s = 0; s < study.analyses.surveys.size(); ++s) {
    const Survey& v = study.analyses.surveys[s];
    if (points_of(v.inner, v.outer) > most) most = points_of(v.inner, v.outer), largest = s;
  }
  if (most > 0) add_output(need, "survey " + std::to_string(largest + 1) + " of [[analyses.surveys]]", most * per_point);
  // Each analysis that follows the scan directions holds its own (analyses/registry.hpp).
  bool solving = false;
  for (const AnalysisModule& m : analysis_modules()) {
    if (!m.asked(study.analyses)) continue;
    if (m.memory != nullptr) add_output(need, m.table, m.memory(study, nn));
    solving = solving || m.solves;
  }
  // An uncoupled scan's analyses: the matrix of elements without coupling with its factors.
  if (!study.scan.coupled && solving) add_output(need, "the analyses of an uncoupled scan", 3 * nn * nn * kComplex);
  // The S-parameters come a block of rows at a time from the factors of a copy of YMUT
  // (N x N complex floats) and a block of rows of complex doubles; the text is written as it is made.
  if (study.outputs.touchstone)
    add_output(need, "the Touchstone S-parameters ([output] formats \"touchstone\")",
               nn * nn * kComplex + numeric::kScatteringRowsPerBlock * nn * 16 + nn * 8);
}

}  // namespace

MemoryNeed memory_need(const Study& study, int n) {
  const auto nn = static_cast<std::uint64_t>(n);
  MemoryNeed need;
  need.matrices = 2 * nn * nn * kComplex;
  // One fill tile: an id per entry, and at most one displacement and one value per entry,
  // in a hash table kept at most half full.
  const std::uint64_t tile = std::min<std::uint64_t>(nn, coupling::kFillTile);
  need.working = tile * tile * (4 + 8 + 8 + 2 * 12);
  // The right-hand sides and solutions of one batch of directions, the array and its
  // positions, the pattern tables.
  const std::uint64_t batch = std::min<std::uint64_t>(study.scan.directions.size(), kDirectionsPerBatch);
  need.working += 2 * batch * nn * kComplex + nn * (68 + 5 * 4 + 3 * 8) + (64u << 20);
  add_outputs(study, nn, need);
  return need;
}

MemoryNeed structured_memory_need(const Study& study, int n, int extent1, int extent2) {
  const auto nn = static_cast<std::uint64_t>(n);
  MemoryNeed need;
  need.matrices_are = "the structured admittance (one entry per site difference and its transforms)";
  const std::uint64_t differences = static_cast<std::uint64_t>(2 * std::int64_t{extent1} - 1) *
                                    static_cast<std::uint64_t>(2 * std::int64_t{extent2} - 1);
  // The padded grid is at most 7/5 of the differences each way (the next size of small
  // primes); the kernel's transform, the preconditioner's and a work grid.
  const std::uint64_t grid = differences * 2;
  need.matrices = differences * kComplex + 3 * grid * kComplex;
  // The fill's displacements, their values and the computed list (40 bytes a difference);
  // GMRES's restart + 1 Krylov vectors, the residual and two more; the batch of
  // directions; the array and its positions and sites; the pattern tables.
  const std::uint64_t batch = std::min<std::uint64_t>(study.scan.directions.size(), kDirectionsPerBatch);
  need.working = differences * 40 + (30 + 4) * nn * kComplex + 2 * batch * nn * kComplex + nn * (68 + 5 * 4 + 3 * 8 + 8) +
                 (64u << 20);
  add_outputs(study, nn, need);
  return need;
}

std::optional<std::uint64_t> available_memory() {
  std::ifstream in("/proc/meminfo");
  std::string key;
  std::uint64_t value = 0;
  std::string unit;
  while (in >> key >> value) {
    std::getline(in, unit);
    if (key == "MemAvailable:") return value * 1024;
  }
  return std::nullopt;
}

std::string bytes_text(std::uint64_t bytes) {
  char text[32];
  const double b = static_cast<double>(bytes);
  if (b >= 1e9) std::snprintf(text, sizeof text, "%.1f GB", b / 1e9);
  else if (b >= 1e6) std::snprintf(text, sizeof text, "%.1f MB", b / 1e6);
  else std::snprintf(text, sizeof text, "%.0f kB", b / 1e3);
  return text;
}

std::optional<std::uint64_t> parse_bytes(const std::string& text) {
  std::size_t used = 0;
  double v = 0;
  try {
    v = std::stod(text, &used);
  } catch (...) {
    return std::nullopt;
  }
  std::string suffix = text.substr(used);
  double scale = 1;
  if (suffix == "K" || suffix == "k") scale = 1e3;
  else if (suffix == "M") scale = 1e6;
  else if (suffix == "G") scale = 1e9;
  else if (!suffix.empty()) return std::nullopt;
  if (!(v >= 0)) return std::nullopt;
  // A limit beyond what 64 bits count is no limit (a cast of it would wrap round to 0).
  const double bytes = v * scale;
  if (!(bytes < 18446744073709551616.0)) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(bytes);
}

std::string out_of_memory_refusal(const std::string& stage, bool ended) {
  const std::string where = stage.empty() ? "before the first stage"
                            : ended       ? "after the stage '" + stage + "'"
                                          : "in the stage '" + stage + "'";
  return "Out of memory " + where + ": the system refused an allocation (the estimate before the fill is not a promise of the system's); "
         "nothing more was computed and no partial output is left";
}

std::optional<std::string> memory_refusal(const MemoryNeed& need, std::uint64_t available, int n,
                                          const std::string& path) {
  if (need.total() <= available) return std::nullopt;
  std::string largest;
  const auto most = std::max_element(need.outputs.begin(), need.outputs.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; });
  if (most != need.outputs.end() && most->second > 0)
    largest = ", of which " + most->first + " needs " + bytes_text(most->second);
  return "An array of " + std::to_string(n) + " elements needs " + bytes_text(need.total()) + path + " (" +
         bytes_text(need.matrices) + " for " + need.matrices_are + ", " + bytes_text(need.working) +
         " working storage" + largest + "); " + bytes_text(available) + " is available. Nothing was computed.";
}

}  // namespace study

namespace study {

namespace {

// The compressed matrix's bytes per element, measured on sunflower arrays of coupled
// patches at half-wavelength mean spacing with the default tolerance (bench/compressed_path.cpp):
// near and far blocks 6.6 kB at 4096 elements, 11.8 kB at 16 384, 20.9 kB at 65 536,
// growing as about N^0.42; the estimate takes half as much again, for layouts denser or
// more clustered than the sunflower's; and the preconditioner's single-precision factors
// of blocks of up to 256 elements and their neighbours, at most 4 kB per element.
std::uint64_t compressed_matrix_bytes(int n) {
  const double per_element = 1.5 * 200.0 * std::pow(static_cast<double>(std::max(n, 1)), 0.42) + 4096.0;
  return static_cast<std::uint64_t>(per_element * n);
}

}  // namespace

MemoryNeed compressed_memory_need(const Study& study, int n) {
  MemoryNeed need = memory_need(study, n);
  const auto nn = static_cast<std::uint64_t>(n);
  const std::uint64_t tile = std::min<std::uint64_t>(nn, coupling::kFillTile);
  need.working -= tile * tile * (4 + 8 + 8 + 2 * 12);
  // An uncoupled scan's analyses hold no matrix on this path.
  for (auto it = need.outputs.begin(); it != need.outputs.end();) {
    if (it->first == "the analyses of an uncoupled scan") {
      need.working -= it->second;
      it = need.outputs.erase(it);
    } else {
      ++it;
    }
  }
  need.matrices = compressed_matrix_bytes(n);
  need.matrices_are = "the compressed admittance matrix, estimated";
  // GMRES: up to 201 Krylov vectors, the product's per-thread sums and the preconditioner's work.
  need.working += (201 + 2 * 32 + 4) * nn * kComplex;
  return need;
}

std::optional<std::string> compressed_memory_refusal(const MemoryNeed& need, std::uint64_t available, int n) {
  return memory_refusal(need, available, n, " on the compressed path");
}

}  // namespace study
