/*
 * Turns a study's array source into an ArrayFile, trying a shaped layout first, then an array
 * file, then a plain lattice. The lattice branch places the elements, shifts each one when jitter
 * is above 0 and hands the list over in memory. A RequestError from placing the lattice becomes a
 * StudyError naming the study file.
 */
#include "study/study_array.hpp"

#include <cstdint>
#include <random>

#include "files/text_input.hpp"
#include "study/array_shape_keys.hpp"

namespace study {
namespace {

// A uniform number in [-1, 1) from the top 24 bits of the generator: the same sequence on
// every platform for one seed.
double symmetric_uniform(std::mt19937& gen) { return static_cast<double>(gen() >> 8) / 8388608.0 - 1.0; }

}  // namespace

files::ArrayFile build_array(const ArraySource& source, const std::string& study_file) {
  if (std::optional<files::ArrayFile> shaped = build_shaped_array(source, study_file)) return std::move(*shaped);
  if (source.file) return files::ArrayFile::open(*source.file, kMostFileElements);
  std::vector<layout::PlacedElement> placed;
  try {
    placed = layout::build_lattice(source.lattice);
  } catch (const files::RequestError& e) {
    throw StudyError(study_file + ": [array]: " + e.what());
  }
  const layout::LatticeLayout& l = source.lattice;
  const double to_rad = layout::radians_per(l.unit, l.frequency_ghz);
  std::vector<files::ArrayElement> elements;
  elements.reserve(placed.size());
  std::mt19937 gen(source.seed);
  for (const layout::PlacedElement& p : placed) {
    files::ArrayElement e = p.element;
    if (source.jitter > 0.0) {
      // Each element takes two draws, x before y, so one seed and one placement order give one set
      // of shifts. Jitter 0.1 with dx 0.5 moves x by up to 0.05 units.
      const double ex = symmetric_uniform(gen) * source.jitter * l.dx * to_rad;
      const double ey = symmetric_uniform(gen) * source.jitter * l.dy * to_rad;
      e.x = static_cast<float>(static_cast<double>(e.x) + ex);
      e.y = static_cast<float>(static_cast<double>(e.y) + ey);
    }
    elements.push_back(e);
  }
  return files::ArrayFile::in_memory("lattice of " + study_file, static_cast<float>(l.frequency_ghz), elements);
}

}  // namespace study
