#pragma once
// The pictures of a run over a frequency band (svg/band_charts.hpp: band_vswr.svg,
// band_gain.svg, band_active_vswr.svg) from the band tables as the runner hands them to
// every sink (study::Table): the reflection table (frequency_ghz, element, element_index,
// theta_deg, phi_deg, gamma_abs, vswr, return_loss_db) and the gain table (frequency_ghz,
// theta_deg, phi_deg, directivity_dbi, realized_gain_dbi, beam_theta_deg, beam_phi_deg).
//
// The file sink calls write_band_pictures when the study asks for pictures (format "svg"),
// once it holds both tables, with its own path() so that no picture replaces an input or
// an output already written:
//   write_band_pictures(&reflection, &gain, {steering_in_words, scan_cone_deg},
//                       [&](const std::string& name) { return path(name); });

#include <functional>
#include <string>
#include <vector>

#include "study/table.hpp"
#include "svg/band_charts.hpp"
#include "svg/band_tables.hpp"

namespace study {

// The rows of the two tables (either may be null: no rows of it). Throws files::DataError
// naming the table and the column when one the pictures read is missing or of another kind.
svg::band::BandTables band_chart_tables(const Table* reflection, const Table* gain, const std::string& steering);

// Writes each picture the tables give at path_of(its name), whole under a temporary name
// and then renamed; returns the names written.
std::vector<std::string> write_band_pictures(const Table* reflection, const Table* gain,
                                             const svg::band::ChartOptions& options,
                                             const std::function<std::string(const std::string&)>& path_of);

}  // namespace study
