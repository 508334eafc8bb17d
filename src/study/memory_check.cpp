#include "study/memory_check.hpp"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "study/array_analyses.hpp"
#include "coupling/mutual_fill.hpp"
#include "study/solver.hpp"

namespace study {

MemoryNeed memory_need(const Study& study, int n) {
  const auto nn = static_cast<std::uint64_t>(n);
  constexpr std::uint64_t kComplex = 8;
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
  // The array analyses: the active reflection's block of directions (excitations,
  // currents, Gamma), the embedded patterns' currents of every element driven alone, and
  // for an uncoupled scan the matrix of elements without coupling with its factors.
  const Analyses& a = study.analyses;
  if (a.active_reflection) need.working += 3 * kReflectionBlock * nn * kComplex;
  if (a.embedded_patterns) need.working += 2 * nn * nn * kComplex;
  if (!study.scan.coupled && (a.active_reflection || a.embedded_patterns || a.monte_carlo))
    need.working += 3 * nn * nn * kComplex;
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
  return static_cast<std::uint64_t>(v * scale);
}

std::optional<std::string> memory_refusal(const MemoryNeed& need, std::uint64_t available, int n) {
  if (need.total() <= available) return std::nullopt;
  return "An array of " + std::to_string(n) + " elements needs " + bytes_text(need.total()) + " (" +
         bytes_text(need.matrices) + " for the admittance matrix and its factors, " + bytes_text(need.working) +
         " working storage); " + bytes_text(available) + " is available. Nothing was computed.";
}

}  // namespace study
