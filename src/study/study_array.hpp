#pragma once
// The array of a study, built in memory: read from an array definition file, or laid out
// as a lattice (mkarray's lattice and tapers) with every element optionally displaced at
// random. No element limit but memory; nothing is written to an array file.

#include "files/array_file.hpp"
#include "study/study.hpp"

namespace study {

// The largest array an array definition file can announce (its element count is INT16).
inline constexpr int kMostFileElements = 32767;

// Throws StudyError (a lattice that cannot be built, two elements at one place) or
// files::FatalError (an array file refused).
files::ArrayFile build_array(const ArraySource& source, const std::string& study_file);

}  // namespace study
