#pragma once
// Text output of the programs: the console, the report file, pattern files and plot files.
// Every write quotes its layout (numeric/edit_format.hpp); a write error, a full disk
// among them, ends the run with a message naming the file.

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "files/output_file.hpp"
#include "numeric/edit_format.hpp"

namespace console {

class TextOut {
 public:
  // Standard output, the console. Never closed by this object.
  static TextOut console();
  // A file created or replaced under `name` (trailing blanks already removed).
  static TextOut create(const std::string& name);
  // A front end's output file, written whole: under a temporary name (files/output_file.hpp)
  // renamed into place by close(); an object that goes without close() leaves no file and
  // the earlier file of that name as it was. A name that is not a regular file is refused.
  static TextOut create_whole(const std::string& name);

  TextOut() : file_(nullptr, Closer{}) {}  // no file: writes go nowhere
  TextOut(TextOut&&) noexcept = default;
  TextOut& operator=(TextOut&& other) noexcept;
  ~TextOut();

  template <class... A>
  void write(std::string_view layout, const A&... a) {
    put(numeric::edit(layout, a...));
  }
  template <class... A>
  void write_list(const A&... a) {
    put(numeric::list_directed(a...));
  }
  void put(std::string_view text);

  void flush();
  void close();  // flushes and closes; reports a write error
  bool is_open() const { return file_ != nullptr; }
  const std::string& name() const { return name_; }

  // True while the last line written is not ended, as after a prompt with '$'.
  bool line_open() const { return line_open_; }
  // A line typed at the keyboard ends the console line the prompt left open.
  void mark_line_closed() { line_open_ = false; }

 private:
  struct Closer {
    bool owned = true;
    void operator()(std::FILE* f) const;
  };
  TextOut(std::FILE* f, std::string name, bool owned);
  [[noreturn]] void write_failed() const;

  std::unique_ptr<files::OutputFile> whole_;  // before file_: the stream is closed first
  std::unique_ptr<std::FILE, Closer> file_;
  std::string name_;
  bool line_open_ = false;
};

}  // namespace console
