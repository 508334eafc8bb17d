#pragma once
// The checks of element_list.hpp for arrays of any number of elements (written as an
// element table): the same refusals and messages, without the programs' element limit,
// the coincident elements found through a grid of cells instead of every pair.

#include <string>
#include <vector>

#include "element_list.hpp"

namespace layout {

// As check_elements, with no upper limit on the count; the first coincident pair named is
// the one check_elements names (the first element, in order, at an earlier one's place,
// and the earliest such).
void check_elements_any_count(const std::vector<PlacedElement>& elements, const std::string& source);

}  // namespace layout
