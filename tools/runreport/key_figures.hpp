#pragma once
// The key figures of a run's beams for the top of its page, one row per scan direction:
// directivity and realized gain (dBi), the coupled efficiency (dB), the half-power beamwidths in
// the plane of scan and across it (degrees) and the peak sidelobe (dB relative to the
// beam peak). They come from a table of beam figures in the folder (arraystudy's
// beam_figures.csv, or the CSV of `arrayscan figures`, written in the same layout by the
// same writer); without one, the scan directions
// and coupled efficiencies of the report stand alone and the page says how to add the rest.

#include <optional>
#include <string>
#include <vector>

#include "run_folder.hpp"

namespace tools::report {

struct BeamRow {
  double theta_deg = 0.0, phi_deg = 0.0;  // scan direction
  // Each figure absent when its source does not give it; NaN as the source writes it
  // (no half-power point), -Infinity for no sidelobe.
  std::optional<double> directivity_dbi, realized_gain_dbi, efficiency_db, beamwidth_scan_deg, beamwidth_cross_deg,
      sidelobe_db;
};

struct KeyFigures {
  std::string source;          // the file the figures were read from, or empty: none
  std::vector<BeamRow> rows;   // in the source's order
  std::optional<double> operating_ghz;  // from the report: file frequency x normalised frequency
  std::vector<std::string> too_large;   // tables not read for their size (more than kMostTableBytes)
};

inline constexpr std::uintmax_t kMostTableBytes = 1u << 20;  // a table of beam figures read, at most

// Reads the figures of `run` (a CSV of at most 1 MiB is read; a longer one is left out
// and named in too_large, for the page to say).
KeyFigures key_figures(const RunFolder& run);

// The same from text already read: `table` a CSV of beam figures (or empty), `report` a
// program's report (or empty). Used by key_figures and by the tests.
KeyFigures key_figures_from(const std::string& table_name, const std::string& table, const std::string& report);

}  // namespace tools::report
