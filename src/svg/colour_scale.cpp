/*
 * Turns a level fraction or a phase into an SVG colour string. Both entry points reduce their
 * argument to a fraction along a table of stops, which is interpolated channel by channel and then
 * written as #rrggbb.
 */
#include "colour_scale.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace svg::pattern {
namespace {

struct Rgb {
  double r, g, b;
};

std::string hex(Rgb c) {
  char buf[8];
  // The clamp keeps a channel to two hex digits; seven characters and the terminating null fill
  // buf exactly.
  std::snprintf(buf, sizeof buf, "#%02x%02x%02x", static_cast<int>(std::lround(std::clamp(c.r, 0.0, 1.0) * 255)),
                static_cast<int>(std::lround(std::clamp(c.g, 0.0, 1.0) * 255)),
                static_cast<int>(std::lround(std::clamp(c.b, 0.0, 1.0) * 255)));
  return buf;
}

// Piecewise-linear through equally spaced stops; t in [0, 1].
template <std::size_t N>
Rgb through(const Rgb (&stops)[N], double t) {
  const double s = std::clamp(t, 0.0, 1.0) * (N - 1);
  // Capping i at N - 2 keeps stops[i + 1] inside the table: with 11 stops, t = 1 gives s = 10, i =
  // 9 and f = 1, the last stop.
  const std::size_t i = std::min(static_cast<std::size_t>(s), N - 2);
  const double f = s - static_cast<double>(i);
  return {stops[i].r + f * (stops[i + 1].r - stops[i].r), stops[i].g + f * (stops[i + 1].g - stops[i].g),
          stops[i].b + f * (stops[i + 1].b - stops[i].b)};
}

// Samples of the "viridis" scale.
constexpr Rgb kLevels[] = {{0.267, 0.005, 0.329}, {0.283, 0.141, 0.458}, {0.254, 0.265, 0.530},
                           {0.207, 0.372, 0.553}, {0.164, 0.471, 0.558}, {0.128, 0.567, 0.551},
                           {0.135, 0.659, 0.518}, {0.267, 0.749, 0.441}, {0.478, 0.821, 0.318},
                           {0.741, 0.873, 0.150}, {0.993, 0.906, 0.144}};

// A cycle red - yellow - green - cyan - blue - magenta - red, softened.
constexpr Rgb kPhases[] = {{0.85, 0.25, 0.25}, {0.85, 0.75, 0.2}, {0.3, 0.75, 0.3}, {0.2, 0.7, 0.8},
                           {0.25, 0.3, 0.85}, {0.75, 0.3, 0.75}, {0.85, 0.25, 0.25}};

}  // namespace

std::string level_colour(double t) { return hex(through(kLevels, t)); }

std::string phase_colour(double degrees) {
  // 180 becomes 360 and wraps to 0, just as -180 does. fmod keeps the sign of its argument, so
  // -270 gives -90 and needs another turn to reach 270.
  double d = std::fmod(degrees + 180.0, 360.0);
  if (d < 0) d += 360.0;
  return hex(through(kPhases, d / 360.0));
}

}  // namespace svg::pattern
