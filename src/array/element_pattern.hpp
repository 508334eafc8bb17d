#pragma once
// The pattern of one array element as the analyses radiate it: the far field of the
// element's current model (FFPATR, as the programs radiate every element), or an ideal
// element for checks against array theory:
//  - isotropic: E theta = 1 in every direction;
//  - cosine: E theta = sqrt(cos theta) above the array plane (theta < 90 deg), 0 below;
//    its power pattern cos theta is that of an element matched at every scan angle in a
//    large planar array, the element behind the directivity 4 pi A / lambda^2.
// The array field is then (E S) 0.182637 with S the array sum of the currents, exactly as
// pattern::array_field forms it.

#include <span>

#include "files/current_model.hpp"
#include "pattern/array_field.hpp"
#include "pattern/far_field.hpp"

namespace array {

class ElementPattern {
 public:
  enum class Kind { current_model, isotropic, cosine };

  static ElementPattern of_model(const files::CurrentModel& model) { return ElementPattern(Kind::current_model, &model); }
  static ElementPattern isotropic() { return ElementPattern(Kind::isotropic, nullptr); }
  static ElementPattern cosine() { return ElementPattern(Kind::cosine, nullptr); }

  Kind kind() const { return kind_; }

  // The element's own far field in a direction.
  pattern::FarField field(const pattern::Direction& d) const;

  // The field of the array radiating `currents`, given the element field `element` of the
  // direction: (E S) 0.182637.
  static pattern::FarField array_field(const pattern::FarField& element, numeric::Complex array_sum);

 private:
  ElementPattern(Kind kind, const files::CurrentModel* model) : kind_(kind), model_(model) {}
  Kind kind_;
  const files::CurrentModel* model_;
};

// |E theta|^2 + |E phi|^2 in double precision.
double power_of(const pattern::FarField& e);

}  // namespace array
