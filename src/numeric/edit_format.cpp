/*
 * Writes values as text under a layout in two passes. Parser turns the layout into a tree of
 * Nodes, and Writer walks that tree, taking the values in order and carrying pending blanks, the
 * scale factor and the open-line flag from node to node. The format functions build single fields
 * and can be called on their own, while list_directed_values needs no layout at all. A number too
 * wide for its field becomes asterisks, but a malformed layout or a value of the wrong kind
 * throws.
 */
#include "numeric/edit_format.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

namespace numeric {
namespace {

std::string stars(int w) { return std::string(static_cast<std::size_t>(w > 0 ? w : 0), '*'); }

// Width 0 (as in I0) means "as wide as the value needs".
std::string right_justify(const std::string& s, int w) {
  if (w == 0) return s;
  if (static_cast<int>(s.size()) > w) return stars(w);
  return std::string(static_cast<std::size_t>(w) - s.size(), ' ') + s;
}

// Infinity and NaN: "Infinity" where it fits, else "Inf"; NaN as "NaN".
std::string non_finite(double v, int w) {
  if (std::isnan(v)) return w >= 3 ? right_justify("NaN", w) : stars(w);
  const bool neg = v < 0;
  // The minus sign takes a column of its own, so each spelling needs one more column when the
  // value is negative.
  if (w >= (neg ? 9 : 8)) return right_justify(neg ? "-Infinity" : "Infinity", w);
  if (w >= (neg ? 4 : 3)) return right_justify(neg ? "-Inf" : "Inf", w);
  return stars(w);
}

// ---------------------------------------------------------------- layout parsing

enum class Op { literal, integer, fixed, exponent, alpha, blanks, slash, dollar, scale, group };

struct Node {
  Op op = Op::literal;
  int repeat = 1;
  int w = -1;  // field width (A without width: -1); blanks: count; scale: factor
  int d = 0;
  std::string text;
  std::vector<Node> children;  // group
};

Node node(Op op, int repeat = 1, int w = -1, int d = 0) {
  Node n;
  n.op = op;
  n.repeat = repeat;
  n.w = w;
  n.d = d;
  return n;
}

// Recursive descent: parse_list and parse_item call each other for nested groups. pos_ only moves
// forward and is not reset, so one Parser serves one parse.
class Parser {
 public:
  explicit Parser(std::string_view s) : s_(s) {}

  std::vector<Node> parse() {
    skip_blanks();
    expect('(');
    auto nodes = parse_list();
    expect(')');
    skip_blanks();
    if (pos_ != s_.size()) fail("text after the closing parenthesis");
    return nodes;
  }

 private:
  [[noreturn]] void fail(const std::string& why) const {
    throw std::logic_error("layout " + std::string(s_) + ": " + why);
  }
  void skip_blanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\n' || s_[pos_] == '\t')) ++pos_;
  }
  char peek() {
    skip_blanks();
    return pos_ < s_.size() ? s_[pos_] : '\0';
  }
  void expect(char c) {
    if (peek() != c) fail(std::string("expected '") + c + "'");
    ++pos_;
  }
  // Unlike peek, this does not skip blanks, so a blank ends a number: "1 2" is not read as 12.
  bool digit() { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }
  int number() {
    skip_blanks();
    if (!digit()) fail("expected a number");
    int v = 0;
    while (digit()) v = v * 10 + (s_[pos_++] - '0');
    return v;
  }

  std::vector<Node> parse_list() {
    std::vector<Node> nodes;
    while (true) {
      char c = peek();
      // The end of the layout also ends the list; the caller's expect(')') then reports the
      // missing parenthesis.
      if (c == ')' || c == '\0') return nodes;
      // Commas are skipped wherever they stand between items, so they are optional: 1PE12.4 reads
      // as the scale 1P followed by E12.4.
      if (c == ',') {
        ++pos_;
        continue;
      }
      parse_item(nodes);
    }
  }

