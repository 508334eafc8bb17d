#pragma once
// The two tables of a run over a frequency band, as the band pictures and the run page
// read them: the reflection of the isolated patch, the centre element and the worst
// element at each scan direction (band_reflection.csv), and the gain and beam direction of
// each scan direction (band_gain.csv); and the bands where the VSWR stays at or below a
// limit. Plain rows, so that the study's tables and the CSV files both give them.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svg::band {

// One row of band_reflection.csv. `element` is "isolated", "centre" or "worst".
struct ReflectionRow {
  double frequency_ghz = 0;
  std::string element;
  int element_index = 0;
  double theta_deg = 0, phi_deg = 0;  // the scan direction
  double gamma_abs = 0, vswr = 0, return_loss_db = 0;
};

// One row of band_gain.csv.
struct GainRow {
  double frequency_ghz = 0;
  double theta_deg = 0, phi_deg = 0;  // the scan direction asked for
  double directivity_dbi = 0, realized_gain_dbi = 0;
  double beam_theta_deg = 0, beam_phi_deg = 0;  // where the beam's peak is
};

struct BandTables {
  std::vector<ReflectionRow> reflection;
  std::vector<GainRow> gain;
  std::string steering;  // how the beam is steered, in words ("phase shifters set at 10 GHz"); empty: not said
};

// The columns each table must hold, in the order the CSV files write them.
inline constexpr const char* kReflectionColumns[] = {"frequency_ghz", "element",  "element_index", "theta_deg",
                                                     "phi_deg",       "gamma_abs", "vswr",          "return_loss_db"};
inline constexpr const char* kGainColumns[] = {"frequency_ghz",     "theta_deg",      "phi_deg",     "directivity_dbi",
                                               "realized_gain_dbi", "beam_theta_deg", "beam_phi_deg"};

// The rows of the CSV text of band_reflection.csv or band_gain.csv: '#' lines, a header
// row naming at least the columns above (in any order), then one row per line; an empty
// field reads as NaN. Throws files::DataError naming `source`, the line and the column of
// what cannot be read.
std::vector<ReflectionRow> read_reflection_csv(std::string_view text, const std::string& source);
std::vector<GainRow> read_gain_csv(std::string_view text, const std::string& source);

// How the beam was steered, as the '#' lines of a table say it after "steering: " (up to
// the end of the sentence or a remark in parentheses: "# steering: phase shifters set at
// 10 GHz (the beam squints)" gives "phase shifters set at 10 GHz"); empty when they do not.
std::string steering_of(std::string_view text);

// A range of frequencies where the VSWR is at or below the limit. An edge that is the
// first or last frequency of the sweep with the VSWR still within the limit is `open`:
// the band may reach beyond it.
struct Passband {
  double low_ghz = 0, high_ghz = 0;
  bool low_open = false, high_open = false;
};

// The passbands of one trace (frequencies rising, one VSWR each; NaN breaks a band). An
// edge between two samples is where the straight line between them crosses the limit.
std::vector<Passband> passbands(const std::vector<double>& frequency_ghz, const std::vector<double>& vswr, double limit);

// A band in words for titles and tables: "9.85 to 10.15 GHz (300 MHz)", an open edge as
// "below 9.5" / "above 10.5", none as "none in the sweep".
std::string passband_text(const std::vector<Passband>& bands);

// One trace of the reflection table: the VSWR at each frequency of one element kind
// ("isolated", "centre", "worst") at one scan direction (ignored for "isolated", which
// does not scan), frequencies rising. Frequencies without a row are left out.
struct VswrTrace {
  std::vector<double> frequency_ghz, vswr, return_loss_db;
  int element_index = 0;  // the element of the first row (the worst element may change with frequency)
};
VswrTrace vswr_trace(const std::vector<ReflectionRow>& rows, const std::string& element,
                     std::optional<std::pair<double, double>> direction);

// The scan directions of the table (theta, phi), in the order each first comes.
std::vector<std::pair<double, double>> scan_directions(const std::vector<ReflectionRow>& rows);
std::vector<std::pair<double, double>> scan_directions(const std::vector<GainRow>& rows);

// A direction is within a scan cone when its theta is at most the cone's plus this (deg):
// the tables' angles are floats, 45 deg read back as 45.000001.
inline constexpr double kConeSlackDeg = 1e-4;
inline bool within_cone(double theta_deg, std::optional<double> cone_deg) {
  return !cone_deg || theta_deg <= *cone_deg + kConeSlackDeg;
}

// The worst element's VSWR over the directions within `cone_deg` of broadside (all when
// none) at each frequency: the envelope the designer's band is set by.
VswrTrace worst_over_cone(const std::vector<ReflectionRow>& rows, std::optional<double> cone_deg);

}  // namespace svg::band
