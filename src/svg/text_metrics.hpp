#pragma once
// The width a line of text takes when a picture is drawn, so that titles, tick labels and
// legends are laid out to fit the canvas instead of running off its edge.

#include <string_view>

namespace svg {

// The advance width, in pixels, of `text` (UTF-8) set in the pictures' sans-serif face
// (DejaVu Sans, the face rsvg-convert and the browsers of a Debian machine choose for
// "sans-serif") at `font_size` pixels, bold or not. Characters beyond ASCII count as the
// widest Latin letter, so a label measured here is never narrower than drawn.
double text_width(std::string_view text, double font_size, bool bold = false);

}  // namespace svg
