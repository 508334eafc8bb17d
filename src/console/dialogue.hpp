#pragma once
// The console dialogue: every question of both programs is a prompt on the console and
// one read from the answer unit, which is the keyboard (unit 5) until the input-mode
// question switches it, once, to an answer file (unit 50). Answers read from the answer
// file are echoed on the console so that it shows what a user would have typed.
//
// Three kinds of answer:
//  - numbers, read free-form: values separated by blanks and/or commas; a read takes as
//    many lines as it needs and ignores the rest of its last line; echoed as one
//    free-form line;
//  - file names, (A40): the first 40 characters of the line; echoed with (A40);
//  - yes/no, through nyes(): the first 20 characters of the line; echoed with (20A1).
// Each question starts reading at the beginning of a new line.
//
// An answer that cannot be read as the required type, an empty value between two commas,
// and the end of the answer file (or of standard input), end the run: a files::FatalError
// names the kind of error, the file and the line. A file name longer than 40 characters
// is cut with a note on the console. A byte-order mark that begins the answer file is
// skipped.

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "console/run_files.hpp"
#include "console/text_out.hpp"

namespace console {

inline constexpr int kKeyboardUnit = 5;
inline constexpr int kAnswerFileUnit = 50;

enum class Echo { yes, no };

// A file-name answer: the 40-character field as read, and the name it stands for.
struct FileNameAnswer {
  std::string field;  // exactly 40 characters, blank padded (what an A40 layout writes)
  bool cut = false;   // the answer held more than 40 characters (other than blanks)
  // The name used to open the file: the field without its trailing blanks.
  std::string path() const;
};

// A 40-character field from a name typed or read elsewhere (cut at 40, blank padded).
FileNameAnswer file_name_answer(std::string_view text);

// One source of answer lines: standard input or an answer file.
class LineSource {
 public:
  LineSource() = default;
  // `skip_mark`: a UTF-8 byte-order mark at the start of the first line is not part of it.
  LineSource(std::FILE* f, std::string name, bool owned, bool skip_mark = false);
  LineSource(LineSource&&) noexcept;
  LineSource& operator=(LineSource&&) noexcept;
  ~LineSource();

  // The next line without its line end, or nothing at the end of the input. A read
  // error (a folder opened as a file) throws a FatalError naming the source.
  std::optional<std::string> next_line();
  const std::string& name() const { return name_; }
  int line_number() const { return line_number_; }
  bool is_open() const { return file_ != nullptr; }

 private:
  std::FILE* file_ = nullptr;
  bool owned_ = false;
  bool skip_mark_ = false;
  std::string name_;
  int line_number_ = 0;
};

// A number of an answer, as read: an INTEGER or a REAL.
enum class NumberKind { integer, real };
struct Number {
  NumberKind kind = NumberKind::real;
  std::int32_t i = 0;
  float r = 0.0f;
};

class Dialogue {
 public:
  // The keyboard is standard input (or a stand-in for tests); the console is where
  // prompts, echoes and messages go.
  Dialogue(std::FILE* keyboard, TextOut& console);

  TextOut& console() { return console_; }

  // The files of this run, against which the names of outputs are checked.
  RunFiles& run_files() { return run_files_; }

  // INPUTL: 5 while answers come from the keyboard, 50 once they come from a file.
  int answer_unit() const { return answer_file_.is_open() ? kAnswerFileUnit : kKeyboardUnit; }
  bool answers_from_file() const { return answer_file_.is_open(); }

  // Switches the answer unit to the answer file. The file must exist: a missing answer
  // file (or a folder) ends the run with a message instead of being created empty. The
  // file is noted among the run's files as "the answer file".
  void use_answer_file(const FileNameAnswer& name);

  // A console write by layout, e.g. say("(' Enter Theta ',$)").
  template <class... A>
  void say(std::string_view layout, const A&... a) {
    console_.write(layout, a...);
  }

  // A message of the program (a refused answer, a note) on lines of its own: a prompt
  // line left open by an answer that was not echoed is ended first.
  template <class... A>
  void message(std::string_view layout, const A&... a) {
    message_text(numeric::edit(layout, a...));
  }
  // The same with the text already edited.
  void message_text(std::string_view text) {
    if (console_.line_open()) console_.put("\n");
    console_.put(text);
  }

