#pragma once
// Whether a page or picture the tools wrote is well-formed UTF-8, judged by the C
// library's converter rather than by the tools' own reading of UTF-8.

#include <iconv.h>

#include <string>

namespace e2e {

inline bool valid_utf8(const std::string& text) {
  iconv_t cd = iconv_open("UTF-8", "UTF-8");
  if (cd == reinterpret_cast<iconv_t>(-1)) return false;
  std::string in = text;
  char* src = in.data();
  std::size_t left = in.size();
  std::string out(in.size() * 4 + 16, '\0');
  char* dst = out.data();
  std::size_t room = out.size();
  const std::size_t rc = iconv(cd, &src, &left, &dst, &room);
  iconv_close(cd);
  return rc != static_cast<std::size_t>(-1) && left == 0;
}

}  // namespace e2e
