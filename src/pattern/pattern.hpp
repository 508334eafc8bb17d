#pragma once
// The pattern layer: the far field of the array. The field of one element from its
// current model, times the array sum of the element currents with their phase delays,
// in any direction or many at once; the nine polarisation outputs in dB and degrees; the
// grid of a survey in five coordinate systems. Asks nothing; uses files and numeric.
//
//   far_field.hpp     FFPATR: the far field of one element
//   array_field.hpp   ArrayExcitation, array_field, evaluate_directions, Direction
//   polarisation.hpp  OUTCC (output codes 1-9), PMAGC (dB, degrees)
//   surveys.hpp       SurveyRange, range_count, survey_direction, survey_grid

#include "pattern/array_field.hpp"
#include "pattern/far_field.hpp"
#include "pattern/polarisation.hpp"
#include "pattern/surveys.hpp"
