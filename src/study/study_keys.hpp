#pragma once
// Every key a study file takes, one row each: the table it belongs to, its type, its
// default (read from a default-made Study, study/defaults.hpp), its bound (the rule table's
// sentence, study/validate.hpp) and what it means. docs/study-file.md is this table as
// Markdown (`arraystudy --keys`), and a test checks that it is, and that the reader takes
// exactly these keys.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "pattern/surveys.hpp"
#include "study/validate.hpp"

namespace study {

struct StudyKey {
  std::string_view table;  // "[element]", "[[analyses.cuts]]"; "" for the top level
  std::string_view key;
  std::string_view type;   // "string", "integer", "real", "boolean", "[start, stop, step]", ...
  // The default as a study file writes it, from a default-made Study; nullptr: the text in
  // `no_default` ("required", "none", ...).
  std::string (*made)();
  std::string_view no_default;
  std::optional<Quantity> bound;  // the rule table's row, when one bounds the value
  std::string_view values;        // the names taken, or other limits, when no rule says them
  std::string_view meaning;
};

// Every row, in the order of the study file's tables: the analyses' tables from their
// modules (analyses/registry.hpp), in the registry's order.
std::span<const StudyKey> study_keys();

// A default as a study file writes it, for the rows' `made`.
namespace key_text {
std::string number(double v);
std::string quoted(std::string_view s);
std::string boolean(bool b);
std::string range(const pattern::SurveyRange& r);
}  // namespace key_text

// The default of `k` as docs/study-file.md shows it.
std::string default_text(const StudyKey& k);
// The bound of `k` as docs/study-file.md shows it: the rule's sentence, or `values`.
std::string bound_text(const StudyKey& k);

// The reference of every key, docs/study-file.md's text.
std::string study_keys_markdown();

}  // namespace study
