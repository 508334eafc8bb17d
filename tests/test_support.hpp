#pragma once
// Small helpers shared by the tests: a scratch folder per test, whole-file reads, a
// keyboard or answer file made from a string, and the comparison with golden files.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace test_support {

// A fresh empty folder under the system's temporary folder, removed at the end of the test.
// Its path is short, because the programs take file names of at most 40 characters.
class ScratchDir {
 public:
  ScratchDir() {
    static int serial = 0;
    const std::string name = "pa" + std::to_string(::getpid()) + "_" + std::to_string(++serial);
    path_ = std::filesystem::temp_directory_path() / name;
    std::filesystem::remove_all(path_);
    std::filesystem::create_directories(path_);
  }
  ~ScratchDir() { std::filesystem::remove_all(path_); }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::filesystem::path& path() const { return path_; }
  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

inline std::string read_text(const std::string& name) {
  std::ifstream in(name, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void write_text(const std::string& name, const std::string& text) {
  std::ofstream out(name, std::ios::binary);
  out << text;
}

// A FILE* reading `text`, closed on destruction: stands in for the keyboard.
class StringInput {
 public:
  explicit StringInput(const std::string& text) : text_(text) {
    file_ = text_.empty() ? std::fopen("/dev/null", "r") : fmemopen(text_.data(), text_.size(), "r");
  }
  ~StringInput() {
    if (file_) std::fclose(file_);
  }
  StringInput(const StringInput&) = delete;
  StringInput& operator=(const StringInput&) = delete;
  std::FILE* get() const { return file_; }

 private:
  std::string text_;
  std::FILE* file_ = nullptr;
};

// The one golden comparison of the tests: `actual` against the golden file `golden`, a
// path under the source folder ("tests/e2e/golden/veskan_typical.report"); a difference
// is reported at its first line. With PA_UPDATE_GOLDEN=1 in the environment the golden
// file is rewritten instead, to be read by a person before it is trusted.
inline void expect_golden(const std::string& actual, const std::string& golden) {
  const std::string path = std::string(PA_SOURCE_DIR) + "/" + golden;
  if (const char* update = std::getenv("PA_UPDATE_GOLDEN"); update && std::string(update) == "1") {
    write_text(path, actual);
    return;
  }
  ASSERT_TRUE(std::filesystem::exists(path)) << "missing golden file " << path;
  const std::string expected = read_text(path);
  if (actual == expected) return;
  std::istringstream got(actual), want(expected);
  std::string got_line, want_line;
  for (int line = 1;; ++line) {
    const bool more_got = static_cast<bool>(std::getline(got, got_line));
    const bool more_want = static_cast<bool>(std::getline(want, want_line));
    if (!more_got && !more_want) break;
    if (!more_got || !more_want || got_line != want_line) {
      ADD_FAILURE() << golden << " differs at line " << line << "\n  got:  " << (more_got ? got_line : "(end)")
                    << "\n  want: " << (more_want ? want_line : "(end)");
      return;
    }
  }
  ADD_FAILURE() << golden << " differs in its line ends";
}

}  // namespace test_support
