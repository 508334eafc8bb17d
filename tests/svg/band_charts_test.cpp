// The band pictures as a designer reads them: the bands where the VSWR stays at or below 2
// are where a hand-made table puts them, the charts say them with the steering, every
// picture keeps its text on its canvas, and the active-VSWR maps share one colour scale.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "svg/canvas_check.hpp"
#include "test_support.hpp"

#include "files/refusal.hpp"
#include "svg/band_charts.hpp"
#include "svg/band_tables.hpp"

namespace {

using test_support::ScratchDir;
using test_support::read_text;

// The hand-made tables (tests/svg/band_tables): the VSWR of each trace is straight in
// frequency either side of its minimum (their '#' lines give each), sampled every 0.1 GHz
// from 9.65 to 10.35 GHz; the beam of theta 30 squints as sin theta = (10 GHz / f) sin 30 deg.
svg::band::BandTables fixture() {
  const std::string folder = std::string(PA_SOURCE_DIR) + "/tests/svg/band_tables/";
  const std::string reflection = read_text(folder + "band_reflection.csv");
  svg::band::BandTables t;
  t.reflection = svg::band::read_reflection_csv(reflection, "band_reflection.csv");
  t.gain = svg::band::read_gain_csv(read_text(folder + "band_gain.csv"), "band_gain.csv");
  t.steering = svg::band::steering_of(reflection);
  return t;
}

// Where VSWR = 2, by hand: isolated 1 + 10|f - 10| = 2 at f = 10 -+ 0.1; worst at theta 0
// 1.1 + 10|f - 10| at 10 -+ 0.09; worst at theta 30 1.2 + 10|f - 10.05| at 10.05 -+ 0.08.
// Each trace is straight between the samples either side of a crossing, so any reading of
// the samples that is exact on a straight line gives these. The worst over both directions
// is the larger at each sample (9.95 GHz: 2.2 of theta 30; 10.05 GHz: 1.6 of theta 0;
// 10.15 GHz: 2.6 of theta 0), crossing 2 at 9.95 + 0.1 x 0.2 / 0.6 = 9.98333 and at
// 10.05 + 0.1 x 0.4 / 1.0 = 10.09 GHz. Tolerance 1e-9 GHz: the table's numbers are exact
// to six digits and the crossings are ratios of them.
TEST(BandPassbands, AreWhereTheHandMadeTablePutsThem) {
  const svg::band::BandTables t = fixture();
  struct Case {
    const char* what;
    svg::band::VswrTrace trace;
    double low, high;
  };
  const Case cases[] = {
      {"isolated", svg::band::vswr_trace(t.reflection, "isolated", std::nullopt), 9.9, 10.1},
      {"worst, theta 0", svg::band::vswr_trace(t.reflection, "worst", std::pair{0.0, 0.0}), 9.91, 10.09},
      {"worst, theta 30", svg::band::vswr_trace(t.reflection, "worst", std::pair{30.0, 0.0}), 9.97, 10.13},
      {"worst over the cone", svg::band::worst_over_cone(t.reflection, std::nullopt), 9.95 + 0.1 * 0.2 / 0.6, 10.09},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(c.trace.frequency_ghz.size(), 8u) << c.what;
    const auto bands = svg::band::passbands(c.trace.frequency_ghz, c.trace.vswr, 2.0);
    ASSERT_EQ(bands.size(), 1u) << c.what;
    EXPECT_NEAR(bands[0].low_ghz, c.low, 1e-9) << c.what;
    EXPECT_NEAR(bands[0].high_ghz, c.high, 1e-9) << c.what;
    EXPECT_FALSE(bands[0].low_open || bands[0].high_open) << c.what;
  }
  // A cone of 20 deg leaves theta 30 out: the worst over it is the worst at broadside.
  const auto cone = svg::band::worst_over_cone(t.reflection, 20.0);
  const auto bands = svg::band::passbands(cone.frequency_ghz, cone.vswr, 2.0);
  ASSERT_EQ(bands.size(), 1u);
  EXPECT_NEAR(bands[0].low_ghz, 9.91, 1e-9);
}

// The edges of the sweep and a VSWR without value (|Gamma| >= 1) bound a band without a
// crossing; each case by hand.
TEST(BandPassbands, OpenAtTheSweepsEdgesAndBrokenByNoValue) {
  struct Case {
    std::vector<double> vswr;
    std::vector<svg::band::Passband> bands;
    std::string text;
  };
  const std::vector<double> f = {1, 2, 3, 4};
  const Case cases[] = {
      {{1.5, 1.5, 1.5, 1.5}, {{1, 4, true, true}}, "the whole sweep, 1 to 4 GHz"},
      {{1.0, 3.0, 3.0, 3.0}, {{1, 1.5, true, false}}, "below 1.5 GHz (the sweep starts at 1)"},
      {{3.0, 3.0, 3.0, 3.0}, {}, "none in the sweep"},
      {{1.5, NAN, 1.5, 2.5}, {{1, 1, true, false}, {3, 3.5, false, false}}, "below 1 GHz (the sweep starts at 1) and 3 to 3.5 GHz (500 MHz)"},
  };
  for (const Case& c : cases) {
    const auto bands = svg::band::passbands(f, c.vswr, 2.0);
    ASSERT_EQ(bands.size(), c.bands.size()) << c.text;
    for (std::size_t i = 0; i < bands.size(); ++i) {
      EXPECT_DOUBLE_EQ(bands[i].low_ghz, c.bands[i].low_ghz) << c.text;
      EXPECT_DOUBLE_EQ(bands[i].high_ghz, c.bands[i].high_ghz) << c.text;
      EXPECT_EQ(bands[i].low_open, c.bands[i].low_open) << c.text;
      EXPECT_EQ(bands[i].high_open, c.bands[i].high_open) << c.text;
    }
    EXPECT_EQ(svg::band::passband_text(bands), c.text);
  }
}

// The VSWR chart names each band beside its trace (the hand numbers above), marks VSWR = 2
// and its return loss 20 log10 3 = 9.54 dB, and says the steering the table states; the
// gain chart names the squint: sin theta = (10 / f) sin 30 deg gives 31.21 deg at 9.65 GHz
// and 28.89 deg at 10.35 GHz (by hand, to the 0.01 deg the legend shows).
TEST(BandCharts, SayTheBandsTheSteeringAndTheSquint) {
  const svg::band::BandTables t = fixture();
  EXPECT_EQ(t.steering, "phase shifters set at 10 GHz");
  // As a study's tables say it: the remark in parentheses is not the steering.
  EXPECT_EQ(svg::band::steering_of("# arraystudy s.toml: band\n# steering: true time delay (the beam does not squint)\nf\n"),
            "true time delay");
  EXPECT_EQ(svg::band::steering_of("# no word of it\nfrequency_ghz\n# steering: after the header\n"), "");
  const std::string vswr = svg::band::vswr_chart_svg(t);
  for (const char* said :
       {"isolated patch; VSWR &lt;= 2: 9.9 to 10.1 GHz (200 MHz)",
        "worst element, scan theta = 0, phi = 0 deg; VSWR &lt;= 2: 9.91 to 10.09 GHz (180 MHz)",
        "worst element, scan theta = 30, phi = 0 deg; VSWR &lt;= 2: 9.97 to 10.13 GHz (160 MHz)",
        "worst over every scan direction; VSWR &lt;= 2: 9.983 to 10.09 GHz (107 MHz)", "centre element 6, scan theta = 30",
        ">VSWR = 2</text>", "VSWR = 2 (return loss 9.54 dB)", "VSWR against frequency, phase shifters set at 10 GHz",
        ">frequency (GHz)</text>", ">return loss (dB)</text>"})
    EXPECT_NE(vswr.find(said), std::string::npos) << said;
  const std::string gain = svg::band::gain_chart_svg(t);
  for (const char* said :
       {"scan theta = 30, phi = 0 deg: beam at 28.89 to 31.21 deg", "scan theta = 0, phi = 0 deg: beam at 0 to 0 deg",
        "realized gain, scan theta = 30", "directivity, scan theta = 0", ">gain (dBi)</text>", ">beam theta less the asked theta (deg)</text>",
        "Beam direction against frequency, phase shifters set at 10 GHz"})
    EXPECT_NE(gain.find(said), std::string::npos) << said;
  // A steering given by the caller is the one stated.
  EXPECT_NE(svg::band::vswr_chart_svg(t, {"true time delay", std::nullopt}).find("VSWR against frequency, true time delay"),
            std::string::npos);
}

// What a physicist would reject is said on the chart: a realized gain above the directivity
// (a network that is not passive) and |Gamma| >= 1 (no VSWR); the hand-made tables have neither.
TEST(BandCharts, SayWhatNoPassiveArrayGives) {
  const svg::band::BandTables good = fixture();
  EXPECT_EQ(svg::band::gain_chart_svg(good).find("not passive"), std::string::npos);
  EXPECT_EQ(svg::band::vswr_chart_svg(good).find("gives power back"), std::string::npos);
  svg::band::BandTables bad = good;
  bad.gain[3].realized_gain_dbi = bad.gain[3].directivity_dbi + 0.2;
  bad.reflection[5].gamma_abs = 1.05;
  bad.reflection[5].vswr = NAN;
  EXPECT_NE(svg::band::gain_chart_svg(bad).find("realized gain above directivity: the network is not passive"),
            std::string::npos);
  EXPECT_NE(svg::band::vswr_chart_svg(bad).find("|Gamma| &gt;= 1 (no VSWR, a gap) where an element gives power back"),
            std::string::npos);
}

// A table of the worst element over a u-v grid of 0.25 (9 x 9 over [-1, 1]) within 45 deg,
// at two frequencies: VSWR 1 + 4 (u^2 + v^2) at 9 GHz and 1 + 8 (u^2 + v^2) at 11 GHz.
std::vector<svg::band::ReflectionRow> map_rows() {
  std::vector<svg::band::ReflectionRow> rows;
  const double pi = 3.141592653589793;
  for (double f : {9.0, 11.0})
    for (int i = -4; i <= 4; ++i)
      for (int j = -4; j <= 4; ++j) {
        const double u = 0.25 * i, v = 0.25 * j, s = std::hypot(u, v);
        if (s > std::sin(pi / 4) + 1e-9) continue;
        const double theta = std::asin(s) * 180 / pi, phi = std::atan2(v, u) * 180 / pi;
        const double vswr = 1 + (f < 10 ? 4 : 8) * s * s;
        rows.push_back({f, "worst", 1, theta, phi, (vswr - 1) / (vswr + 1), vswr, -20 * std::log10((vswr - 1) / (vswr + 1))});
      }
  return rows;
}

// Both maps on one scale: the worst is 1 + 8 x 0.5 = 5 at 11 GHz (u^2 + v^2 = 0.5 at the
// grid points (+-0.5, +-0.5) within the cone), so the bar runs from 1 to 5 for both, labelled
// 1, 2, 3, 4, 5, and "above" never shows. The 45 deg disk holds 25 grid points (by hand:
// u^2 + v^2 = 0, 1/16, 2/16, 4/16, 5/16, 8/16 at 1, 4, 4, 4, 8, 4 of them). Points above
// VSWR 2 carry a dot: at 9 GHz those with u^2 + v^2 > 0.25 (the 12 at 5/16 and 8/16), at
// 11 GHz those above 0.125 (16: all but the 9 nearest, VSWR 2 itself not above).
TEST(BandActiveMaps, ShareOneColourScaleAndDotTheVswrAboveTwo) {
  svg::band::BandTables t;
  t.reflection = map_rows();
  ASSERT_EQ(t.reflection.size(), 2u * 25u);
  const std::string maps = svg::band::active_vswr_maps_svg(t, {"phase shifters set at 10 GHz", 45.0});
  ASSERT_FALSE(maps.empty());
  EXPECT_NE(maps.find(">9 GHz: worst VSWR 3</text>"), std::string::npos);
  EXPECT_NE(maps.find(">11 GHz: worst VSWR 5</text>"), std::string::npos);
  EXPECT_NE(maps.find(">5</text>"), std::string::npos);
  EXPECT_NE(maps.find(">2</text>"), std::string::npos);  // the bar's middle label: 1 + (5 - 1) / 4
  EXPECT_EQ(maps.find(">above "), std::string::npos);
  EXPECT_NE(maps.find("the scan cone theta &lt;= 45 deg, phase shifters set at 10 GHz"), std::string::npos);
  EXPECT_NE(maps.find("the scan limit, 45 deg"), std::string::npos);
  std::size_t dots = 0;
  for (std::size_t at = maps.find("fill=\"black\"/>"); at != std::string::npos; at = maps.find("fill=\"black\"/>", at + 1)) ++dots;
  EXPECT_EQ(dots, 12u + 16u);
  // Fewer than nine directions (a list of scan directions, not a scan of the disk): no map.
  t.reflection.resize(8);
  EXPECT_TRUE(svg::band::active_vswr_maps_svg(t).empty());
}

// A scan of rings (broadside, theta 20 and 40 at phi 0, 90, 180, 270; VSWR 1.2, 1.5, 2.5) is
// drawn ring by ring: the cells are many, but the dots are the four computed directions
// above VSWR 2, and the scale runs 1 to 3 (the worst, 2.5, is at most 3).
TEST(BandActiveMaps, OfRingsDotTheComputedDirectionsOnly) {
  svg::band::BandTables t;
  for (double f : {9.0, 10.0}) {
    t.reflection.push_back({f, "worst", 1, 0, 0, 0.2 / 2.2, 1.2, 0});
    for (double theta : {20.0, 40.0})
      for (double phi : {0.0, 90.0, 180.0, 270.0}) {
        const double vswr = theta < 30 ? 1.5 : 2.5;
        t.reflection.push_back({f, "worst", 2, theta, phi, (vswr - 1) / (vswr + 1), vswr, 0});
      }
  }
  const std::string maps = svg::band::active_vswr_maps_svg(t, {"", 45.0});
  std::size_t dots = 0, cells = 0;
  for (std::size_t at = maps.find("fill=\"black\"/>"); at != std::string::npos; at = maps.find("fill=\"black\"/>", at + 1)) ++dots;
  for (std::size_t at = maps.find("<rect x="); at != std::string::npos; at = maps.find("<rect x=", at + 1)) ++cells;
  EXPECT_EQ(dots, 2u * 4u);
  EXPECT_GT(cells, 2u * 500u);  // the 45 deg disk of a 61 x 61 grid holds about 1460 cells
  EXPECT_NE(maps.find(">3</text>"), std::string::npos);
  EXPECT_NE(maps.find("each cell the nearest scan direction computed"), std::string::npos);
}

// The pictures of the hand-made tables, of a crowded table (ten scan directions, a long
// steering, eleven frequencies), and maps resampled from directions off any grid, rendered
// by rsvg-convert: nothing they draw falls off the canvas.
TEST(BandCharts, KeepEveryTextOnTheCanvas) {
  std::vector<std::pair<std::string, std::string>> pictures;
  const svg::band::BandTables t = fixture();
  for (const svg::band::Picture& p : svg::band::band_pictures(t)) pictures.emplace_back(p.name, p.svg);
  svg::band::BandTables crowded;
  crowded.steering = "phase shifters set at 10 GHz: the beam squints away from the asked direction across the band";
  for (int k = 0; k <= 10; ++k) {
    const double f = 9.5 + 0.1 * k;
    crowded.reflection.push_back({f, "isolated", 0, 0, 0, 0.2, 1.5, 14});
    for (int d = 0; d < 10; ++d)
      for (double phi : {0.0, 45.0, 90.0}) {
        const double vswr = 1.2 + 0.3 * d + 7 * std::fabs(f - 10) + phi / 90;
        crowded.reflection.push_back({f, "worst", 1000 + d, 5.0 * d, phi, (vswr - 1) / (vswr + 1), vswr, 10});
        crowded.reflection.push_back({f, "centre", 528, 5.0 * d, phi, 0.1, 1.22, 20});
        crowded.gain.push_back({f, 5.0 * d, phi, 30 - 0.1 * d, 29 - 0.2 * d, 5.0 * d + f - 10, phi});
      }
  }
  for (const svg::band::Picture& p : svg::band::band_pictures(crowded, {"", 40.0})) pictures.emplace_back("crowded " + p.name, p.svg);
  // The hand-made tables have two scan directions, too few for a map; the crowded one has all three.
  ASSERT_EQ(pictures.size(), 5u);
  EXPECT_NE(pictures[4].second.find("each cell the nearest scan direction computed"), std::string::npos);
  EXPECT_NE(pictures[4].second.find("6 of 11 frequencies"), std::string::npos);
  ScratchDir dir;
  for (const auto& [name, svg] : pictures) {
    const svg_check::Rendered r = svg_check::render_with_margin(svg, dir.path().string());
    ASSERT_TRUE(r.ok) << name;
    EXPECT_EQ(svg_check::ink_outside_canvas(r), 0) << name << " draws beyond its canvas";
  }
}

// A table that lacks a column, or holds a field that is no number, is refused naming the
// file, the line and the column.
TEST(BandTables, RefuseWhatCannotBeReadNamingFileLineAndColumn) {
  const std::string header = "frequency_ghz,element,element_index,theta_deg,phi_deg,gamma_abs,vswr,return_loss_db\n";
  struct Case {
    std::string text, message;
  };
  const Case cases[] = {
      {"# t\nfrequency_ghz,element\n", "r.csv: the header line has no column 'element_index'"},
      {"# t\n" + header + "10,worst,1,0,0,0.2,x,14\n", "r.csv line 3: column 'vswr' = 'x' is not a number"},
      {"# t\n" + header + "10,worst,1.5,0,0,0.2,1.5,14\n", "r.csv line 3: column 'element_index' = '1.5' is not a whole number"},
      {"# only comments\n", "r.csv: no header line"},
  };
  for (const Case& c : cases) {
    try {
      svg::band::read_reflection_csv(c.text, "r.csv");
      ADD_FAILURE() << c.message;
    } catch (const files::DataError& e) {
      EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
    }
  }
  // An empty field and Infinity read as the tables write them: no value, a perfect match.
  const auto rows = svg::band::read_reflection_csv(header + "10,\"isolated\",0,0,0,0,1,Infinity\n10,worst,1,0,0,,,\n", "r.csv");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].element, "isolated");
  EXPECT_TRUE(std::isinf(rows[0].return_loss_db));
  EXPECT_TRUE(std::isnan(rows[1].vswr));
}

}  // namespace
