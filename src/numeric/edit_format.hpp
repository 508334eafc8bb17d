#pragma once
// Formatted text from a layout in the classic edit-descriptor notation.
//
// Every console prompt, report line, pattern-file line and plot command of the programs
// is written by quoting its layout once, for example
//     report.write("(' Coupled Elements Efficiency dB: ',F7.2)", eff_db);
// The layout is a parenthesised list processed left to right against the values:
//   'text'   written unchanged          Iw     integer, right-justified in w columns
//   Fw.d     fixed point, d decimals    Ew.d   exponent form (after 1P: one digit before the point)
//   kP       scale factor for later E   Aw     w characters of a text (A: the whole text)
//   nX       n blanks                   /      ends the line and starts a new one
//   $        as the last item: the line is left open (the answer is typed behind the prompt)
//   n(...)   a repeated group; a repeat count also stands before a descriptor (2F8.2, 76A1)
// A value that does not fit its field is written as w asterisks. Rounding is to nearest
// on the exact binary value, ties to even; a negative value that rounds to zero keeps its
// sign; infinities and NaN are written as Inf/Infinity/NaN, as the classic runtime does.
// Writing stops at the first data descriptor for which no value is left, so
// "('LB',76A1)" with three characters writes LB and the three.

#include <concepts>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace numeric {

// One value of an output list: an INTEGER, a REAL (held exactly as a double) or a text.
using FieldValue = std::variant<std::int64_t, double, std::string>;

// Marks a text that is written one character per A item, as in "('LB',76A1)".
struct Chars {
  std::string_view text;
};

// The list of values of one write.
class FieldList {
 public:
  FieldList() = default;

  template <class T>
  FieldList& add(const T& v) {
    if constexpr (std::same_as<T, FieldList>) {
      values_.insert(values_.end(), v.values_.begin(), v.values_.end());
    } else if constexpr (std::same_as<T, Chars>) {
      for (char c : v.text) values_.emplace_back(std::string(1, c));
    } else if constexpr (std::same_as<T, char>) {
      values_.emplace_back(std::string(1, v));
    } else if constexpr (std::same_as<T, bool>) {
      static_assert(!std::same_as<T, bool>, "a flag is not a field value");
    } else if constexpr (std::integral<T>) {
      values_.emplace_back(static_cast<std::int64_t>(v));
    } else if constexpr (std::floating_point<T>) {
      values_.emplace_back(static_cast<double>(v));
    } else if constexpr (std::convertible_to<const T&, std::string_view>) {
      values_.emplace_back(std::string(std::string_view(v)));
    } else {
      // A span or vector of numbers: one value each.
      for (const auto& x : v) add(x);
    }
    return *this;
  }

  std::span<const FieldValue> values() const { return values_; }
  std::size_t size() const { return values_.size(); }

 private:
  std::vector<FieldValue> values_;
};

template <class... A>
FieldList fields(const A&... a) {
  FieldList list;
  (list.add(a), ...);
  return list;
}

// The text of one write: its lines separated by '\n', ending in '\n' unless the
// layout ends with '$'. Throws std::logic_error for a malformed layout or a value
// of the wrong kind for its descriptor (both are faults of the program, not of input).
std::string edit_values(std::string_view layout, const FieldList& values);

template <class... A>
std::string edit(std::string_view layout, const A&... a) {
  return edit_values(layout, fields(a...));
}

// Free-form ("list-directed") writing: one line, a blank, then the values separated by
// blanks; texts unchanged, integers in decimal, reals in their shortest exact form.
std::string list_directed_values(const FieldList& values);

template <class... A>
std::string list_directed(const A&... a) {
  return list_directed_values(fields(a...));
}

// Single fields, exposed for the few places that format one number into a text.
std::string format_integer(std::int64_t v, int w);
std::string format_fixed(double v, int w, int d);
std::string format_exponent(double v, int w, int d, int scale);
std::string format_real_free(float v);

}  // namespace numeric
