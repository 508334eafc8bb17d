#pragma once
// The band of a run over frequencies, for its page: the pictures of band_reflection.csv and
// band_gain.csv (svg/band_charts.hpp; drawn beside the tables when the folder lacks them)
// and the bands where the VSWR stays at or below 2, of the isolated patch and of the worst
// element at each scan direction and over them all.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "run_folder.hpp"

namespace tools::report {

inline constexpr std::uintmax_t kMostBandTableBytes = 16u << 20;  // a band table read, at most

struct BandRow {
  std::string trace;     // "isolated patch", "worst element, scan theta = 30, phi = 0 deg", ...
  std::string passband;  // svg::band::passband_text
};

struct BandFigures {
  bool present = false;             // the folder holds band_reflection.csv
  std::string steering;             // as the table says it, or empty
  double first_ghz = 0, last_ghz = 0;
  std::size_t frequencies = 0;
  std::vector<BandRow> rows;
  std::vector<std::string> pictures;  // band_*.svg of the folder, in page order
  std::vector<std::string> drawn;     // those runreport drew from the tables now
  std::string refused;                // why a table could not be read, or empty
};

// The names of the pictures band_figures draws.
bool is_band_picture(const std::string& name);

// Draws the band pictures into the folder of `run` when it holds band_reflection.csv and
// none of them (each written whole under a temporary name); returns the names drawn. A
// table that cannot be read draws nothing (band_figures says why).
std::vector<std::string> draw_missing_band_pictures(const RunFolder& run);

// What the page shows of the band; `drawn` the pictures runreport drew.
BandFigures band_figures(const RunFolder& run, const std::vector<std::string>& drawn = {});

// The same from the tables' text (the gain table may be empty). Used by band_figures and the tests.
BandFigures band_figures_from(const std::string& reflection, const std::string& gain);

}  // namespace tools::report
