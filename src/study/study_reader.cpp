/*
 * Turns three kinds of value that analysis tables share into study types, looking keys up through
 * the StudyReader passed in, which throws a StudyError when a value is refused.
 */
#include "study/study_reader.hpp"

#include "study/defaults.hpp"
#include "study/names.hpp"

namespace study {
namespace {
using Reader = StudyReader;
}  // namespace

ElementKind element_kind(const Reader& r, const toml::table& t, std::string_view where) {
  // An absent key yields the default's own name, so it passes through the same lookup as a written
  // one.
  const std::string kind =
      r.text(t, where, "element", std::string(defaults::name_of(kElementPatterns, defaults::beam_figures().element)));
  if (const auto named = find_name(kElementPatterns, kind)) return *named;
  r.fail(Reader::key(where, "element"), t.get("element"), "must be " + names_text(kElementPatterns));
}

// A standard deviation of the error model.
double spread(const Reader& r, const toml::table& t, std::string_view where, std::string_view k) {
  return r.real(t, where, k, 0.0, Quantity::standard_deviation);
}

ReflectionReference reflection_reference(const Reader& r, const toml::table& t, std::string_view where) {
  ReflectionReference ref;
  const toml::node* n = t.get("reference");
  if (!n) return ref;
  const auto refuse = [&] {
    r.fail(Reader::key(where, "reference"), n,
           "must be \"isolated\", \"broadside\", a conductance G or [G, B], normalised like YMUT");
  };
  if (const auto name = n->value_exact<std::string>()) {
    if (*name == "isolated") ref.kind = ReflectionReference::Kind::isolated;
    else if (*name == "broadside") ref.kind = ReflectionReference::Kind::broadside;
    else refuse();
    return ref;
  }
  // `b` starts at 0, so a lone G of 0.5 becomes [0.5, 0]. `g` starts empty, so an array whose size
  // is not 2 reaches the refusal below with nothing read.
  std::optional<double> g, b = 0.0;
  if (const toml::array* pair = n->as_array()) {
    if (pair->size() == 2) g = (*pair)[0].value<double>(), b = (*pair)[1].value<double>();
  } else {
    g = n->value<double>();
  }
  if (!g || !b || !std::isfinite(*g) || !std::isfinite(*b)) refuse();
  // Must follow the check above, which ensures that both optionals hold a value before they are
  // dereferenced.
  if (const Refusal why = admittance_refusal(*g, *b)) r.fail(Reader::key(where, "reference"), n, *why);
  ref.kind = ReflectionReference::Kind::given;
  ref.value = {static_cast<float>(*g), static_cast<float>(*b)};
  return ref;
}

}  // namespace study
