#pragma once
// The columns an average embedded pattern over a sample of the elements adds to the
// embedded patterns' table (array/embedded_pattern.hpp, SampledAverage), after its own:
// the standard error over the estimate, and the bounds of the 95 % confidence interval on
// the absolute scale, as gain and as realized gain. arraystudy's file sink and arrayscan
// write them alike, with the note of the table's opening line.

#include <cstddef>
#include <string>
#include <vector>

#include "array/embedded_pattern.hpp"

namespace study {

inline constexpr const char* kSampledAverageColumns =
    "average_relative_se,average_low_db,average_high_db,average_low_dbi,average_high_dbi,"
    "average_realized_low_dbi,average_realized_high_dbi";
inline constexpr std::size_t kSampledAverageCount = 7;

// "; the average over a stratified random sample of 512 of 1000000 elements ...": what
// the columns are, to close the table's description.
std::string sampled_average_note(const array::SampledAverage& a);

// The columns' values at direction d, appended to a row.
void append_sampled_average(const array::SampledAverage& a, std::size_t d, std::vector<float>& row);

}  // namespace study
