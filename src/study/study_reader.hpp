#pragma once
// The study file's reader: TOML values read by key, each refusal naming the file, the key
// (as [table] key) and the value found (StudyError). study_file.cpp reads the study's
// tables with it, and each analysis module (analyses/<name>.cpp) its own table of
// [analyses]; the helpers below are what several analyses' tables share.

#include <toml++/toml.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "pattern/surveys.hpp"
#include "study/study.hpp"
#include "study/validate.hpp"

namespace study {

class StudyReader {
 public:
  StudyReader(std::string file, const toml::table& root) : file_(std::move(file)), root_(root) {}

  [[noreturn]] void fail(std::string_view key, const toml::node* value, std::string_view problem) const {
    std::ostringstream text;
    text << file_ << ": " << key;
    if (value) text << " = " << shown(*value);
    text << ": " << problem;
    throw StudyError(text.str());
  }

  const toml::table* table(std::string_view name) const {
    const toml::node* n = root_.get(name);
    if (!n) return nullptr;
    if (!n->is_table()) fail(std::string("[") + std::string(name) + "]", n, "must be a table");
    return n->as_table();
  }

  // Refuses keys of `t` not in `known` (a misspelt key would otherwise be ignored).
  void only(const toml::table& t, std::string_view where, std::set<std::string_view> known) const {
    for (const auto& [k, v] : t)
      if (!known.contains(k.str())) fail(key(where, k.str()), &v, "is not a key of " + std::string(where));
  }

  static std::string key(std::string_view where, std::string_view k) {
    return where.empty() ? std::string(k) : std::string(where) + " " + std::string(k);
  }

  // Fails with the study layer's refusal of the value at `k`, if there is one.
  void refuse(const Refusal& why, const toml::table& t, std::string_view where, std::string_view k) const {
    if (why) fail(key(where, k), t.get(k), *why);
  }

  double number(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    if (auto v = n->value<double>()) return *v;
    fail(key(where, k), n, "must be a number");
  }

  // A number that is not infinite or NaN (angles, decibels, positions).
  double finite(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback) const {
    const double v = number(t, where, k, fallback);
    if (!std::isfinite(v)) fail(key(where, k), t.get(k), "must be a finite number");
    return v;
  }

  int integer(const toml::table& t, std::string_view where, std::string_view k, std::optional<int> fallback, int lo,
              int hi) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    const auto v = n->value_exact<std::int64_t>();
    if (!v) fail(key(where, k), n, "must be a whole number");
    if (*v < lo || *v > hi) fail(key(where, k), n, "must be " + std::to_string(lo) + " to " + std::to_string(hi));
    return static_cast<int>(*v);
  }

