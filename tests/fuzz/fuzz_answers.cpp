// Fuzz target: the answer reader. The first line of the input is a list of questions,
// one letter each; the rest is the answer file they are read from. Every answer either
// reads or ends the run with a FatalError whose message holds no control byte (a NUL of
// the answer shown escaped); nothing else may happen. The same answers behind a UTF-8
// byte-order mark read and show the same. The free-form parsers and NYES are also
// checked against their definitions on every token and line.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "console/dialogue.hpp"
#include "files/fatal_error.hpp"
#include "console/text_out.hpp"
#include "fuzz_support.hpp"

namespace {

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// An INTEGER answer as defined: an optional sign and decimal digits, within 32 bits.
std::optional<std::int32_t> integer_by_definition(std::string_view t) {
  std::size_t i = 0;
  bool negative = false;
  if (i < t.size() && (t[i] == '+' || t[i] == '-')) negative = t[i++] == '-';
  if (i == t.size()) return std::nullopt;
  long long v = 0;
  for (; i < t.size(); ++i) {
    if (!is_digit(t[i])) return std::nullopt;
    v = v * 10 + (t[i] - '0');
    if (v > 2147483648LL) return std::nullopt;
  }
  if (negative) v = -v;
  if (v > 2147483647LL || v < -2147483648LL) return std::nullopt;
  return static_cast<std::int32_t>(v);
}

// A REAL answer as defined: sign, digits with an optional point (at least one digit),
// an optional exponent (E or D, sign, digits); a value beyond the range of a REAL is
// refused.
bool real_by_definition(std::string_view t, float& value) {
  std::string s(t);
  std::size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  std::size_t digits = 0;
  while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && is_digit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return false;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E' || s[i] == 'd' || s[i] == 'D')) {
    s[i++] = 'e';
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t e = 0;
    while (i < s.size() && is_digit(s[i])) ++i, ++e;
    if (e == 0) return false;
  }
  if (i != s.size()) return false;
  value = std::strtof(s.c_str(), nullptr);
  return !std::isinf(value);
}

void check_parsers(std::string_view line) {
  const int yn = console::yes_no_of(line);
  if (yn < -1 || yn > 1) std::abort();
  std::size_t pos = 0;
  while (true) {
    pos = line.find_first_not_of(" ,\t", pos);
    if (pos == std::string_view::npos) break;
    std::size_t end = line.find_first_of(" ,\t", pos);
    if (end == std::string_view::npos) end = line.size();
    const std::string_view token = line.substr(pos, end - pos);
    pos = end;
    const auto i = console::parse_integer(token);
    if (i != integer_by_definition(token)) std::abort();
    float expected = 0.0f;
    const bool accepted = real_by_definition(token, expected);
    const auto r = console::parse_real(token);
    if (r.has_value() != accepted) std::abort();
    if (r && std::isnan(*r)) std::abort();
    if (r && !(*r == expected || (std::isnan(*r) && std::isnan(expected)))) std::abort();
  }
}

// Every question of the first line asked in turn; returns what was read and how the
// run ended, as a text to compare.
std::string replay(const fuzz::ScratchFile& answer_file, const fuzz::ScratchFile& console_file,
                   std::string_view questions) {
  std::string outcome;
  console::TextOut console = console::TextOut::create(console_file.path());
  std::FILE* keyboard = std::fopen("/dev/null", "r");
  {
    console::Dialogue dialogue(keyboard, console);
    try {
      dialogue.use_answer_file(console::file_name_answer(answer_file.path()));
      for (const char q : questions) {
        switch (static_cast<unsigned char>(q) % 9) {
          case 0: outcome += std::to_string(dialogue.read_int()) + ";"; break;
          case 1: outcome += std::to_string(dialogue.read_real()) + ";"; break;
          case 2: {
            const auto [a, b, c] = dialogue.read<float, float, int>();
            outcome += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ";";
            break;
          }
          case 3: {
            const auto [a, b, c] = dialogue.read<float, float, float>(console::Echo::no);
            outcome += std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ";";
            break;
          }
          case 4: {
            const console::FileNameAnswer name = dialogue.read_file_name();
            if (name.field.size() != 40) std::abort();
            outcome += name.field + ";";
            break;
          }
          case 5: {
            const int yn = dialogue.nyes();
            if (yn < -1 || yn > 1) std::abort();
            outcome += std::to_string(yn) + ";";
            break;
          }
          case 6: {
            const std::string text = dialogue.read_chars(76, console::Echo::yes);
            if (text.size() != 76) std::abort();
            outcome += text + ";";
            break;
          }
          case 7: {
            const auto [a, b] = dialogue.read<int, float>();
            outcome += std::to_string(a) + "," + std::to_string(b) + ";";
            break;
          }
          default: dialogue.read_int_from_keyboard(); break;  // the keyboard is empty
        }
      }
    } catch (const files::FatalError& e) {
      // The end of the answers or an answer of the wrong type: the run would end here,
      // with a message the console can show whole (no byte of the answer hidden or
      // cutting it short).
      for (const char c : std::string_view(e.what())) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) std::abort();
      }
      outcome += std::string("ended: ") + e.what();
    }
  }
  std::fclose(keyboard);
  console.close();
  std::FILE* f = std::fopen(console_file.path().c_str(), "rb");
  if (!f) std::abort();
  for (int c; (c = std::fgetc(f)) != EOF;) outcome += static_cast<char>(c);
  std::fclose(f);
  return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile answer_file("ans");
  static const fuzz::ScratchFile console_file("con");
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::size_t nl = input.find('\n');
  const std::string_view questions = input.substr(0, std::min<std::size_t>(nl, 64));
  const std::string_view answers = nl == std::string_view::npos ? std::string_view() : input.substr(nl + 1);

  for (std::size_t at = 0; at <= answers.size();) {
    std::size_t end = answers.find('\n', at);
    if (end == std::string_view::npos) end = answers.size();
    check_parsers(answers.substr(at, end - at));
    at = end + 1;
  }

  answer_file.write(answers);
  const std::string plain = replay(answer_file, console_file, questions);
  // A byte-order mark before the answers changes nothing that is read or shown.
  constexpr std::string_view kMark = "\xEF\xBB\xBF";
  if (!answers.starts_with(kMark)) {
    answer_file.write(std::string(kMark) + std::string(answers));
    if (replay(answer_file, console_file, questions) != plain) std::abort();
  }
  return 0;
}
