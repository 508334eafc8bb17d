/*
 * Tells whether two names lead to one file, by device and inode where the file exists and by
 * resolved path where it does not yet. Inputs must be noted first, since an output is compared
 * only with entries recorded before it. A refusal throws before the output is recorded, so the
 * lists stay as they were.
 */
#include "files/file_identity.hpp"

#include <sys/stat.h>

#include <filesystem>

#include "files/fatal_error.hpp"
#include "files/output_file.hpp"

namespace files {
namespace {

std::string place_of(const std::string& name) {
  std::error_code ec;
  // weakly_canonical resolves the part of the path that exists and keeps the rest, so an output
  // not yet made still has a comparable place.
  const std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(final_target(name)), ec);
  return ec ? name : p.lexically_normal().string();
}

}  // namespace

std::optional<FileIdentity> regular_file_identity(const std::string& name) {
  struct stat st {};
  if (name.empty() || ::stat(name.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  return FileIdentity{static_cast<unsigned long long>(st.st_dev), static_cast<unsigned long long>(st.st_ino)};
}

bool exists_but_not_regular(const std::string& name) {
  struct stat st {};
  return ::stat(name.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
}

void RunFileSet::note_input(const std::string& what, const std::string& name) {
  if (const auto id = regular_file_identity(name)) inputs_.push_back({what, name, id, {}});
}

void RunFileSet::take_output(const std::string& what, const std::string& name) {
  const auto refuse = [&](const std::string& why) {
    throw FatalError("open", name, "Cannot write " + what + " '" + name + "': " + why);
  };
  if (exists_but_not_regular(name)) refuse("it is not a regular file (a folder, a FIFO or a device); name a file");
  const auto id = regular_file_identity(name);
  const std::string place = place_of(name);
  // Inputs carry an empty place and match by inode alone; an output with no inode yet can still
  // match an earlier output by place.
  const auto same = [&](const Entry& e) { return (id && e.id && *id == *e.id) || (!e.place.empty() && e.place == place); };
  for (const Entry& e : inputs_) {
    if (same(e)) refuse("it is " + e.what + " this run reads ('" + e.name + "'); name another file");
  }
  for (const Entry& e : outputs_) {
    if (same(e)) refuse("it is also " + e.what + " of this run ('" + e.name + "'); name another file");
  }
  outputs_.push_back({what, name, id, place});
}

}  // namespace files
