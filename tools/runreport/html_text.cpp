/*
 * Makes text and file names from a run fit for HTML: one function escapes characters for display,
 * the other encodes bytes for a relative link.
 */
#include "html_text.hpp"

#include "svg/utf8.hpp"


namespace tools::report {
namespace {

using svg::utf8::kReplacement;

// Code points an HTML page may not carry as text: controls other than tab and line feed,
// and the noncharacters.
bool forbidden_in_html(char32_t c) {
  if (c == '\t' || c == '\n') return false;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return true;
  if (c >= 0xFDD0 && c <= 0xFDEF) return true;
  // Masking the lowest bit catches the last two code points of each plane: 0x1FFFE and 0x1FFFF
  // both give 0xFFFE.
  return (c & 0xFFFE) == 0xFFFE;
}

}  // namespace

std::string escape_html(std::string_view text) {
  return svg::utf8::escape_markup(text, [](char32_t code, std::string_view bytes, std::string& out) {
    if (svg::utf8::write_entity(code, out)) return;
    if (code == '\'') out += "&#39;";
    else if (code == '\r') return;
    else if (forbidden_in_html(code)) out += kReplacement;
    else out += bytes;
  });
}

std::string link_to(std::string_view file_name) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char ch : file_name) {
    // A plain char may be negative for bytes from 0x80 up, and would then index outside kHex. Byte
    // 0xE9 becomes %E9.
    const auto c = static_cast<unsigned char>(ch);
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
                       c == '.' || c == '_' || c == '~';
    if (plain) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 0x0F];
    }
  }
  return out;
}

}  // namespace tools::report
