/*
 * Splits plot text into instructions in one pass from left to right, with no step back.
 * Reader::run finds each two-letter mnemonic and hands the rest to the label, terminator or
 * parameter reader, all of which share one position, line count and current label terminator.
 * Faulty text becomes a warning and reading goes on, so no input is refused here. Every step must
 * move the position forward, or the loops would not end.
 */
#include "hpgl_reader.hpp"

#include <cctype>
#include <cstdlib>

#include "../common/command_line.hpp"

namespace tools::hpgl {
namespace {

constexpr char kEtx = '\x03';

bool is_letter(char c) { return std::isalpha(static_cast<unsigned char>(c)) != 0; }

class Reader {
 public:
  explicit Reader(std::string_view s) : s_(s) {}

  Program run() {
    while (pos_ < s_.size()) {
      const char c = s_[pos_];
      if (c == ';' || c == ',' || std::isspace(static_cast<unsigned char>(c))) {
        advance();
        continue;
      }
      // A mnemonic needs two letters in a row, so a single letter at the end of the text is junk
      // too.
      if (!is_letter(c) || pos_ + 1 >= s_.size() || !is_letter(s_[pos_ + 1])) {
        skip_junk();
        continue;
      }
      Instruction in;
      in.line = line_;
      in.mnemonic = {static_cast<char>(std::toupper(static_cast<unsigned char>(c))),
                     static_cast<char>(std::toupper(static_cast<unsigned char>(s_[pos_ + 1])))};
      advance();
      advance();
      if (in.mnemonic == "LB") read_label(in);
      else if (in.mnemonic == "DT") read_terminator();
      else read_params(in);
      // DT acts on the reader alone and is not passed on; its effect shows in where later label
      // texts end.
      if (in.mnemonic != "DT") program_.instructions.push_back(std::move(in));
    }
    return std::move(program_);
  }

 private:
  void advance() {
    // Line numbers stay right only while every move goes through here, label texts included.
    if (s_[pos_] == '\n') ++line_;
    ++pos_;
  }

  // Characters that start no instruction: noted once per line, then passed over.
  void skip_junk() {
    if (junk_line_ != line_) {
      junk_line_ = line_;
      const unsigned char c = static_cast<unsigned char>(s_[pos_]);
      std::string shown = std::isprint(c) ? std::string(1, static_cast<char>(c)) : "code " + std::to_string(c);
      program_.warnings.push_back("line " + std::to_string(line_) + ": '" + shown + "' starts no HP-GL instruction; passed over");
    }
    advance();
  }

  // Numbers separated by commas or blanks, up to ';' or the next letter.
  void read_params(Instruction& in) {
    for (;;) {
      while (pos_ < s_.size() && (s_[pos_] == ',' || s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\r' || s_[pos_] == '\n')) advance();
      if (pos_ >= s_.size() || s_[pos_] == ';' || is_letter(s_[pos_])) break;
      // One parameter: everything up to the next separator, terminator or mnemonic.
      const std::size_t start = pos_;
      while (pos_ < s_.size() && s_[pos_] != ',' && s_[pos_] != ';' && !std::isspace(static_cast<unsigned char>(s_[pos_])) &&
             !is_letter(s_[pos_])) {
        advance();
      }
      double v = 0;
      if (pos_ == start || !files::read_real(s_.substr(start, pos_ - start), v)) {
        // Happens for white space the skipping loop above does not list, such as a form feed: it
        // ends a parameter before it begins. Without this step the loop would stay on it for ever.
        if (pos_ == start) advance();  // a character that is nothing at all
        in.bad_params = true;
        program_.warnings.push_back("line " + std::to_string(in.line) + ": " + in.mnemonic +
                                    " has a parameter that is not a number: '" +
                                    std::string(s_.substr(start, std::max<std::size_t>(pos_ - start, 1))) + "'");
        continue;
      }
      in.params.push_back(v);
    }
    if (pos_ < s_.size() && s_[pos_] == ';') advance();
  }

  void read_label(Instruction& in) {
    const std::size_t end = s_.find(terminator_, pos_);
    // Without a terminator the label takes the rest of the text and is marked unterminated.
    const std::size_t stop = end == std::string_view::npos ? s_.size() : end;
    in.text = std::string(s_.substr(pos_, stop - pos_));
    in.terminated = end != std::string_view::npos;
    while (pos_ < stop) advance();
    if (in.terminated) advance();
  }

  // DT c: the character that ends label texts from here on.
  void read_terminator() {
    // After "DT#;" the label "LBab#" reads as "ab"; a bare "DT;" brings back ETX.
    if (pos_ < s_.size() && s_[pos_] != ';') {
      terminator_ = s_[pos_];
      advance();
    } else {
      terminator_ = kEtx;
    }
    if (pos_ < s_.size() && s_[pos_] == ';') advance();
  }

  std::string_view s_;
  std::size_t pos_ = 0;
  int line_ = 1;
  // Lines count from 1, so 0 lets junk on the first line be reported.
  int junk_line_ = 0;
  char terminator_ = kEtx;
  Program program_;
};

}  // namespace

Program read_program(std::string_view text) { return Reader(text).run(); }

}  // namespace tools::hpgl