  void parse_item(std::vector<Node>& nodes) {
    char c = peek();
    if (c == '\'' || c == '"') {
      Node n = node(Op::literal);
      n.text = quoted(c);
      nodes.push_back(std::move(n));
      return;
    }
    if (c == '/') {
      ++pos_;
      nodes.push_back(node(Op::slash));
      return;
    }
    if (c == '$') {
      ++pos_;
      nodes.push_back(node(Op::dollar));
      return;
    }
    bool negative = false;
    if (c == '-' || c == '+') {
      negative = c == '-';
      ++pos_;
    }
    // -1 marks a missing count, which differs from a written 0: a repeat of 0 writes nothing, a
    // missing one means 1.
    int count = -1;
    if (digit() || (skip_blanks(), digit())) count = number();
    c = peek();
    const char up = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    // The scale factor is tested before the sign is refused because it alone may be negative, as
    // in -2P.
    if (up == 'P') {
      ++pos_;
      if (count < 0) fail("scale factor without a number");
      nodes.push_back(node(Op::scale, 1, negative ? -count : count));
      return;
    }
    if (negative) fail("sign before a descriptor");
    const int repeat = count < 0 ? 1 : count;
    if (c == '(') {
      ++pos_;
      Node g = node(Op::group, repeat);
      g.children = parse_list();
      expect(')');
      nodes.push_back(std::move(g));
      return;
    }
    ++pos_;
    switch (up) {
      case 'X':
        // For X the leading number is the count of blanks, kept in w, so 3X is one node of three
        // blanks and not three nodes.
        nodes.push_back(node(Op::blanks, 1, repeat));
        return;
      case 'I':
        nodes.push_back(node(Op::integer, repeat, number()));
        return;
      case 'A': {
        Node n = node(Op::alpha, repeat);
        skip_blanks();
        if (digit()) n.w = number();
        nodes.push_back(n);
        return;
      }
      case 'F':
      case 'E': {
        Node n = node(up == 'F' ? Op::fixed : Op::exponent, repeat, number());
        expect('.');
        n.d = number();
        nodes.push_back(n);
        return;
      }
      default:
        fail(std::string("unknown descriptor '") + c + "'");
    }
  }

  // Reads s_ directly instead of through peek, so blanks inside the quotes are kept. 'don''t'
  // yields don't.
  std::string quoted(char q) {
    ++pos_;
    std::string text;
    while (true) {
      if (pos_ >= s_.size()) fail("unterminated text");
      char c = s_[pos_++];
      if (c == q) {
        if (pos_ < s_.size() && s_[pos_] == q) {  // doubled quote stands for itself
          text += q;
          ++pos_;
          continue;
        }
        return text;
      }
      text += c;
    }
  }

  std::string_view s_;
  std::size_t pos_ = 0;
};

// ---------------------------------------------------------------- writing

class Writer {
 public:
  // Only views are kept, so the layout and the values must outlive the Writer. Its state is not
  // reset, so it serves one run.
  Writer(std::string_view layout, std::span<const FieldValue> values) : layout_(layout), values_(values) {}

  std::string run(const std::vector<Node>& nodes) {
    // Reversion: values left at the end of the layout start a new line and rerun the
    // last top-level group (or the whole layout when it has none).
    const std::vector<Node>* rerun = &nodes;
    std::vector<Node> last_group;
    // The copy keeps the group's own repeat count, so a rerun of 3(F8.2) again takes up to three
    // values.
    for (const Node& n : nodes)
      if (n.op == Op::group) last_group = {n};
    walk(nodes);
    // With (2I4) and five values the lines hold two, two and one. Values that run out exactly at
    // the end of the layout cause no further line.
    while (!stopped_ && next_ < values_.size()) {
      const std::size_t before = next_;
      end_record();
      if (!last_group.empty()) rerun = &last_group;
      walk(*rerun);
      // A rerun part without data descriptors takes no value, and the loop would never end without
      // this check.
      if (next_ == before) throw std::logic_error("layout " + std::string(layout_) + " writes no values");
    }
    // The flag is tested only here, so $ leaves the last line open but does not affect line ends
    // written earlier.
    if (!open_line_) out_ += '\n';
    return out_;
  }

