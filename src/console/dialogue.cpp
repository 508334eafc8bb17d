/*
 * Reads the user's answers line by line and turns them into numbers, file names or a yes/no
 * decision. A LineSource delivers raw lines; Dialogue picks the answer file once one is open, else
 * the keyboard, and its private next_line turns the end of input into a FatalError. Numbers pass
 * through read_numbers_from and the two parsers, text answers through padded. Answers are echoed
 * only when they come from the answer file, and the methods named for the keyboard bypass that
 * choice.
 */
#include "console/dialogue.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>
#include <cctype>

#include "files/fatal_error.hpp"
#include "numeric/capacities.hpp"

namespace console {

namespace {

constexpr std::string_view kSeparators = " ,\t";

// Always returns exactly width characters: "ab" at width 4 becomes "ab" and two blanks, and longer
// text loses its end.
std::string padded(std::string_view text, int width) {
  std::string s(text.substr(0, static_cast<std::size_t>(width)));
  s.resize(static_cast<std::size_t>(width), ' ');
  return s;
}

// The line number has already been advanced when a token is examined, so this names the line that
// holds it.
std::string where(const LineSource& source) {
  return source.name() + ", line " + std::to_string(source.line_number());
}

}  // namespace

// Leading and inner blanks stay part of the name; a field of blanks alone gives an empty path.
std::string FileNameAnswer::path() const {
  const auto end = field.find_last_not_of(' ');
  return end == std::string::npos ? std::string() : field.substr(0, end + 1);
}

FileNameAnswer file_name_answer(std::string_view text) {
  const auto width = static_cast<std::size_t>(capacity::kFileNameChars);
  // Blanks beyond the width do not count as a cut, so a full-width name followed by blanks passes
  // without a note.
  const bool cut = text.size() > width && text.find_first_not_of(' ', width) != std::string_view::npos;
  return {padded(text, capacity::kFileNameChars), cut};
}

// ---------------------------------------------------------------- LineSource

LineSource::LineSource(std::FILE* f, std::string name, bool owned, bool skip_mark)
    : file_(f), owned_(owned), skip_mark_(skip_mark), name_(std::move(name)) {}

// The source gives up its file pointer, so that only one of the two objects closes the file.
LineSource::LineSource(LineSource&& o) noexcept
    : file_(std::exchange(o.file_, nullptr)),
      owned_(o.owned_),
      skip_mark_(o.skip_mark_),
      name_(std::move(o.name_)),
      line_number_(o.line_number_) {}

LineSource& LineSource::operator=(LineSource&& o) noexcept {
  // Without this test, assigning an object to itself would close the file it goes on using.
  if (this != &o) {
    if (owned_ && file_) std::fclose(file_);
    file_ = std::exchange(o.file_, nullptr);
    owned_ = o.owned_;
    skip_mark_ = o.skip_mark_;
    name_ = std::move(o.name_);
    line_number_ = o.line_number_;
  }
  return *this;
}

LineSource::~LineSource() {
  if (owned_ && file_) std::fclose(file_);
}

std::optional<std::string> LineSource::next_line() {
  if (!file_) return std::nullopt;
  std::string line;
  int c;
  // Tells an empty line, which is a valid answer, from the end of the input. A last line without a
  // line end is still returned.
  bool any = false;
  while ((c = std::fgetc(file_)) != EOF) {
    any = true;
    if (c == '\n') break;
    line += static_cast<char>(c);
  }
  // Tested before the result is used, so a line broken off by a read error is never taken for an
  // answer.
  if (std::ferror(file_)) {
    throw files::FatalError("read", name_,
                            "Read error on " + name_ + " after line " + std::to_string(line_number_) + ": " +
                                std::strerror(errno));
  }
  if (!any) return std::nullopt;
  // An editor's UTF-8 byte-order mark is no part of the first answer; a file that holds
  // the mark alone holds no answer.
  if (skip_mark_ && line_number_ == 0 && line.starts_with("\xEF\xBB\xBF")) {
    line.erase(0, 3);
    // Reaching EOF separates a file holding the mark alone from one whose first line is empty
    // after the mark.
    if (line.empty() && c == EOF) return std::nullopt;
  }
  if (!line.empty() && line.back() == '\r') line.pop_back();  // answer files written on other systems
  // Counted only when a line is returned, so at the end of input the number still names the last
  // line read.
  ++line_number_;
  return line;
}

// ---------------------------------------------------------------- parsing

std::optional<std::int32_t> parse_integer(std::string_view t) {
  // An optional sign, then decimal digits only ("+-5" is not an integer).
  std::string_view digits = t;
  if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
  if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
  // from_chars accepts a leading minus but no plus, so "+7" is passed on as "7".
  if (t.front() == '+') t.remove_prefix(1);
  std::int32_t v = 0;
  auto [end, ec] = std::from_chars(t.data(), t.data() + t.size(), v);
  // Catches values beyond 32 bits: 2147483648 is refused although it is all digits.
  if (ec != std::errc() || end != t.data() + t.size()) return std::nullopt;
  return v;
}

std::optional<float> parse_real(std::string_view t) {
  // Decimal numbers with or without a point or an exponent (E or D, as in 1.5D0).
  std::string s(t);
  // The form is checked by hand first because strtof alone would also take "inf", "nan" and
  // hexadecimal numbers, and would stop quietly at trailing text.
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
  }
  // Digits on either side of the point are enough: "5." and ".5" pass, "." and "-" do not.
  if (digits == 0) return std::nullopt;
  // (A NUL in the line is no exponent letter, although strchr would find the terminator.)
  if (i < s.size() && s[i] != '\0' && std::strchr("eEdD", s[i])) {
    // strtof does not know D as an exponent letter, so 1.5D0 is converted as 1.5e0.
    s[i] = 'e';
    ++i;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t exp_digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++exp_digits;
    if (exp_digits == 0) return std::nullopt;
  }
  if (i != s.size()) return std::nullopt;
  errno = 0;
  const float v = std::strtof(s.c_str(), nullptr);
  // Underflow can set ERANGE too, but its result is not infinite and is accepted as zero or a tiny
  // value.
  if (errno == ERANGE && std::isinf(v)) return std::nullopt;  // beyond the range of a REAL
  return v;
}

