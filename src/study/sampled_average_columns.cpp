/*
 * Words the note on the sampled average from its counts and worst error, and appends one
 * direction's values to a table row.
 */
#include "study/sampled_average_columns.hpp"

#include <algorithm>
#include <cstdio>

namespace study {

std::string sampled_average_note(const array::SampledAverage& a) {
  float largest = 0.0f;
  // Starting at 0, an empty cut gives 0; errors 0.02, 0.05 and 0.03 give 0.05.
  for (float r : a.relative_error) largest = std::max(largest, r);
  char text[480];
  std::snprintf(text, sizeof text,
                "; the average is estimated from a stratified random sample of %d of the %d elements (%d strata by "
                "depth from the array's edge and the side it faces): average_relative_se is its standard error over "
                "the estimate (at most %.3g in this cut), the low and high columns bound its 95%% confidence interval "
                "(1.96 standard errors; -240: none above zero)",
                a.drawn, a.population, a.strata, static_cast<double>(largest));
  return text;
}

void append_sampled_average(const array::SampledAverage& a, std::size_t d, std::vector<float>& row) {
  // The order must follow kSampledAverageColumns, and the seven values kSampledAverageCount, or
  // figures land under the wrong headings.
  row.insert(row.end(), {a.relative_error[d], a.low_db[d], a.high_db[d], a.low_dbi[d], a.high_dbi[d],
                         a.low_realized_dbi[d], a.high_realized_dbi[d]});
}

}  // namespace study