 private:
  void walk(const std::vector<Node>& nodes) {
    for (const Node& n : nodes) {
      // Checked at each level so that running out of values also leaves the enclosing groups. Text
      // before the descriptor that finds no value is still written: (I3,' dB',I3) with one value
      // ends in dB.
      if (stopped_) return;
      switch (n.op) {
        case Op::literal:
          put(n.text);
          break;
        case Op::blanks:
          // Blanks are held back until something follows them on the line, so those at its end
          // vanish: (3X,'a',5X) writes three blanks and a.
          pending_blanks_ += n.w;
          break;
        case Op::slash:
          end_record();
          break;
        case Op::dollar:
          open_line_ = true;
          break;
        case Op::scale:
          // The factor stays in force across groups and reruns until the next kP. Only the E
          // descriptor uses it; F ignores it.
          scale_ = n.w;
          break;
        case Op::group:
          for (int r = 0; r < n.repeat && !stopped_; ++r) walk(n.children);
          break;
        default:
          for (int r = 0; r < n.repeat && !stopped_; ++r) data(n);
      }
    }
  }

  void data(const Node& n) {
    if (next_ >= values_.size()) {
      stopped_ = true;
      return;
    }
    const FieldValue& v = values_[next_++];
    switch (n.op) {
      case Op::integer:
        put(format_integer(as_integer(v), n.w));
        break;
      case Op::fixed:
        put(format_fixed(as_real(v), n.w, n.d));
        break;
      case Op::exponent:
        put(format_exponent(as_real(v), n.w, n.d, scale_));
        break;
      case Op::alpha: {
        const auto* s = std::get_if<std::string>(&v);
        if (!s) wrong_kind("A");
        // A longer text keeps its first w characters and a shorter one is padded on the left:
        // under A3, abcd gives abc and a gives two blanks and a. Texts never turn into asterisks.
        if (n.w < 0 || static_cast<int>(s->size()) == n.w) put(*s);
        else if (static_cast<int>(s->size()) > n.w) put(s->substr(0, static_cast<std::size_t>(n.w)));
        else put(std::string(static_cast<std::size_t>(n.w) - s->size(), ' ') + *s);
        break;
      }
      default:
        break;
    }
  }

  // Kinds are not converted. An int is stored as an integer value, so passing 2 to F7.2 throws
  // where 2.0 is accepted; as_real is just as strict.
  std::int64_t as_integer(const FieldValue& v) const {
    if (const auto* i = std::get_if<std::int64_t>(&v)) return *i;
    wrong_kind("I");
  }
  double as_real(const FieldValue& v) const {
    if (const auto* r = std::get_if<double>(&v)) return *r;
    wrong_kind("F/E");
  }
  [[noreturn]] void wrong_kind(const char* d) const {
    throw std::logic_error("layout " + std::string(layout_) + ": value of the wrong kind for " + d);
  }

  void put(const std::string& s) {
    out_.append(static_cast<std::size_t>(pending_blanks_), ' ');
    pending_blanks_ = 0;
    out_ += s;
  }
  void end_record() {
    pending_blanks_ = 0;  // blanks at the end of a line are not written
    out_ += '\n';
  }

  std::string_view layout_;
  std::span<const FieldValue> values_;
  std::size_t next_ = 0;
  std::string out_;
  int pending_blanks_ = 0;
  int scale_ = 0;
  bool stopped_ = false;
  bool open_line_ = false;
};

}  // namespace

std::string format_integer(std::int64_t v, int w) { return right_justify(std::to_string(v), w); }

std::string format_fixed(double v, int w, int d) {
  if (!std::isfinite(v)) return non_finite(v, w);
  // The largest double has 309 digits before the point; with sign, point and end mark, that leaves
  // room for 88 decimals.
  char buf[400];
  // The # flag keeps the point when there are no decimals, so 3 is written as "3.".
  std::snprintf(buf, sizeof buf, d > 0 ? "%.*f" : "%#.*f", d, v);
  std::string s = buf;
  // The 0 before the point is written only where there is room for it.
  if (static_cast<int>(s.size()) > w && d > 0) {
    if (s.rfind("0.", 0) == 0) s.erase(0, 1);
    else if (s.rfind("-0.", 0) == 0) s.erase(1, 1);
  }
  return right_justify(s, w);
}