// The first deciding letter wins wherever it stands and other characters are passed over: "maybe"
// counts as yes through its y, "any" as no through its n.
int yes_no_of(std::string_view line) {
  for (char c : line.substr(0, 20)) {
    // strchr also matches the string's terminator, so a NUL in the line has to be excluded
    // explicitly.
    if (std::strchr("yYsSdDjJ", c) && c != '\0') return 1;
    if (c == 'n' || c == 'N') return -1;
  }
  return 0;
}

// ---------------------------------------------------------------- Dialogue

Dialogue::Dialogue(std::FILE* keyboard, TextOut& console)
    : console_(console), keyboard_(keyboard, "the keyboard (standard input)", false) {}

void Dialogue::use_answer_file(const FileNameAnswer& name) {
  const std::string path = name.path();
  std::FILE* f = std::fopen(path.c_str(), "r");
  if (!f) {
    throw files::FatalError("not found", path, "Answer file '" + path + "' cannot be opened: " + std::strerror(errno));
  }
  struct stat st {};
  // Opening a folder for reading can succeed and fail only at the first read, so it is detected
  // here and the handle closed before the throw.
  if (::fstat(fileno(f), &st) == 0 && S_ISDIR(st.st_mode)) {
    std::fclose(f);
    throw files::FatalError("open", path, "Answer file '" + path + "' cannot be opened: " + std::strerror(EISDIR));
  }
  // The source now owns the file and closes it when destroyed or replaced. From here on answers()
  // returns this source.
  answer_file_ = LineSource(f, "answer file '" + path + "'", true, true);
  run_files_.note("the answer file", path);
}

std::string Dialogue::next_line(LineSource& source) {
  // Brings the prompt out before the read can block.
  console_.flush();
  std::optional<std::string> line = source.next_line();
  if (!line) {
    if (&source == &answer_file_) {
      throw files::FatalError("end of file", source.name(),
                              "End of file on " + source.name() + " after line " +
                                  std::to_string(source.line_number()) + ": no answer left for this question");
    }
    throw files::FatalError("end of file", source.name(), "End of input on " + source.name());
  }
  // A line typed at a terminal ends the console line the prompt left open.
  if (&source == &keyboard_ && isatty(fileno(stdin))) console_.mark_line_closed();
  return *line;
}

