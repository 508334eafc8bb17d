/*
 * Reads the grounded slab from a study file's table, converts it to metres and words it for
 * output. read_substrate_keys keeps the thickness in the unit the user wrote; substrate_slab
 * converts it once the wavelength is known, since a thickness in lambda has no length before that.
 * Both report refusals as a StudyError that starts with the file and key. substrate_words prints
 * the values as written, while substrate_note works from the converted slab.
 */
#include "study/substrate_keys.hpp"

#include <array>
#include <cmath>
#include <cstdio>
#include <stdexcept>
#include <utility>

#include "files/fatal_error.hpp"
#include "study/validate.hpp"

namespace study {
namespace {

// "lambda" has no row because its length depends on the wavelength; substrate_unit_metres handles
// it before searching here.
constexpr std::array<std::pair<std::string_view, double>, 5> kUnits = {
    {{"mm", 1e-3}, {"cm", 1e-2}, {"m", 1.0}, {"in", 0.0254}, {"mil", 2.54e-5}}};

std::string where(const std::string& file, std::string_view key) { return file + ": [substrate] " + std::string(key); }

// Integer and floating nodes are both taken, so 2 reads as 2.0, while a text or boolean is
// refused. The fallback is returned without passing through the rule of `q`.
double number_of(const std::string& file, const toml::table& t, std::string_view key, double fallback, Quantity q) {
  const toml::node* n = t.get(key);
  if (!n) return fallback;
  std::optional<double> v;
  if (n->is_floating_point()) v = n->as_floating_point()->get();
  if (n->is_integer()) v = static_cast<double>(n->as_integer()->get());
  if (!v) throw StudyError(where(file, key) + " must be a number");
  if (const Refusal why = refusal(q, *v)) throw StudyError(where(file, key) + " = " + files::value_text(*v) + ": " + *why);
  return *v;
}

}  // namespace

std::optional<double> substrate_unit_metres(std::string_view unit, double wavelength_m) {
  if (unit == "lambda") return wavelength_m;
  for (const auto& [name, metres] : kUnits)
    if (name == unit) return metres;
  return std::nullopt;
}

Substrate read_substrate_keys(const std::string& file, const toml::table& t) {
  for (const auto& [k, v] : t) {
    bool known = false;
    for (const char* name : kSubstrateKeys) known = known || k.str() == name;
    if (!known)
      throw StudyError(where(file, k.str()) + " is not a key of [substrate] (permittivity, thickness, unit, loss_tangent)");
  }
  Substrate s;
  // Presence is checked first, so number_of's fallbacks for these two keys are not reached; an
  // absent loss_tangent does fall back to 0.
  if (!t.get("permittivity")) throw StudyError(where(file, "permittivity") + " is missing: give the relative permittivity");
  if (!t.get("thickness")) throw StudyError(where(file, "thickness") + " is missing: give the slab's thickness and its unit");
  s.permittivity = number_of(file, t, "permittivity", 1.0, Quantity::permittivity);
  s.thickness = number_of(file, t, "thickness", 0.0, Quantity::length);
  s.loss_tangent = number_of(file, t, "loss_tangent", 0.0, Quantity::loss_tangent);
  if (const toml::node* u = t.get("unit")) {
    if (!u->is_string()) throw StudyError(where(file, "unit") + " must be " + std::string(kSubstrateUnitNames));
    s.unit = u->as_string()->get();
    // The wavelength of 1.0 is a dummy: what matters here is whether the name resolves, not the
    // length returned.
    if (!substrate_unit_metres(s.unit, 1.0))
      throw StudyError(where(file, "unit") + " = \"" + s.unit + "\": must be " + std::string(kSubstrateUnitNames));
  } else {
    throw StudyError(where(file, "unit") + " is missing: give the unit of the thickness, " + std::string(kSubstrateUnitNames));
  }
  if (s.loss_tangent != 0.0)
    throw StudyError(where(file, "loss_tangent") + " = " + files::value_text(s.loss_tangent) +
                     ": must be 0 for now: the finite array's coupling through the slab is for a lossless slab (the "
                     "element's own dielectric loss needs the patch's cavity)");
  return s;
}

coupling::GroundedSlab substrate_slab(const Substrate& s, const std::string& file, double wavelength_m) {
  // At a wavelength of 0.1 m, 0.06 lambda becomes 0.006 m; 60 mil is 0.001524 m at any wavelength.
  const double metres = substrate_unit_metres(s.unit, wavelength_m).value_or(1.0);
  const coupling::GroundedSlab slab{s.permittivity, s.thickness * metres, s.loss_tangent};
  // Rethrows the coupling code's exception as a StudyError that quotes the thickness in the user's
  // unit rather than in metres.
  try {
    coupling::require_patch_substrate(slab, wavelength_m);
  } catch (const std::invalid_argument& x) {
    throw StudyError(where(file, "thickness") + " = " + files::value_text(s.thickness) + " " + s.unit + ": " + x.what());
  }
  return slab;
}

std::string substrate_words(const std::optional<Substrate>& s) {
  if (!s) return {};
  return ", on a grounded slab (eps_r " + files::value_text(s->permittivity) + ", h " + files::value_text(s->thickness) +
         " " + s->unit + ")";
}

std::string substrate_note(const coupling::GroundedSlab& slab, double k0, double surface_wave_share) {
  char text[200];
  // As k0 is 2 pi / wavelength, h * k0 / (2 pi) is the thickness in wavelengths. "lossless" is
  // fixed text, relying on read_substrate_keys refusing a nonzero loss tangent.
  std::snprintf(text, sizeof text, "substrate: eps_r %.6g, h = %.6g m (%.4g wavelengths), lossless;", slab.permittivity,
                slab.thickness_m, slab.thickness_m * k0 / (2.0 * 3.141592653589793));
  std::string note = text;
  for (const coupling::SurfaceWave& w : coupling::surface_waves(slab, k0)) {
    std::snprintf(text, sizeof text, " %s beta/k0 = %.6f;", coupling::wave_name(w.kind, w.order).c_str(),
                  w.beta.real() / k0);
    note += text;
  }
  // The share is a fraction: 0.125 prints as 12.5 %.
  std::snprintf(text, sizeof text, " a lone element loses %.1f %% of its power to surface waves", 100.0 * surface_wave_share);
  // The far fields are still the element's own over the bare ground plane: the network's
  // power and the far field's differ by the surface waves' share and the slab's pattern.
  return note + text + " (the patterns radiate with the element's free-space pattern)";
}

}  // namespace study
