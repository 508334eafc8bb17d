/*
 * Finds the band tables in a run folder, has the svg::band library parse them, and condenses them
 * into the rows, counts and picture names the page shows. A run counts as a band run once its file
 * list holds the reflection table; the gain table is optional. Drawing comes first: the caller
 * then reads the folder again and passes the new list to band_figures, which finds pictures
 * through that list and not on disk. A refused table travels as files::DataError, which drawing
 * swallows and band_figures turns into text for the page.
 */
#include "band_figures.hpp"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "files/refusal.hpp"
#include "svg/band_charts.hpp"
#include "svg/band_tables.hpp"
#include "svg/svg.hpp"

namespace tools::report {
namespace {

constexpr const char* kReflection = "band_reflection.csv";
constexpr const char* kGain = "band_gain.csv";
// Serves both as the order on the page and as the set that tells whether the folder already has a
// band picture.
const char* const kPictureOrder[] = {"band_vswr.svg", "band_gain.svg", "band_active_vswr.svg"};

// The pointer leads into run.files, so it holds as long as that list is not changed.
const ListedFile* listed(const RunFolder& run, const std::string& name) {
  for (const ListedFile& f : run.files)
    if (f.name == name) return &f;
  return nullptr;
}

// The table's text, or empty when it is not in the folder; refuses one too large to read.
std::string table_text(const RunFolder& run, const char* name) {
  const ListedFile* f = listed(run, name);
  if (!f) return {};
  // The size is the one recorded when the folder was listed; a table of exactly 16 MiB is still
  // read.
  if (f->size > kMostBandTableBytes)
    throw files::DataError(std::string(name) + " is larger than the " + std::to_string(kMostBandTableBytes >> 20) +
                           " MiB read of a band table: it was not read");
  std::ifstream in(std::filesystem::path(run.folder) / name, std::ios::binary);
  std::string text(static_cast<std::size_t>(f->size), '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  return text;
}

svg::band::BandTables tables_of(const std::string& reflection, const std::string& gain) {
  svg::band::BandTables t;
  t.reflection = svg::band::read_reflection_csv(reflection, kReflection);
  // Empty text stands for a folder without the gain table, which leaves t.gain as constructed and
  // is not an error.
  if (!gain.empty()) t.gain = svg::band::read_gain_csv(gain, kGain);
  t.steering = svg::band::steering_of(reflection);
  return t;
}

std::string direction_text(const std::pair<double, double>& d) {
  return "theta = " + svg::num(d.first, 2) + ", phi = " + svg::num(d.second, 2) + " deg";
}

}  // namespace

bool is_band_picture(const std::string& name) {
  return std::find(std::begin(kPictureOrder), std::end(kPictureOrder), name) != std::end(kPictureOrder);
}

std::vector<std::string> draw_missing_band_pictures(const RunFolder& run) {
  if (!listed(run, kReflection)) return {};
  // A single band picture already there stops the drawing, so new pictures are not mixed with
  // those of the run.
  for (const char* name : kPictureOrder)
    if (listed(run, name)) return {};
  try {
    const svg::band::BandTables t = tables_of(table_text(run, kReflection), table_text(run, kGain));
    return svg::band::write_band_pictures(t, {}, [&](const std::string& name) {
      return (std::filesystem::path(run.folder) / name).string();
    });
  } catch (const files::DataError&) {
    return {};  // band_figures reads the tables again and says why on the page
  }
}

BandFigures band_figures_from(const std::string& reflection, const std::string& gain) {
  BandFigures b;
  b.present = true;
  const svg::band::BandTables t = tables_of(reflection, gain);
  b.steering = t.steering;
  // Rows repeat a frequency for each trace and direction; the set counts it once and sorts it.
  // Rows at 9, 10, 9, 10 GHz give 2 frequencies, first 9, last 10.
  std::set<double> f;
  for (const svg::band::ReflectionRow& r : t.reflection) f.insert(r.frequency_ghz);
  b.frequencies = f.size();
  if (!f.empty()) b.first_ghz = *f.begin(), b.last_ghz = *f.rbegin();
  const auto band_of = [](const svg::band::VswrTrace& tr) {
    return svg::band::passband_text(svg::band::passbands(tr.frequency_ghz, tr.vswr, svg::band::kVswrLimit));
  };
  const svg::band::VswrTrace isolated = svg::band::vswr_trace(t.reflection, "isolated", std::nullopt);
  if (!isolated.frequency_ghz.empty()) b.rows.push_back({"isolated patch", band_of(isolated)});
  const auto directions = svg::band::scan_directions(t.reflection);
  // Each direction of a few; of many, only the worst over them all.
  if (directions.size() <= 2 * svg::band::kMostDirections)
    for (const auto& d : directions)
      b.rows.push_back({"worst element, scan " + direction_text(d), band_of(svg::band::vswr_trace(t.reflection, "worst", d))});
  // With one direction this row would repeat the one above.
  if (directions.size() > 1)
    b.rows.push_back({"worst element over every scan direction", band_of(svg::band::worst_over_cone(t.reflection, std::nullopt))});
  return b;
}

BandFigures band_figures(const RunFolder& run, const std::vector<std::string>& drawn) {
  BandFigures b;
  if (!listed(run, kReflection)) return b;
  try {
    b = band_figures_from(table_text(run, kReflection), table_text(run, kGain));
  } catch (const files::DataError& e) {
    b = BandFigures{};
    b.present = true;
    b.refused = e.what();
  }
  // Runs after a refusal too, since pictures in the folder can be shown without the tables.
  for (const char* name : kPictureOrder)
    if (listed(run, name)) b.pictures.push_back(name);
  b.drawn = drawn;
  return b;
}

}  // namespace tools::report