// Returns exactly one value for each kind, or throws. Values may spread over lines: three numbers
// can come as "1 2" and then "3". Whatever follows the last value needed is dropped, because the
// next read fetches a new line.
std::vector<Number> Dialogue::read_numbers_from(LineSource& source, const std::vector<NumberKind>& kinds) {
  std::vector<Number> values;
  // Commas met since the last value (or since the read began): a comma with no value
  // before it stands for an empty value, which is refused rather than skipped, so that
  // the answers after it are not shifted by one.
  int commas = 0;
  while (values.size() < kinds.size()) {
    const std::string line = next_line(source);
    std::size_t pos = 0;
    while (values.size() < kinds.size()) {
      for (; pos < line.size() && kSeparators.find(line[pos]) != std::string_view::npos; ++pos) {
        if (line[pos] == ',') ++commas;
      }
      // The line is used up but values are missing, so the outer loop fetches another; the comma
      // count carries over to it.
      if (pos >= line.size()) break;
      Number n{.kind = kinds[values.size()]};
      const char* const kind_text = n.kind == NumberKind::integer ? "an integer" : "a real number";
      // One comma may separate two values, and none may precede the first. "1, 2" passes; "1,,3"
      // has two commas before the 3 and is refused, as is ",5".
      if (commas > (values.empty() ? 0 : 1)) {
        throw files::FatalError("bad value", source.name(),
                                std::string("Cannot read an empty value (a comma with no number before it) as ") +
                                    kind_text + ": " + where(source));
      }
      commas = 0;
      // When no separator follows, find_first_of returns npos and min turns that into the end of
      // the line.
      const std::size_t end = std::min(line.find_first_of(kSeparators, pos), line.size());
      const std::string_view token = std::string_view(line).substr(pos, end - pos);
      pos = end;
      const auto refused = [&] {
        return files::FatalError("bad value", source.name(),
                                 "Cannot read '" + escaped(token) + "' as " + kind_text + ": " + where(source));
      };
      if (n.kind == NumberKind::integer) {
        const auto v = parse_integer(token);
        if (!v) throw refused();
        n.i = *v;
      } else {
        const auto v = parse_real(token);
        if (!v) throw refused();
        n.r = *v;
      }
      values.push_back(n);
    }
  }
  return values;
}

// Echoes the parsed values rather than the typed text, so the console shows what was understood.
void Dialogue::echo_numbers(const std::vector<Number>& values) {
  numeric::FieldList list;
  for (const Number& n : values) {
    if (n.kind == NumberKind::integer) list.add(n.i);
    else list.add(n.r);
  }
  console_.put(numeric::list_directed_values(list));
}

std::vector<Number> Dialogue::read_numbers(const std::vector<NumberKind>& kinds, Echo echo) {
  // A value that cannot be read throws here, before anything is echoed.
  std::vector<Number> values = read_numbers_from(answers(), kinds);
  if (echo == Echo::yes && answers_from_file()) echo_numbers(values);
  return values;
}

FileNameAnswer Dialogue::file_name_from(const std::string& line) {
  FileNameAnswer name = file_name_answer(line);
  if (name.cut) {
    message("(' The name is longer than ',I0,' characters: it is cut to ''',A,'''')", capacity::kFileNameChars,
            escaped(name.path()));
  }
  return name;
}

FileNameAnswer Dialogue::read_file_name(Echo echo) {
  const std::string line = next_line(answers());
  // The echo comes before file_name_from so that a note about a cut name follows the name it
  // refers to.
  if (echo == Echo::yes && answers_from_file()) say("(A40)", file_name_answer(line).field);
  return file_name_from(line);
}

std::string Dialogue::read_chars(int width, Echo echo) {
  std::string text = padded(next_line(answers()), width);
  if (echo == Echo::yes && answers_from_file()) say("(A" + std::to_string(width) + ")", text);
  return text;
}

int Dialogue::nyes() {
  // The echo is turned off here because read_chars would write the answer with its own layout; the
  // next line echoes it as single characters instead.
  const std::string answer = read_chars(20, Echo::no);
  if (answers_from_file()) say("(20A1)", numeric::Chars{answer});
  return yes_no_of(answer);
}

// Taking element 0 is sound because one requested kind gives one value or an exception.
int Dialogue::read_int_from_keyboard() { return read_numbers_from(keyboard_, {NumberKind::integer})[0].i; }

FileNameAnswer Dialogue::read_file_name_from_keyboard() { return file_name_from(next_line(keyboard_)); }

std::string Dialogue::read_chars_from_keyboard(int width) { return padded(next_line(keyboard_), width); }

// Calls the source directly instead of Dialogue::next_line, which would end the run at the end of
// input.
std::optional<std::string> Dialogue::wait_for_keyboard_line() {
  console_.flush();
  return keyboard_.next_line();
}

}  // namespace console
