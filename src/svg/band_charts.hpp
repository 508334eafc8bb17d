#pragma once
// The pictures of a run over a frequency band, drawn from its two tables (band_tables.hpp):
//   band_vswr.svg         VSWR against frequency of the isolated patch, the centre element
//                         and the worst element at a few scan directions, and the worst
//                         over the scan cone, the VSWR = 2 line marked; the return loss
//                         of the same below it
//   band_gain.svg         realized gain and directivity against frequency per scan
//                         direction; the beam's direction against frequency below it (the
//                         squint of phase shifters set at one frequency)
//   band_active_vswr.svg  the worst element's active VSWR over the scan cone, one u-v map
//                         per frequency (at most kMostMaps, spread over the band), all on
//                         one colour scale, when the scan has kLeastMapDirections or more
// Every title says how the beam is steered when the run says it.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "band_tables.hpp"

namespace svg::band {

// The VSWR the band is read against.
inline constexpr double kVswrLimit = 2.0;
// Scan directions drawn one by one in the VSWR and gain charts, at most (spread in theta);
// the worst over all of them is drawn besides.
inline constexpr std::size_t kMostDirections = 4;
// u-v maps of the active VSWR, at most, and per row of the picture.
inline constexpr std::size_t kMostMaps = 6;
inline constexpr std::size_t kMapsPerRow = 3;
// Scan directions a u-v map needs at least (fewer are a list, read in the VSWR chart).
inline constexpr std::size_t kLeastMapDirections = 9;

struct ChartOptions {
  std::string steering;                 // overrides the tables' own when not empty
  std::optional<double> scan_cone_deg;  // the scan cone (theta from broadside) the worst is taken over
};

std::string vswr_chart_svg(const BandTables& tables, const ChartOptions& options = {});
std::string gain_chart_svg(const BandTables& tables, const ChartOptions& options = {});
// Empty when the table has fewer than kLeastMapDirections scan directions within the cone
// at every frequency: no map to draw.
std::string active_vswr_maps_svg(const BandTables& tables, const ChartOptions& options = {});

struct Picture {
  std::string name, svg;
};

// The pictures the tables give: band_vswr.svg when they hold reflection rows, band_gain.svg
// when they hold gain rows, band_active_vswr.svg when there is a map to draw.
std::vector<Picture> band_pictures(const BandTables& tables, const ChartOptions& options = {});

// Writes each of band_pictures at `path_of(name)`, whole under a temporary name and then
// renamed; returns the names written.
std::vector<std::string> write_band_pictures(const BandTables& tables, const ChartOptions& options,
                                             const std::function<std::string(const std::string&)>& path_of);

}  // namespace svg::band
