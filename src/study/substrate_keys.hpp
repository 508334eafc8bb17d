#pragma once
// The study file's [substrate]: the grounded dielectric slab the patches stand on, its
// relative permittivity, thickness (with its unit) and loss tangent. Read here (the study
// file's reader calls it), made a coupling::GroundedSlab at the operating wavelength for
// the fill, and stated in the run's notes.

#include <toml++/toml.h>

#include <optional>
#include <string>
#include <string_view>

#include "coupling/grounded_slab.hpp"
#include "study/study.hpp"

namespace study {

// The keys of [substrate].
inline constexpr const char* kSubstrateKeys[] = {"permittivity", "thickness", "unit", "loss_tangent"};

inline constexpr std::string_view kSubstrateUnitNames = "mm, cm, m, in, mil or lambda";

// Metres per `unit` at `wavelength_m` (lambda: the free-space wavelength of the operating
// frequency); nothing for a unit not named above.
std::optional<double> substrate_unit_metres(std::string_view unit, double wavelength_m);

// The [substrate] table `t` of `study_file`: its keys checked by the rule table as they
// are read. Throws StudyError naming the file, the key and the value.
Substrate read_substrate_keys(const std::string& study_file, const toml::table& t);

// The slab of `s` at the operating wavelength, refused as a StudyError naming the key
// when it is no patch substrate there (thicker than a quarter of the wavelength in the
// dielectric).
coupling::GroundedSlab substrate_slab(const Substrate& s, const std::string& study_file, double wavelength_m);

// The slab as an output's comment line or a picture's title names it, after the element's
// normalisation: ", on a grounded slab (eps_r 2.55, h 0.06 lambda)"; empty without one
// (the outputs of a study without a substrate are unchanged).
std::string substrate_words(const std::optional<Substrate>& s);

// The run's note of the slab: its permittivity, thickness, surface waves and a lone
// element's share of power in them.
std::string substrate_note(const coupling::GroundedSlab& slab, double k0, double surface_wave_share);

}  // namespace study
