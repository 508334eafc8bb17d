#pragma once
// A banner under a picture: a strip added below the canvas of one of our SVG pictures
// holding a line of words in red, for what the reader must know before trusting what is
// drawn above it (a solve that did not converge). The picture itself is not changed.

#include <string>

namespace svg {

// `picture` with a strip of kBannerHeight units added below its canvas holding `words`,
// set on one line in a bold face that shrinks to the canvas's width; on a canvas too
// narrow for them at 7 px, `short_words` instead, as small as the width needs. Text whose
// root element is not one of our pictures' (height="H" and viewBox="0 0 W H") is
// returned as it was.
std::string with_banner_below(const std::string& picture, const std::string& words, const std::string& short_words);

inline constexpr double kBannerHeight = 22.0;

}  // namespace svg
