/*
 * Adds a strip with one line of red words below an SVG picture, leaving the drawing above as it
 * is. with_banner_below reads the canvas size from the root element, raises its height and viewBox
 * together, and puts the strip in just before the last closing tag. strip chooses the wording and
 * font size by the room across the canvas.
 */
#include "svg/banner.hpp"

#include <algorithm>
#include <cstdio>
#include <regex>

#include "svg/text_metrics.hpp"

namespace svg {

namespace {

constexpr double kLeft = 6.0, kLargest = 12.0, kSmallest = 7.0;  // margin and font sizes, px

// Keeps at most two decimals: 10.50 gives "10.5" and 22.00 gives "22". The point stops the
// stripping, so 100.00 keeps its whole-number zeros.
std::string number(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.2f", v);
  std::string s = text;
  while (s.back() == '0') s.pop_back();
  if (s.back() == '.') s.pop_back();
  return s;
}

// The strip's drawing: its background and its line of words, within the canvas's width
// less a margin each side.
std::string strip(double w, double h, const std::string& long_words, const std::string& short_words) {
  const double room = std::max(1.0, w - 2 * kLeft);
  const auto fitting = [room](const std::string& words) {
    // Width is taken as proportional to font size: words 776 px wide at 12 px in a room of 388 fit
    // at 6 px, which is under 7 and brings in the short form.
    return std::min(kLargest, kLargest * room / text_width(words, kLargest, true));
  };
  const bool short_form = fitting(long_words) < kSmallest;
  const std::string& words = short_form ? short_words : long_words;
  const double size = fitting(words);
  return "<g class=\"banner\"><rect x=\"0\" y=\"" + number(h) + "\" width=\"" + number(w) + "\" height=\"" +
         number(kBannerHeight) + "\" fill=\"#fde2e1\"/><text x=\"" + number(kLeft) + "\" y=\"" +
         number(h + kBannerHeight / 2 + size * 0.35) + "\" font-size=\"" + number(size) +
         "\" font-weight=\"bold\" fill=\"#a40000\">" + words + "</text></g>\n";
}

}  // namespace

std::string with_banner_below(const std::string& picture, const std::string& words, const std::string& short_words) {
  const std::size_t open = picture.find("<svg");
  const std::size_t end = open == std::string::npos ? open : picture.find('>', open);
  const std::size_t close = picture.rfind("</svg>");
  if (end == std::string::npos || close == std::string::npos || close < end) return picture;
  std::string root = picture.substr(open, end - open);
  static const std::regex box_rule(R"re(viewBox="0 0 ([0-9.]+) ([0-9.]+)")re");
  static const std::regex height_rule(R"re(\bheight="([0-9.]+)")re");
  std::smatch box, height;
  if (!std::regex_search(root, box, box_rule) || !std::regex_search(root, height, height_rule)) return picture;
  const double w = std::stod(box[1].str()), h = std::stod(box[2].str());
  const std::string taller = number(h + kBannerHeight);
  root.replace(static_cast<std::size_t>(box.position(0)), static_cast<std::size_t>(box.length(0)),
               "viewBox=\"0 0 " + box[1].str() + " " + taller + "\"");
  // The replacement above changed root, which invalidates the earlier height match, so it is
  // searched for again.
  std::regex_search(root, height, height_rule);
  root.replace(static_cast<std::size_t>(height.position(0)), static_cast<std::size_t>(height.length(0)),
               "height=\"" + taller + "\"");
  return picture.substr(0, open) + root + picture.substr(end, close - end) + strip(w, h, words, short_words) +
         picture.substr(close);
}

}  // namespace svg
