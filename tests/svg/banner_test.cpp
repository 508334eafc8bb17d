// The banner below a picture (a solve that did not converge), as a reader sees it: the
// canvas grows by the banner's strip and nothing runs off it, the strip shows red ink, the
// picture above is the same pixels as without the banner, and a narrow canvas takes the
// banner's short words. Text that is not one of our pictures is left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "svg/canvas_check.hpp"
#include "test_support.hpp"

#include "svg/banner.hpp"
#include "svg/charts.hpp"
#include "svg/pattern_plots.hpp"
#include "svg/pattern_text.hpp"

namespace {

using test_support::ScratchDir;

const std::string kWords =
    "NOT CONVERGED: 12 solves short of the residual asked; its results are those reached (unconverged.csv)";
const std::string kShort = "NOT CONVERGED (unconverged.csv)";

std::vector<std::pair<std::string, std::string>> pictures() {
  std::vector<std::pair<std::string, std::string>> out;
  svg::LineChart chart;
  chart.title = "Active reflection against scan";
  chart.x_label = "theta (deg)";
  chart.y_label = "|Gamma|";
  for (int i = 0; i <= 60; ++i) chart.x.push_back(i);
  svg::Curve c;
  c.name = "worst";
  for (double x : chart.x) c.y.push_back(0.2 + 0.004 * x);
  chart.curves.push_back(c);
  out.emplace_back("line chart", svg::line_chart_svg(chart));
  std::string survey = "   Phi    Theta   Amplitude  Phase\n";
  for (int p = 0; p <= 360; p += 45)
    for (int t = 0; t <= 90; t += 15) {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%8.2f%8.2f%9.2f%9.2f\n", double(p), double(t), -0.3 * t, 0.0);
      survey += buf;
    }
  out.emplace_back("survey", svg::pattern::survey_svg(svg::pattern::read_survey(survey, "s.pat"), {}));
  // Far narrower than the words at a readable size: the short words, smaller.
  out.emplace_back("narrow", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"120\" height=\"40\" viewBox=\"0 0 120 40\">"
                             "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>"
                             "<text x=\"10\" y=\"25\" font-family=\"sans-serif\" font-size=\"12\">a cut</text></svg>\n");
  return out;
}

const unsigned char* pixel(const test_support::Pixels& p, int x, int y) {
  return &p.rgb[3 * (static_cast<std::size_t>(y) * static_cast<std::size_t>(p.width) + static_cast<std::size_t>(x))];
}

TEST(Banner, BelowThePictureOnItsCanvasInRedWithThePictureUnchanged) {
  ScratchDir dir;
  for (const auto& [name, picture] : pictures()) {
    SCOPED_TRACE(name);
    const std::string marked = svg::with_banner_below(picture, kWords, kShort);
    EXPECT_NE(marked.find(name == "narrow" ? kShort : kWords), std::string::npos);
    const svg_check::Rendered before = svg_check::render_with_margin(picture, dir.path().string());
    const svg_check::Rendered after = svg_check::render_with_margin(marked, dir.path().string());
    ASSERT_TRUE(before.ok && after.ok);
    EXPECT_EQ(after.canvas_width, before.canvas_width);
    EXPECT_EQ(after.canvas_height, before.canvas_height + static_cast<int>(svg::kBannerHeight));
    EXPECT_EQ(svg_check::ink_outside_canvas(after), 0) << "the banner runs off the canvas";
    // The picture above the strip: the same pixels. Its last row is left out: the
    // anti-aliased edge of a line on the canvas's old edge now meets the strip.
    const int m = svg_check::kMargin;
    int changed = 0, red = 0;
    for (int y = m; y < m + before.canvas_height - 1; ++y)
      for (int x = m; x < m + before.canvas_width; ++x)
        for (int k = 0; k < 3; ++k) changed += pixel(before.page, x, y)[k] != pixel(after.page, x, y)[k];
    for (int y = m + before.canvas_height; y < m + after.canvas_height; ++y)
      for (int x = m; x < m + after.canvas_width; ++x) {
        const unsigned char* p = pixel(after.page, x, y);
        red += p[0] > 120 && p[1] < 90 && p[2] < 90;
      }
    EXPECT_EQ(changed, 0);
    EXPECT_GT(red, 20) << "no red words in the strip";
  }
}

TEST(Banner, TextThatIsNotOneOfOurPicturesIsLeftAsItWas) {
  for (const std::string& text : {std::string("not a picture"), std::string("<svg width=\"10\"></svg>"),
                                  std::string("<svg viewBox=\"-5 0 10 10\" height=\"10\"></svg>")})
    EXPECT_EQ(svg::with_banner_below(text, kWords, kShort), text);
}

}  // namespace