  // The one way to ask until the answer is valid: `ask`() puts the question and returns
  // the answer; `refusal`(answer) gives nothing for a valid answer, else the text of the
  // refusal (see console::refusal), written as a message on lines of its own before the
  // question is put again. Returns the first valid answer.
  template <class Ask, class Refusal>
  auto ask_until_valid(Ask ask, Refusal refusal) {
    while (true) {
      auto answer = ask();
      const std::optional<std::string> text = refusal(answer);
      if (!text) return answer;
      message_text(*text);
    }
  }

  // One free-form read of the numbers a question names, from the answer unit:
  //   auto [theta, phi, bits] = dialogue.read<float, float, int>();
  template <class... T>
  std::tuple<T...> read(Echo echo = Echo::yes) {
    const std::vector<Number> v = read_numbers({kind_of<T>()...}, echo);
    return [&]<std::size_t... K>(std::index_sequence<K...>) {
      return std::tuple<T...>{value_of<T>(v[K])...};
    }(std::index_sequence_for<T...>{});
  }
  int read_int(Echo echo = Echo::yes) { return std::get<0>(read<int>(echo)); }
  float read_real(Echo echo = Echo::yes) { return std::get<0>(read<float>(echo)); }
  std::vector<Number> read_numbers(const std::vector<NumberKind>& kinds, Echo echo);

  // A file-name answer, layout (A40), from the answer unit.
  FileNameAnswer read_file_name(Echo echo = Echo::yes);

  // The name of an output file, asked with `prompt` until it is none of the run's files
  // (the parts in `except` aside) and `refusal`(path) gives nothing.
  template <class Refusal>
  FileNameAnswer ask_output_name(std::string_view prompt, const std::vector<std::string>& except, Refusal refusal) {
    return ask_until_valid(
        [&] {
          say(prompt);
          return read_file_name();
        },
        [&](const FileNameAnswer& name) -> std::optional<std::string> {
          if (auto text = run_files_.collision(name.path(), except)) return text;
          return refusal(name.path());
        });
  }
  FileNameAnswer ask_output_name(std::string_view prompt, const std::vector<std::string>& except = {}) {
    return ask_output_name(prompt, except, [](const std::string&) { return std::optional<std::string>(); });
  }

  // The first `width` characters of one line from the answer unit, blank padded;
  // echoed with (A<width>) when read from the answer file and `echo` is yes.
  std::string read_chars(int width, Echo echo);

  // NYES: 1 yes, -1 no, 0 neither. The first of the letters y Y s S d D j J (yes) or
  // n N (no) among the first 20 characters of the line decides.
  int nyes();

  // Reads from the keyboard whatever the answer unit (the opening questions and the title
  // editor). Never echoed.
  int read_int_from_keyboard();
  FileNameAnswer read_file_name_from_keyboard();
  std::string read_chars_from_keyboard(int width);

  // One line typed at the keyboard, for a pause that waits for Enter; nothing at the end
  // of standard input (a batch run goes on without waiting).
  std::optional<std::string> wait_for_keyboard_line();

 private:
  template <class T>
  static constexpr NumberKind kind_of() {
    return std::is_integral_v<T> ? NumberKind::integer : NumberKind::real;
  }
  template <class T>
  static T value_of(const Number& n) {
    if constexpr (std::is_integral_v<T>) return static_cast<T>(n.i);
    else return static_cast<T>(n.r);
  }

  LineSource& answers() { return answer_file_.is_open() ? answer_file_ : keyboard_; }
  std::string next_line(LineSource& source);
  std::vector<Number> read_numbers_from(LineSource& source, const std::vector<NumberKind>& kinds);
  FileNameAnswer file_name_from(const std::string& line);
  void echo_numbers(const std::vector<Number>& values);

  TextOut& console_;
  LineSource keyboard_;
  LineSource answer_file_;
  RunFiles run_files_;
};

// The refusal of an answer for Dialogue::ask_until_valid, by its layout:
//   return bad ? console::refusal("(' Units must be 1, 2, 3 or 4; got ',I0)", units) : std::nullopt;
template <class... A>
std::optional<std::string> refusal(std::string_view layout, const A&... a) {
  return numeric::edit(layout, a...);
}

// Parses one free-form value; nothing when the token is not a number of that kind.
std::optional<std::int32_t> parse_integer(std::string_view token);
std::optional<float> parse_real(std::string_view token);

// NYES's decision on a line: 1, -1 or 0.
int yes_no_of(std::string_view line);

}  // namespace console
