#pragma once
// Any entries of an array's mutual admittance matrix, each bit for bit the entry the full
// fill puts there (coupling/mutual_fill.hpp): the displacement of the later element from
// the earlier one in the array's order, computed by the same fill as a row whose first
// element sits at the origin and whose others sit at the displacements. The compressed
// admittance asks for blocks, rows and columns of blocks in the tree's order.

#include <span>
#include <vector>

#include "coupling/element_model.hpp"
#include "numeric/complex.hpp"

namespace compressed {

class AdmittanceEntries {
 public:
  explicit AdmittanceEntries(const coupling::FillPreparation& fill) : fill_(fill) {}
  int size() const { return static_cast<int>(fill_.x.size()); }

  // Y(rows[r], cols[c]) (elements from 0) into out[c * rows.size() + r], on the calling thread.
  void block(std::span<const int> rows, std::span<const int> cols, std::span<numeric::Complex> out) const;

 private:
  const coupling::FillPreparation& fill_;
};

}  // namespace compressed
