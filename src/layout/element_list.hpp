#pragma once
// The elements a run of mkarray builds, each with where it came from (a table line or a
// lattice place), and the checks that keep the file within what the programs can take.

#include <string>
#include <vector>

#include "files/array_file.hpp"

namespace layout {

struct PlacedElement {
  files::ArrayElement element;  // positions already in radians at the file frequency
  std::string origin;           // "line 7" or "row 2, column 3", for messages
};

// Refuses (files::DataError) more than 1024 elements, none at all, a position beyond the
// programs' bound or a coefficient beyond the single-precision range, and two elements at
// the same place (x and y closer than 1e-5 wavelength: the coupling computation reads
// only x and y, so a different z does not separate them); `source` names the table or
// the lattice in the message.
void check_elements(const std::vector<PlacedElement>& elements, const std::string& source);

}  // namespace layout
