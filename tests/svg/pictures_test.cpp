// The pictures as a reader sees them: rendered by rsvg-convert, nothing they draw runs off
// the canvas; traces can be told apart by colour and dash; the u-v maps mark the values
// above their scale; a survey of the power names no phase.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "svg/canvas_check.hpp"
#include "test_support.hpp"

#include "svg/charts.hpp"
#include "svg/pattern_plots.hpp"
#include "svg/pattern_text.hpp"
#include "svg/svg.hpp"
#include "svg/text_metrics.hpp"

namespace {

using test_support::ScratchDir;

// The measured width of a text against the ink the renderer draws for it: the ink is never
// wider than the advance width (each glyph's ink lies within its advance, less its side
// bearings) and not much narrower (DejaVu Sans keeps at most about an eighth of an em
// free at either end of a line, as parentheses do: a quarter of an em in all, 10 px at 40 px).
TEST(TextWidth, IsTheRenderersAdvanceWithinTheSideBearings) {
  ScratchDir dir;
  const std::vector<std::string> texts = {"worst element, phi = 45 deg", "|Gamma| of the centre element",
                                          "Realized gain (dBi)", "MMMMWWWW", "iiiilll,,,"};
  for (const std::string& text : texts) {
    const double size = 40, width = svg::text_width(text, size);
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"1600\" height=\"80\" viewBox=\"0 0 1600 80\">"
                            "<text x=\"10\" y=\"55\" font-family=\"sans-serif\" font-size=\"40\">" +
                            svg::escape(text) + "</text></svg>";
    const svg_check::Rendered r = svg_check::render_with_margin(svg, dir.path().string(), 0);
    ASSERT_TRUE(r.ok) << "rsvg-convert did not render";
    const auto [first, last] = svg_check::ink_columns(r.page);
    ASSERT_GE(first, 0) << text;
    const double ink = last - first + 1;
    EXPECT_LE(ink, width + 1) << text;
    EXPECT_GE(ink, width - 0.25 * size) << text;
  }
}

// Pictures with the longest texts the tools give them: long legend entries, many traces,
// a title wider than the plot.
std::vector<std::pair<std::string, std::string>> crowded_pictures() {
  std::vector<std::pair<std::string, std::string>> pictures;
  svg::LineChart chart;
  chart.title = "Active reflection of the elements against scan, 16 x 16 Taylor array at 0.6 wavelength, phase shifters";
  chart.x_label = "theta (deg)";
  chart.y_label = "|Gamma| (dB)";
  for (int i = 0; i <= 90; ++i) chart.x.push_back(i);
  for (int k = 0; k < 10; ++k) {
    svg::Curve c;
    c.name = "worst element, phi = " + std::to_string(45 * k) + " deg (element 1234)";
    for (double x : chart.x) c.y.push_back(-30 + 0.2 * x + k);
    chart.curves.push_back(c);
  }
  pictures.emplace_back("line chart", svg::line_chart_svg(chart));
  pictures.emplace_back("reflection views", svg::reflection_views_svg(chart));
  chart.curves.resize(1);
  chart.title = "x";
  pictures.emplace_back("line chart, one short trace", svg::line_chart_svg(chart));

  svg::UvMap map;
  map.title = "|Gamma| of the centre element over the visible disk, power-consistent element";
  map.n = 21;
  for (int i = 0; i < map.n; ++i)
    for (int j = 0; j < map.n; ++j) {
      const float u = -1 + 0.1f * i, v = -1 + 0.1f * j;
      if (u * u + v * v > 1) continue;
      map.u.push_back(u), map.v.push_back(v), map.value.push_back(std::hypot(u, v) * 1.2f);
    }
  pictures.emplace_back("u-v maps", svg::uv_maps_svg("Infinite array: |Gamma| over the scan (u-v) disk; dashed: grating-lobe onsets",
                                                           {map, map}, 0, 1, "|Gamma| (linear)", 60.0));

  std::string survey = "   Phi    Theta   Amplitude  Phase\n";
  for (int p = 0; p <= 360; p += 30)
    for (int t = 0; t <= 90; t += 10) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%8.2f%8.2f%9.2f%9.2f\n", double(p), double(t), -0.3 * t, 0.0);
      survey += buf;
    }
  svg::pattern::PlotOptions o;
  o.title = "A survey of the power of a 32 x 32 array over the whole hemisphere, with a long title";
  pictures.emplace_back("survey", svg::pattern::survey_svg(svg::pattern::read_survey(survey, "s.pat"), o));
  return pictures;
}