  // A whole number the rule of `q` takes (study/validate.hpp).
  int whole(const toml::table& t, std::string_view where, std::string_view k, std::optional<int> fallback,
            Quantity q) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    const auto v = n->value_exact<std::int64_t>();
    if (!v) fail(key(where, k), n, "must be a whole number");
    refuse(refusal(q, static_cast<double>(*v)), t, where, k);
    return static_cast<int>(*v);
  }

  // A number the rule of `q` takes.
  double real(const toml::table& t, std::string_view where, std::string_view k, std::optional<double> fallback,
              Quantity q) const {
    const double v = number(t, where, k, fallback);
    refuse(refusal(q, v), t, where, k);
    return v;
  }

  bool boolean(const toml::table& t, std::string_view where, std::string_view k, bool fallback) const {
    const toml::node* n = t.get(k);
    if (!n) return fallback;
    if (auto v = n->value_exact<bool>()) return *v;
    fail(key(where, k), n, "must be true or false");
  }

  std::string text(const toml::table& t, std::string_view where, std::string_view k,
                   std::optional<std::string> fallback) const {
    const toml::node* n = t.get(k);
    if (!n) {
      if (fallback) return *fallback;
      fail(key(where, k), nullptr, "is missing");
    }
    if (auto v = n->value_exact<std::string>()) return *v;
    fail(key(where, k), n, "must be a text in quotes");
  }

  // [start, stop, step], with at least one value.
  pattern::SurveyRange range(const toml::table& t, std::string_view where, std::string_view k) const {
    const toml::node* n = t.get(k);
    if (!n) fail(key(where, k), nullptr, "is missing");
    const toml::array* a = n->as_array();
    if (!a || a->size() != 3) fail(key(where, k), n, "must be [start, stop, step]");
    float v[3];
    for (std::size_t i = 0; i < 3; ++i) {
      const auto x = (*a)[i].value<double>();
      if (!x) fail(key(where, k), n, "must be [start, stop, step] of numbers");
      v[i] = static_cast<float>(*x);
      if (!std::isfinite(v[i])) fail(key(where, k), n, "must be [start, stop, step] of finite numbers");
    }
    const pattern::SurveyRange r{v[0], v[1], v[2]};
    const std::int64_t count = pattern::range_count(r);
    if (count < 1) fail(key(where, k), n, "gives no values (the step leads away from stop, or is 0)");
    // The programs' most points of one cut, sweep or survey coordinate, checked before
    // anything is allocated for them.
    if (const Refusal why = cut_points_refusal(count)) fail(key(where, k), n, *why);
    return r;
  }

  // `directions`: a list of scan directions, each a number (from 1, in the order of the
  // scan) or a [theta, phi] pair in degrees naming the scan direction it equals (within
  // 0.001 deg). Numbers are checked against the scan once it is read.
  std::vector<int> direction_numbers(const toml::table& t, std::string_view where) const {
    static constexpr std::string_view kWhat = "must be a list of scan directions: numbers from 1 or [theta, phi]";
    std::vector<int> numbers;
    const toml::node* n = t.get("directions");
    if (!n) return numbers;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) fail(key(where, "directions"), n, kWhat);
    for (const toml::node& d : *list) {
      if (d.is_array()) {
        numbers.push_back(direction_named_by_angle(d, where));
        continue;
      }
      const auto v = d.value_exact<std::int64_t>();
      if (!v || *v < 1 || *v > std::numeric_limits<int>::max()) fail(key(where, "directions"), n, kWhat);
      numbers.push_back(static_cast<int>(*v));
    }
    return numbers;
  }

  // The scan directions the pairs of `directions` are looked up in (read before the analyses).
  void set_scan(const std::vector<ScanDirection>& directions) { scan_ = &directions; }

  // `k`: a list of element numbers (from 1), checked against the array once it is built.
  std::vector<int> element_numbers(const toml::table& t, std::string_view where, std::string_view k) const {
    std::vector<int> numbers;
    const toml::node* n = t.get(k);
    if (!n) return numbers;
    const toml::array* list = n->as_array();
    if (!list || list->empty()) fail(key(where, k), n, "must be a list of element numbers from 1");
    for (const toml::node& e : *list) {
      const auto v = e.value_exact<std::int64_t>();
      if (!v || *v < 1 || *v > std::numeric_limits<int>::max())
        fail(key(where, k), n, "must be a list of element numbers from 1");
      numbers.push_back(static_cast<int>(*v));
    }
    return numbers;
  }

  // A table of [analyses] given as [analyses.k]; nullptr when absent.
  const toml::table* subtable(const toml::table& t, std::string_view k) const {
    const toml::node* n = t.get(k);
    if (!n) return nullptr;
    if (!n->is_table()) fail(key("[analyses]", k), n, "must be a table ([analyses." + std::string(k) + "])");
    return n->as_table();
  }

  const std::string& file() const { return file_; }

 private:
  // The number (from 1) of the scan direction equal to the pair `d`, [theta, phi] degrees.
  int direction_named_by_angle(const toml::node& d, std::string_view where) const {
    const toml::array& pair = *d.as_array();
    const auto theta = pair.size() == 2 ? pair[0].value<double>() : std::nullopt;
    const auto phi = pair.size() == 2 ? pair[1].value<double>() : std::nullopt;
    if (!theta || !phi || !std::isfinite(*theta) || !std::isfinite(*phi))
      fail(key(where, "directions"), &d, "a direction by angle is [theta, phi] in degrees");
    for (std::size_t k = 0; scan_ && k < scan_->size(); ++k)
      if (std::fabs((*scan_)[k].theta - *theta) <= 1e-3 && std::fabs((*scan_)[k].phi - *phi) <= 1e-3)
        return static_cast<int>(k + 1);
    fail(key(where, "directions"), &d, "is not one of the scan directions of [scan]");
  }

  const std::vector<ScanDirection>* scan_ = nullptr;
  static std::string shown(const toml::node& n) {
    std::ostringstream s;
    n.visit([&s](const auto& v) { s << v; });
    return s.str();
  }

  std::string file_;
  const toml::table& root_;
};

// One table of the study file with its reader: `where` names it in refusals
// ("[analyses.monte_carlo]").
struct StudyTable {
  const StudyReader& r;
  const toml::table& t;
  std::string_view where;
};

// The element pattern an analysis radiates with, `element` of its table.
ElementKind element_kind(const StudyReader& r, const toml::table& t, std::string_view where);
// A standard deviation of the error model: 0 or more, by the rule table.
double spread(const StudyReader& r, const toml::table& t, std::string_view where, std::string_view k);
// `reference` of a table: "isolated", "broadside", a conductance G or [G, B].
ReflectionReference reflection_reference(const StudyReader& r, const toml::table& t, std::string_view where);

}  // namespace study
