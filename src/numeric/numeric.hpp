#pragma once
// The numeric layer: the arithmetic every other layer computes with, in single precision
// and a fixed order of operations, so that fast paths give the same bits as plain ones.
// A front end reads this header first; it uses nothing but the standard library.
//
//   complex.hpp, complex_matrix.hpp  Complex (written-out multiply and divide), ComplexMatrix
//   vec3.hpp, trig.hpp               3-vectors and 3x3 matrices; sin_cos of a REAL
//   constants.hpp                    pi, 4 pi, light speed, the degree factors and their roundings
//   capacities.hpp                   1024 elements, 20000 current points, 2401 cut points, ...
//   lu_solver.hpp                    LUDCMC, LUBKSC, MPROVC: the dense complex solver
//   interpolation.hpp, quadrature.hpp  ALINP; GLIN1, GLIN2 (Gauss-Legendre)
//   edit_format.hpp                  edit(layout, values...): text by edit-descriptor layouts
//   parallel.hpp, vector_units.hpp   work shared over threads; the vector build that runs
//   blocking.hpp                     the line-of-sight hook of the field sums

#include "numeric/capacities.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/constants.hpp"
#include "numeric/edit_format.hpp"
#include "numeric/interpolation.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/quadrature.hpp"
#include "numeric/trig.hpp"
#include "numeric/vec3.hpp"
