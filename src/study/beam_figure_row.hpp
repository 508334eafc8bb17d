#pragma once
// The beam figures of one scan direction as a row of numbers, with the names of its
// columns: the one layout of beam_figures.csv and .npy and of the Python package's arrays.
// A figure without a value (no sidelobe direction, no grating-lobe onset, no incident wave)
// is NaN; a beam without sidelobes has the level -Infinity.

#include <array>
#include <cmath>
#include <limits>

#include "array/beam_figures.hpp"

namespace study {

inline constexpr std::array<const char*, 16> kBeamFigureColumns = {
    "directivity",         "directivity_dbi",        "coupled_efficiency",
    "directivity_times_efficiency_dbi",              "beamwidth_scan_plane_deg",
    "beamwidth_cross_plane_deg",                     "peak_sidelobe_db",
    "sidelobe_theta_deg",  "sidelobe_phi_deg",       "scan_plane_sidelobe_db",
    "cross_plane_sidelobe_db",                       "grating_lobes",
    "grating_onset_deg",   "realized_gain_dbi",      "accepted_share",
    "peak_sidelobe_besides_grating_db"};

using BeamFigureRow = std::array<float, kBeamFigureColumns.size()>;

inline BeamFigureRow beam_figure_row(const array::BeamFigures& f) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // A beam without sidelobes has no sidelobe direction either.
  const bool sidelobe = std::isfinite(f.sidelobe.level_db);
  return {static_cast<float>(f.directivity),
          static_cast<float>(f.directivity_db),
          f.efficiency,
          static_cast<float>(f.directivity_efficiency_db),
          static_cast<float>(f.beamwidth_deg[0]),
          static_cast<float>(f.beamwidth_deg[1]),
          static_cast<float>(f.sidelobe.level_db),
          sidelobe ? f.sidelobe.theta_deg : nan,
          sidelobe ? f.sidelobe.phi_deg : nan,
          static_cast<float>(f.plane_sidelobe[0].level_db),
          static_cast<float>(f.plane_sidelobe[1].level_db),
          static_cast<float>(f.grating_lobes.size()),
          f.grating_onset_deg.value_or(nan),
          static_cast<float>(f.realized_gain_db),
          f.accepted_share ? static_cast<float>(*f.accepted_share) : nan,
          static_cast<float>(f.sidelobe_besides_grating.level_db)};
}

}  // namespace study
