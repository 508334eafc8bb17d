// Fuzz target: the edit-descriptor formatter with the programs' own layouts and any
// values. Each single-field layout is checked against its definition: the field has
// exactly its width; a number that fits reads back within half a unit of its last digit
// (F and 1PE) or exactly (I); one that does not fit is all asterisks. Free-form output of
// a REAL reads back to the same REAL. The report, pattern and plot layouts with several
// fields must format any values without failing.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "fuzz_support.hpp"
#include "numeric/edit_format.hpp"

namespace {

struct FixedLayout {
  std::string_view layout;
  int w;
  int d;
};
constexpr FixedLayout kFixed[] = {{"(F8.2)", 8, 2},  {"(F7.2)", 7, 2}, {"(F9.2)", 9, 2}, {"(F8.3)", 8, 3},
                                  {"(F8.4)", 8, 4},  {"(F9.4)", 9, 4}, {"(F5.1)", 5, 1}, {"(F7.3)", 7, 3},
                                  {"(F12.5)", 12, 5}, {"(F6.3)", 6, 3}, {"(F8.1)", 8, 1}, {"(F4.3)", 4, 3}};
constexpr FixedLayout kExponent[] = {{"(1P,E12.4)", 12, 4}, {"(1PE13.4)", 13, 4}, {"(1P,E10.3)", 10, 3}};
constexpr FixedLayout kInteger[] = {{"(I4)", 4, 0}, {"(I2)", 2, 0}, {"(I6)", 6, 0}, {"(I1)", 1, 0},
                                    {"(I3)", 3, 0}, {"(I8)", 8, 0}, {"(I0)", 0, 0}};
constexpr std::string_view kMany[] = {
    "(I4,1P,E12.4,E12.4,3X,0P,F7.2,F8.2)",
    "(F8.2,F8.2,F9.2,F9.2)",
    "('SI',F6.3,',',F6.3,';')",
    "('PU;PA',I6,',',I6,';')",
    "(3F8.2)",
    "(F7.2,1P,E12.4,E12.4)",
    "(/,' Scan (Theta, Phi): ',2F8.2,' Phase Shifter bits: ',I2)",
    "(' X axis limits: ',1P,E13.4,E13.4,/,' Enter X axis: start,stop,label increment ',$)",
    "(F7.2,'  element ',I4,' carries no current: no admittance')",
};

// The field as the number it shows, or nothing when it is all asterisks.
bool all_stars(const std::string& s) { return s.find_first_not_of('*') == std::string::npos; }

void check_fixed(const FixedLayout& f, float value) {
  const std::string out = numeric::edit(f.layout, value);
  const std::string field = out.substr(0, out.size() - 1);
  if (out.back() != '\n' || static_cast<int>(field.size()) != f.w) std::abort();
  if (!std::isfinite(value) || all_stars(field)) return;
  const double shown = std::strtod(field.c_str(), nullptr);
  const double half_unit = 0.5 * std::pow(10.0, -f.d);
  if (std::fabs(shown - static_cast<double>(value)) > half_unit * (1.0 + 1e-9) + std::fabs(shown) * 1e-15) std::abort();
}

void check_exponent(const FixedLayout& f, float value) {
  const std::string out = numeric::edit(f.layout, value);
  const std::string field = out.substr(0, out.size() - 1);
  if (static_cast<int>(field.size()) != f.w) std::abort();
  if (!std::isfinite(value) || all_stars(field)) return;
  const double shown = std::strtod(field.c_str(), nullptr);
  const double v = value;
  if (v == 0.0) {
    if (shown != 0.0) std::abort();
    return;
  }
  // One digit before the point: the last digit is worth 10^(exponent - d).
  const int exponent = static_cast<int>(std::floor(std::log10(std::fabs(shown))));
  const double half_unit = 0.5 * std::pow(10.0, exponent - f.d);
  if (std::fabs(shown - v) > half_unit * (1.0 + 1e-9) + std::fabs(shown) * 1e-15) std::abort();
}

void check_integer(const FixedLayout& f, std::int32_t value) {
  const std::string out = numeric::edit(f.layout, value);
  const std::string field = out.substr(0, out.size() - 1);
  const std::string digits = std::to_string(value);
  if (f.w == 0) {
    if (field != digits) std::abort();
    return;
  }
  if (static_cast<int>(field.size()) != f.w) std::abort();
  if (static_cast<int>(digits.size()) > f.w) {
    if (!all_stars(field)) std::abort();
  } else if (std::strtoll(field.c_str(), nullptr, 10) != value) {
    std::abort();
  }
}

void check_free(float value) {
  const std::string out = numeric::list_directed(value);
  if (out.size() < 3 || out[0] != ' ' || out.back() != '\n') std::abort();
  if (!std::isfinite(value)) return;
  const float back = std::strtof(out.c_str() + 1, nullptr);
  if (!(back == value) || std::signbit(back) != std::signbit(value)) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::Bytes in(data, size);
  while (in.left() > 0) {
    const int which = in.take_in(0, 3);
    const float v = in.take<float>();
    switch (which) {
      case 0:
        for (const FixedLayout& f : kFixed) check_fixed(f, v);
        break;
      case 1:
        for (const FixedLayout& f : kExponent) check_exponent(f, v);
        break;
      case 2: {
        std::int32_t i = 0;
        std::memcpy(&i, &v, sizeof i);
        for (const FixedLayout& f : kInteger) check_integer(f, i);
        break;
      }
      default: {
        check_free(v);
        const float w = in.take<float>();
        const auto i = in.take<std::int32_t>();
        for (std::string_view layout : kMany) {
          numeric::FieldList list;
          // Each layout gets the kinds it asks for, in its order, from the same few values.
          for (std::size_t k = 0, n = 0; k < layout.size(); ++k) {
            const char c = layout[k];
            if (c == '\'') {
              k = layout.find('\'', k + 1);
              continue;
            }
            if (c != 'I' && c != 'F' && c != 'E') continue;
            int repeat = 0;  // a repeat count written before the descriptor (2F8.2)
            for (std::size_t j = k, scale = 1; j > 0 && layout[j - 1] >= '0' && layout[j - 1] <= '9'; --j, scale *= 10)
              repeat += static_cast<int>(scale) * (layout[j - 1] - '0');
            for (int r = 0; r < (repeat > 0 ? repeat : 1); ++r, ++n) {
              if (c == 'I') list.add(static_cast<std::int32_t>(static_cast<std::uint32_t>(i) + n));
              else list.add(n % 2 == 0 ? v : w);
            }
          }
          const std::string out = numeric::edit_values(layout, list);
          if (out.empty()) std::abort();
        }
      }
    }
  }
  return 0;
}
