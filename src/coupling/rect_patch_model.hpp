#pragma once
// The rectangular patch model of vorkan: each patch is a rectangle of effective length
// L (along x, between the radiating edges) and width W (along y) whose four edges carry
// magnetic line currents, sampled at NPTS points per edge. RPMIMC fills the mutual
// admittance matrix of the array from it. The normalising conductance of the element is
// a double integral over two angles at the operating frequency (MPPRD).
//
// Lengths in metres, frequencies in GHz, wave numbers in radians per metre.

#include <array>
#include <string>

#include "coupling/element_model.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/vec3.hpp"

namespace coupling::rect_patch {

// RPPERM: position and magnetic current of the point at T of edge `edge` (1..4) of an
// A x B element. The circular terms apply whenever POL is nonzero and not exactly 2.0,
// with POL as their factor; POL exactly 2.0 turns the linear distribution into the
// other plane.
void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio);

// Parameter vector of the conductance integral (positions 1..8 at indices 0..7):
// [0] the abscissa of the quadrature that calls the integrand (theta outside, phi inside),
// [1] not used, [2] K0 W/2, [3] K0 L/2, [4] (pi/(K0 L))^2, and for the inner integrand
// [5] cos theta, [6] sin theta, [7] cos theta sin theta / (cos^2 theta - (pi/(K0 L))^2).
using IntegralParameters = std::array<float, 8>;

// PRIN: the outer integrand over theta (reads positions 1-5).
float PRIN(const IntegralParameters& outer);
// PRIN2: the inner integrand over phi (reads positions 1-8).
float PRIN2(const IntegralParameters& inner);

// MPPRD: the normalising conductance G of a W x L element at F GHz (16-point rules over
// theta in 0..pi and phi in -1.570796..1.570796, divided by 376.73 ohm).
float MPPRD(float w, float l, float f);

// RPACUR: the current model of one L x W element at F GHz: 4 NPTS magnetic current
// points (NPTS per edge; edges 1 and 3 spaced by W/NPTS, edges 2 and 4 by L/NPTS), each
// current scaled by 2 sqrt(1/G) and its segment length; mode word 2, wave number 2 pi F / c.
files::CurrentModel RPACUR(float l, float w, float f, float pol, int npts, float ratio);

// RCUTAL: one mutual entry: the reaction of the field of `model` (an L1 x W1 element at the
// origin) on the edge currents of an L2 x W2 element at (DX, DY).
numeric::Complex RCUTAL(const files::CurrentModel& model, float l1, float w1, float l2, float w2, float f, float dx,
                        float dy, int npts, float pol, float ratio);

// RPMIMC: fills the leading N x N block of `y` for L x W elements at FNORM times the file
// frequency, by the shared fill skeleton (element_model.hpp); returns GNORM = 2 sqrt(1/G)
// at the operating frequency.
float RPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, const PatchElement& element,
             const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options = {});

// The steps this model brings to the shared fill skeleton, for a front end that fills
// the matrix in blocks (prepare_fill, fill_prepared_block in element_model.hpp).
const ElementModelSteps& model_steps();

}  // namespace coupling::rect_patch