std::string format_exponent(double v, int w, int d, int scale) {
  if (!std::isfinite(v)) return non_finite(v, w);
  // Outside this range the scale would leave no significant digit, or ask for more digits before
  // the point than there are.
  if (scale <= -d || scale >= d + 2) return stars(w);
  // A positive scale moves digits in front of the point and adds one; a negative scale puts zeros
  // after the point and gives up as many digits. With d = 4, 1234 is 0.1234E+04 without a scale
  // and 1.2340E+03 after 1P.
  const int significant = scale > 0 ? d + 1 : d + scale;
  std::string digits(static_cast<std::size_t>(significant), '0');
  int e = -1;  // |v| = 0.d1d2... * 10^(e+1)
  if (v != 0.0) {
    char buf[64];
    // Rounding happens before the exponent is read, so a carry is already in it: 9.9996 to four
    // digits is 1.000e+01 and ends as 0.1000E+02.
    std::snprintf(buf, sizeof buf, "%.*e", significant - 1, std::fabs(v));
    const std::string s = buf;
    digits.clear();
    std::size_t i = 0;
    for (; i < s.size() && s[i] != 'e'; ++i)
      if (s[i] != '.') digits += s[i];
    e = std::atoi(s.c_str() + i + 1);
  } else {
    e = scale > 0 ? scale - 1 : -1;  // zero prints as 0.000E+00 with any scale
  }
  std::string mantissa;
  if (scale > 0) {
    mantissa = digits.substr(0, static_cast<std::size_t>(scale)) + "." + digits.substr(static_cast<std::size_t>(scale));
  } else {
    mantissa = "0." + std::string(static_cast<std::size_t>(-scale), '0') + digits;
  }
  // Each digit moved in front of the point lowers the exponent by one, so the value is unchanged.
  const int exponent = v != 0.0 ? e + 1 - scale : 0;
  const int ae = exponent < 0 ? -exponent : exponent;
  char ebuf[16];
  // A three-digit exponent drops the letter E to keep the field width: 1e-120 under E10.4 is
  // 0.1000-119.
  if (ae <= 99) std::snprintf(ebuf, sizeof ebuf, "E%c%02d", exponent < 0 ? '-' : '+', ae);
  else if (ae <= 999) std::snprintf(ebuf, sizeof ebuf, "%c%03d", exponent < 0 ? '-' : '+', ae);
  else return stars(w);
  std::string s = (std::signbit(v) ? "-" : "") + mantissa + ebuf;
  // With a positive scale the leading digit is significant, so only a scale of 0 or below may lose
  // it.
  if (static_cast<int>(s.size()) > w && scale <= 0) {  // the leading 0 is optional
    const std::size_t z = std::signbit(v) ? 1 : 0;
    s.erase(z, 1);
  }
  return right_justify(s, w);
}

std::string format_real_free(float v) {
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v < 0 ? "-Infinity" : "Infinity";
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  std::string s(buf, end);
  // A whole number gets .0 so that it still reads as a real: 5 becomes 5.0, while 1e+20 is left
  // alone.
  if (s.find_first_of(".e") == std::string::npos) s += ".0";
  return s;
}

std::string edit_values(std::string_view layout, const FieldList& values) {
  const std::vector<Node> nodes = Parser(layout).parse();
  return Writer(layout, values.values()).run(nodes);
}

std::string list_directed_values(const FieldList& values) {
  std::string out;
  for (const FieldValue& v : values.values()) {
    out += ' ';
    if (const auto* i = std::get_if<std::int64_t>(&v)) out += std::to_string(*i);
    else if (const auto* r = std::get_if<double>(&v)) out += format_real_free(static_cast<float>(*r));
    else out += std::get<std::string>(v);
  }
  // An empty list still writes a line, holding one blank.
  if (out.empty()) out.push_back(' ');
  out.push_back('\n');
  return out;
}

}  // namespace numeric
