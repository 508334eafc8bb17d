#pragma once
// Small helpers shared by the tests: a scratch folder per test, whole-file reads, and a
// keyboard or answer file made from a string.

#include <gtest/gtest.h>

#include <cstdio>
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

}  // namespace test_support
