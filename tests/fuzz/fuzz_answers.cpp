// Fuzz target: the answer reader. The first line of the input is a list of questions,
// one letter each; the rest is the answer file they are read from. Every answer either
// reads or ends the run with a FatalError; nothing else may happen. The free-form
// parsers and NYES are also checked against their definitions on every token and line.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fuzz::ScratchFile answer_file("ans");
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
  console::TextOut console = console::TextOut::create("/dev/null");
  std::FILE* keyboard = std::fopen("/dev/null", "r");
  {
    console::Dialogue dialogue(keyboard, console);
    try {
      dialogue.use_answer_file(console::file_name_answer(answer_file.path()));
      for (const char q : questions) {
        switch (static_cast<unsigned char>(q) % 9) {
          case 0: dialogue.read_int(); break;
          case 1: dialogue.read_real(); break;
          case 2: dialogue.read<float, float, int>(); break;
          case 3: dialogue.read<float, float, float>(console::Echo::no); break;
          case 4: dialogue.read_file_name(); break;
          case 5: {
            const int yn = dialogue.nyes();
            if (yn < -1 || yn > 1) std::abort();
            break;
          }
          case 6: {
            const std::string text = dialogue.read_chars(76, console::Echo::yes);
            if (text.size() != 76) std::abort();
            break;
          }
          case 7: dialogue.read<int, float>(); break;
          default: dialogue.read_int_from_keyboard(); break;  // the keyboard is empty
        }
      }
    } catch (const files::FatalError&) {
      // The end of the answers or an answer of the wrong type: the run would end here.
    }
  }
  std::fclose(keyboard);
  return 0;
}
