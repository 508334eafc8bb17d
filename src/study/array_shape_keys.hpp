#pragma once
// The study file's [array] keys of arrays of any shape: an outline cutting the lattice,
// thinned sites and failed elements, the sunflower and random layouts, positions from a
// file, and the circular taper. Read here beside the plain lattice's keys
// (study_file.cpp), built here beside the plain lattice (study_array.cpp).

#include <toml++/toml.h>

#include <optional>
#include <string>

#include "files/array_file.hpp"
#include "study/study.hpp"

namespace study {

// The keys that make an array shaped; with none of them, [array] is a file or a plain
// lattice and this reader leaves it to the plain one (which refuses the layout's own keys
// below as keys it does not know).
inline constexpr const char* kArrayShapeKeys[] = {"outline", "thinning", "thinning_share", "thinning_seed", "failed",
                                                  "failed_share", "failed_seed", "layout", "positions_file",
                                                  "circular_taper"};
// The keys of the irregular layouts, taken beside `layout`.
inline constexpr const char* kLayoutKeys[] = {"elements", "spacing", "radius", "min_spacing"};

// The shaped array of the [array] table `t` of `study_file`, or nothing when `t` holds no
// shape key. Throws StudyError naming the file, the key and the value.
std::optional<ArraySource> read_array_shape_keys(const std::string& study_file, const toml::table& t);

// The shaped array built in memory, or the element table [array] file names
// (files/element_table.hpp), or nothing for an array definition file or a plain lattice.
// Throws StudyError naming the study file's [array], files::FatalError for a refused table.
std::optional<files::ArrayFile> build_shaped_array(const ArraySource& source, const std::string& study_file);

}  // namespace study
