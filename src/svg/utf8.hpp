#pragma once
// Reading text that may hold any bytes (labels, titles and file names come from plot and
// run files as they are) as UTF-8, for the tools that write UTF-8 pages and pictures.

#include <cstddef>
#include <string>
#include <string_view>

namespace svg::utf8 {

// U+FFFD, written where the bytes are not well-formed UTF-8.
inline constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the well-formed UTF-8 sequence at the start of `s` (1 to 4) with its code
// point in `code`, or 0 when it is not one: no overlong forms, no surrogates, nothing
// above U+10FFFF, no sequence cut short by the end of `s`.
inline std::size_t sequence_length(std::string_view s, char32_t& code) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    code = b0;
    return 1;
  }
  std::size_t n = 0;
  char32_t min = 0;
  if ((b0 & 0xE0) == 0xC0) n = 2, code = b0 & 0x1F, min = 0x80;
  else if ((b0 & 0xF0) == 0xE0) n = 3, code = b0 & 0x0F, min = 0x800;
  else if ((b0 & 0xF8) == 0xF0) n = 4, code = b0 & 0x07, min = 0x10000;
  else return 0;
  if (s.size() < n) return 0;
  for (std::size_t i = 1; i < n; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i) & 0x3F);
  }
  if (code < min || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return n;
}

// Markup text from any bytes: every well-formed character is passed to
// `write(code, bytes, out)`, which appends what the markup needs in its place; a byte
// that starts no well-formed sequence becomes U+FFFD.
template <class Write>
std::string escape_markup(std::string_view text, const Write& write) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  while (!text.empty()) {
    char32_t code = 0;
    const std::size_t n = sequence_length(text, code);
    if (n == 0) {
      out += kReplacement;
      text.remove_prefix(1);
      continue;
    }
    write(code, text.substr(0, n), out);
    text.remove_prefix(n);
  }
  return out;
}

// The markup characters & < > " as entities; true if `code` was one of them.
inline bool write_entity(char32_t code, std::string& out) {
  switch (code) {
    case '&': out += "&amp;"; return true;
    case '<': out += "&lt;"; return true;
    case '>': out += "&gt;"; return true;
    case '"': out += "&quot;"; return true;
    default: return false;
  }
}

}  // namespace svg::utf8
