#pragma once
// Whether a picture keeps everything it draws on its canvas, checked as a reader sees it:
// the SVG is rendered by rsvg-convert (Debian's librsvg2-bin) onto a page wider and taller
// than its canvas by a margin on every side, and any ink in that margin is drawing, most
// often text, that runs off the picture.

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>

#include "png_pixels.hpp"
#include "test_support.hpp"

namespace svg_check {

inline constexpr int kMargin = 120;

// What rsvg-convert drew of the picture: the page, and where the canvas lies on it.
struct Rendered {
  test_support::Pixels page;
  int canvas_width = 0, canvas_height = 0;
  bool ok = false;
};

// Renders `svg` at one pixel per unit, with `margin` units of page around its canvas.
inline Rendered render_with_margin(const std::string& svg, const std::string& work_folder, int margin = kMargin) {
  Rendered r;
  std::smatch m;
  static const std::regex root(R"re(<svg[^>]*?width="([0-9.]+)" height="([0-9.]+)" viewBox="0 0 ([0-9.]+) ([0-9.]+)")re");
  if (!std::regex_search(svg, m, root)) return r;
  const double w = std::stod(m[3]), h = std::stod(m[4]);
  r.canvas_width = static_cast<int>(std::ceil(w));
  r.canvas_height = static_cast<int>(std::ceil(h));
  const std::string opened = m.str(0).substr(0, m.position(1) - m.position(0)) + std::to_string(w + 2 * margin) +
                             "\" height=\"" + std::to_string(h + 2 * margin) + "\" viewBox=\"" + std::to_string(-margin) +
                             " " + std::to_string(-margin) + " " + std::to_string(w + 2 * margin) + " " +
                             std::to_string(h + 2 * margin) + "\"";
  std::string page = svg;
  page.replace(static_cast<std::size_t>(m.position(0)), static_cast<std::size_t>(m.length(0)), opened);
  // The canvas's white background would spread over the page as "100%": it is given its
  // own size, so that the page around it stays transparent and then white.
  page = std::regex_replace(page, std::regex(R"re(<rect width="100%" height="100%")re"),
                            "<rect width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\"");
  const std::string in = work_folder + "/page.svg", out = work_folder + "/page.png";
  test_support::write_text(in, page);
  const std::string command = "rsvg-convert --background-color=white -o '" + out + "' '" + in + "'";
  if (std::system(command.c_str()) != 0) return r;
  r.page = test_support::read_png(out);
  r.ok = r.page.width > 0;
  return r;
}

// Pixels of the margin that are not white (a channel below 250 of 255, which leaves the
// faint anti-aliased edge of a line that ends exactly on the canvas's edge out).
inline int ink_outside_canvas(const Rendered& r, int margin = kMargin) {
  int count = 0;
  for (int y = 0; y < r.page.height; ++y) {
    for (int x = 0; x < r.page.width; ++x) {
      const bool inside = x >= margin - 1 && x <= margin + r.canvas_width && y >= margin - 1 && y <= margin + r.canvas_height;
      if (inside) continue;
      const unsigned char* p = &r.page.rgb[3 * (static_cast<std::size_t>(y) * r.page.width + x)];
      if (p[0] < 250 || p[1] < 250 || p[2] < 250) ++count;
    }
  }
  return count;
}

// The columns from the first to the last that hold ink (a channel below 128), or {-1, -1}.
inline std::pair<int, int> ink_columns(const test_support::Pixels& page) {
  int first = -1, last = -1;
  for (int x = 0; x < page.width; ++x) {
    for (int y = 0; y < page.height; ++y) {
      const unsigned char* p = &page.rgb[3 * (static_cast<std::size_t>(y) * page.width + x)];
      if (p[0] < 128 && p[1] < 128 && p[2] < 128) {
        if (first < 0) first = x;
        last = x;
        break;
      }
    }
  }
  return {first, last};
}

}  // namespace svg_check
