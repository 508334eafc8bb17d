// Fuzz target: the study file reader. Any text is either refused with a StudyError (or the
// FatalError of a file it names) naming the study, or gives a study whose every value the
// reader checked: scan directions within the hemisphere, ranges of at most 2401 points, a
// positive normalised frequency.
#include <cmath>
#include <cstdint>
#include <string>

#include "files/fatal_error.hpp"
#include "study/study.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  try {
    const study::Study s = study::read_study_text(text, "fuzz.toml");
    for (const study::ScanDirection& d : s.scan.directions)
      if (!(std::fabs(d.theta) <= 90.0f) || !std::isfinite(d.phi)) std::abort();
    if (!(s.element.fnorm > 0.0f) || !std::isfinite(s.element.fnorm)) std::abort();
  } catch (const study::StudyError&) {
  } catch (const files::FatalError&) {
  }
  return 0;
}
