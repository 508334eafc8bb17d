#include "study/figure_tables.hpp"

#include "study/csv_table.hpp"

namespace study {

std::string direction_columns() { return "direction,scan_theta_deg,scan_phi_deg"; }

std::string direction_lead(std::size_t k, const ScanDirection& d) {
  return std::to_string(k + 1) + "," + csv::field(d.theta) + "," + csv::field(d.phi) + ",";
}

const char* const kBeamFiguresWhat =
    "figures of the beam of each scan direction: directivity (power ratio and dBi), coupled efficiency (power "
    "ratio), directivity times the coupled efficiency (dBi; not a gain: the coupled efficiency ignores the "
    "current phases and can exceed 1), half-power beamwidths in the plane of scan and across it (none: no "
    "half-power point), the peak sidelobe relative to the beam peak over the hemisphere (with its direction) "
    "and in the two planes, every lobe but the main beam counted (-Infinity: no sidelobe), the number of grating "
    "lobes in visible space and the scan theta at which the first enters in the plane of scan (none: none before "
    "90), the realized gain D (1 - sum|b|^2/sum|a|^2) from the power balance at the ports and that accepted share "
    "(none when no wave is incident), and the peak sidelobe besides the grating lobes; none is an empty field "
    "in CSV, NaN in NumPy";

std::string beam_figure_columns() {
  std::string text;
  for (const char* name : kBeamFigureColumns) {
    if (!text.empty()) text += ',';
    text += name;
  }
  return text;
}

TrialRow trial_row(const array::TrialFigures& f) {
  return {static_cast<float>(f.sidelobe_db), static_cast<float>(f.directivity_db), f.efficiency,
          static_cast<float>(f.realized_gain_db)};
}

namespace {

StatisticsRow statistics(double nominal, const array::Distribution& d) {
  const double v[kStatisticsColumns.size()] = {nominal, d.mean, d.sd, d.min, d.p10, d.median, d.p90, d.max};
  StatisticsRow row;
  for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<float>(v[i]);
  return row;
}

}  // namespace

std::array<StatisticsRow, kStatisticsFigures.size()> monte_carlo_statistics(const array::MonteCarloResult& r) {
  return {statistics(r.nominal.sidelobe_db, r.sidelobe_db), statistics(r.nominal.directivity_db, r.directivity_db),
          statistics(r.nominal.efficiency, r.efficiency),
          statistics(r.nominal.realized_gain_db, r.realized_gain_db), statistics(0.0, r.realized_gain_change_db)};
}

std::string monte_carlo_model(const MonteCarlo& m) {
  std::string failed;
  for (int e : m.failed) {
    if (!failed.empty()) failed += ' ';
    failed += std::to_string(e);
  }
  if (failed.empty()) failed = "none";
  return std::to_string(m.trials) + " trials, seed " + std::to_string(m.seed) + ", amplitude sd " +
         csv::field(static_cast<float>(m.amplitude_sd_db)) + " dB, phase sd " +
         csv::field(static_cast<float>(m.phase_sd_deg)) + " deg, failed share " +
         csv::field(static_cast<float>(m.failed_share)) + ", failed in every trial: " + failed;
}

std::string trials_what(const MonteCarlo& m) {
  return "Monte-Carlo trials, " + monte_carlo_model(m) + "; trial k draws from seed + k";
}

std::string trials_columns() {
  std::string text = direction_columns() + ",trial";
  for (const char* name : kTrialColumns) {
    text += ',';
    text += name;
  }
  return text;
}

}  // namespace study