TEST(Pictures, KeepEveryTextOnTheCanvas) {
  ScratchDir dir;
  for (const auto& [name, svg] : crowded_pictures()) {
    const svg_check::Rendered r = svg_check::render_with_margin(svg, dir.path().string());
    ASSERT_TRUE(r.ok) << name;
    EXPECT_EQ(svg_check::ink_outside_canvas(r), 0) << name << " draws beyond its canvas";
  }
}

// The check itself sees text that runs off: a label placed past the right edge.
TEST(Pictures, TheCanvasCheckSeesTextThatRunsOff) {
  ScratchDir dir;
  const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"200\" height=\"50\" viewBox=\"0 0 200 50\">"
                          "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
                          "<text x=\"150\" y=\"30\" font-family=\"sans-serif\" font-size=\"12\">worst element, phi =</text></svg>";
  const svg_check::Rendered r = svg_check::render_with_margin(svg, dir.path().string());
  ASSERT_TRUE(r.ok);
  EXPECT_GT(svg_check::ink_outside_canvas(r), 0);
}

TEST(Traces, DifferInColourAndDash) {
  std::set<std::string> colours, strokes;
  for (std::size_t k = 0; k < 10; ++k) colours.insert(svg::trace_colour(k));
  EXPECT_EQ(colours.size(), 10u) << "ten traces, ten colours";
  for (std::size_t k = 0; k < 70; ++k) strokes.insert(svg::trace_stroke(k));
  EXPECT_EQ(strokes.size(), 70u) << "seventy traces, each its own colour and dash";
  EXPECT_NE(svg::trace_dash(0), svg::trace_dash(1));
}

TEST(UvMaps, MarkValuesAboveTheScaleAndTheScanLimit) {
  svg::UvMap map;
  map.title = "m";
  map.n = 3;
  map.u = {0, 0.5f};
  map.v = {0, 0};
  map.value = {0.5f, 1.2f};
  const std::string with = svg::uv_maps_svg("t", {map}, 0, 1, "|Gamma|", 45.0);
  EXPECT_NE(with.find("above 1"), std::string::npos);
  EXPECT_NE(with.find("the scan limit, 45 deg"), std::string::npos);
  map.value = {0.5f, 0.9f};
  const std::string without = svg::uv_maps_svg("t", {map}, 0, 1, "|Gamma|");
  EXPECT_EQ(without.find("above 1"), std::string::npos);
  EXPECT_EQ(without.find("scan limit"), std::string::npos);
  // The ticks of u and v are labelled.
  EXPECT_NE(without.find(">-0.5</text>"), std::string::npos);
}

// |Gamma| = 0.5 everywhere reads VSWR 3 and a return loss of 6.02 dB: the views' scales
// end at the next whole step above those (VSWR 3, return loss 10 dB).
TEST(ReflectionViews, ShowGammaVswrAndReturnLossOneUnderTheOther) {
  svg::LineChart chart;
  chart.title = "Active reflection";
  chart.x = {0, 10, 20};
  chart.y_min = 0;
  chart.y_max = 1;
  chart.curves.push_back({"centre element", {0.5, 0.5, 0.5}, {}});
  const std::string views = svg::reflection_views_svg(chart);
  EXPECT_NE(views.find(">Active reflection</text>"), std::string::npos);
  EXPECT_NE(views.find(">VSWR of the same elements</text>"), std::string::npos);
  EXPECT_NE(views.find(">Return loss of the same elements</text>"), std::string::npos);
  EXPECT_NE(views.find(">return loss (dB)</text>"), std::string::npos);
  // The VSWR panel's scale runs from 1 to 3, the return loss panel's from 0 to 10.
  const std::size_t vswr = views.find("VSWR of the same elements"), rl = views.find("Return loss of the same");
  EXPECT_NE(views.find(">3</text>", vswr), std::string::npos);
  EXPECT_EQ(views.substr(vswr, rl - vswr).find(">4</text>"), std::string::npos);
  EXPECT_NE(views.find(">10</text>", rl), std::string::npos);
  EXPECT_EQ(views.find(">12</text>", rl), std::string::npos);
}

TEST(Surveys, OfThePowerNameNoPhase) {
  const auto survey_with_phase = [](double phase) {
    std::string text = "   Phi    Theta   Amplitude  Phase\n";
    for (int p = 0; p <= 90; p += 45)
      for (int t = 0; t <= 90; t += 45) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%8.2f%8.2f%9.2f%9.2f\n", double(p), double(t), -0.1 * t, phase);
        text += buf;
      }
    return svg::pattern::survey_svg(svg::pattern::read_survey(text, "s.pat"), {});
  };
  EXPECT_EQ(survey_with_phase(0.0).find("phase"), std::string::npos);
  EXPECT_NE(survey_with_phase(12.5).find("(phase 12.50 deg)"), std::string::npos);
}

}  // namespace
