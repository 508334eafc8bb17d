#pragma once
// Text made safe for a web page: HTML escaping that also guarantees valid UTF-8 (files of
// a run may hold any bytes: labels, file names), and the percent-encoding of a file name
// used as a relative link.

#include <string>
#include <string_view>

namespace tools::report {

// `text` as HTML character data or attribute value: & < > " ' escaped; every byte
// sequence that is not well-formed UTF-8, and every control character other than tab and
// line feed, becomes U+FFFD; carriage returns are dropped (CR LF ends a line as LF does).
std::string escape_html(std::string_view text);

// A file name of the folder as a relative link: every byte other than letters, digits and
// - . _ ~ percent-encoded, so no name can read as a scheme, a query or another folder.
std::string link_to(std::string_view file_name);

}  // namespace tools::report
