/*
 * Protects the files a run is using from being overwritten, by comparing device and inode instead
 * of spelling. note() records identities as files come into use, forget() drops them, and
 * collision() looks a candidate name up among them and words the refusal. Names go through
 * escaped() before they enter a message.
 */
#include "console/run_files.hpp"

#include <algorithm>
#include <cstdio>

#include "numeric/edit_format.hpp"

namespace console {

std::optional<std::string> not_regular_refusal(const std::string& name) {
  if (!files::exists_but_not_regular(name)) return std::nullopt;
  return numeric::edit("(' ''',A,''' is not a regular file: name another file')", escaped(name));
}

void RunFiles::note(const std::string& part, const std::string& name) {
  // Dropping the part first keeps at most one entry for it, even when the new name yields no
  // identity.
  forget(part);
  if (const auto id = regular_file_identity(name)) entries_.push_back({part, name, id->device, id->inode});
}

void RunFiles::forget(const std::string& part) {
  std::erase_if(entries_, [&](const Entry& e) { return e.part == part; });
}

std::optional<std::string> RunFiles::collision(const std::string& name, const std::vector<std::string>& except) const {
  const auto id = regular_file_identity(name);
  if (!id) return std::nullopt;
  for (const Entry& e : entries_) {
    if (std::find(except.begin(), except.end(), e.part) != except.end()) continue;
    if (FileIdentity{e.device, e.inode} != *id) continue;
    const std::string other = e.name == name ? "" : " ('" + escaped(e.name) + "')";
    return numeric::edit("(' ''',A,''' is ',A,' of this run',A,': name another file')", escaped(name), e.part, other);
  }
  return std::nullopt;
}

std::string escaped(std::string_view text) {
  std::string out;
  for (const char c : text) {
    // Unsigned, since a signed char would make byte 0xE9 negative and so below 32; bytes above 127
    // pass unchanged.
    const auto code = static_cast<unsigned char>(c);
    if (code < 32 || code == 127) {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", code);
      out += hex;
    } else {
      out += c;
    }
  }
  return out;
}

}  // namespace console
