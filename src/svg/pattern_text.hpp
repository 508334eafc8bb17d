#pragma once
// Reads the text the programs write about radiation patterns: survey pattern files (an
// optional header line, then "(F8.2,F8.2,F9.2,F9.2)" lines of inner coordinate, outer
// coordinate, dB and phase) and principal-cut listings ("(F7.2,F9.2,F9.2)" lines of
// angle, dB and phase, as on the console and in the report, with their " Theta = " or
// " Phi = " headings). Lines beginning with '#' are notes, read past like blank lines.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svg::pattern {

// Grid coordinates of a survey, named by its columns in order.
enum class Coordinates { unknown, phi_theta, theta_phi, az_el, el_az, u_v };

// Reads a --coords value: phi-theta, theta-phi, az-el, el-az, u-v.
std::optional<Coordinates> parse_coordinates(std::string_view text);
// The survey's coordinates from its header line, if it is one of the five header texts.
std::optional<Coordinates> coordinates_of_header(std::string_view line);

struct SurveyPoint {
  double first = 0, second = 0;  // the two coordinates in the file's column order
  double db = 0, phase = 0;
};

struct Survey {
  Coordinates coordinates = Coordinates::unknown;
  std::string header;  // the header line as written, empty when there is none
  std::vector<SurveyPoint> points;
  std::vector<std::string> warnings;
};

struct CutPoint {
  double angle = 0, db = 0, phase = 0;
};

struct Cut {
  std::string heading;  // "Theta = 30.00" (a conical cut, phi stepped) or "Phi = 0.00"; empty when none
  std::string stepped;  // "Phi", "Theta", or empty when unknown
  std::vector<CutPoint> points;
};

struct CutListing {
  std::vector<Cut> cuts;
  std::vector<std::string> warnings;
};

enum class TextKind { survey, cut };

// Which of the two the text holds: a survey header or four numbers on the first data
// line make a survey, a cut heading or three numbers a cut listing.
std::optional<TextKind> guess_kind(std::string_view text);

// Both throw files::DataError naming the line of a line that cannot be read. `source`
// names the file in messages.
Survey read_survey(std::string_view text, const std::string& source);
CutListing read_cuts(std::string_view text, const std::string& source);

}  // namespace svg::pattern
