#pragma once
// The edge-pair element model of veskan: each patch is a square of side L whose four
// edges carry magnetic line currents (uniform on the two radiating edges, varying as
// sin(pi s / 2) on the two others), sampled at NPTS points per edge. SPMIMC fills the
// mutual admittance matrix of the array from it. The normalising conductance of the
// element comes from a table against its length in wavelengths.
//
// Lengths in metres, frequencies in GHz, wave numbers in radians per metre.

#include <string>

#include "coupling/element_model.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/vec3.hpp"

namespace coupling::edge_pair {

// RPPERM: position and magnetic current of the point at T of edge `edge` (1..4) of an
// A x B element. The circular terms apply when the integer part of |POL| is 1, with POL
// as their factor; POL exactly 2.0 turns the linear distribution into the other plane.
void RPPERM(float t, float a, float b, numeric::Vec3& position, numeric::CVec3& current, int edge, float pol,
            float ratio);

// RRADCN: the normalising conductance 4/V(x)^2 of an element x wavelengths long, V from
// the table by 3-point interpolation.
float RRADCN(float x);

// The table value V(x) itself (RRADCN = 4/V^2).
float normalisation_value(float x);

// SPACUR: the current model of one element of length L at F GHz: 4 NPTS magnetic
// current points (edges 1 to 4, NPTS points each), each current scaled by V and by the
// segment length; mode word 2, wave number 2 pi F / c. This is what the element-current
// file holds.
files::CurrentModel SPACUR(float l, float f, float pol, int npts, float ratio);

// SCUTAL: one mutual entry: the reaction of the field of `model` (an element of length
// L1 at the origin) on the edge currents of an element of length L2 at (DX, DY).
numeric::Complex SCUTAL(const files::CurrentModel& model, float l1, float l2, float f, float dx, float dy, int npts,
                        float pol, float ratio);

// SPMIMC: fills the leading N x N block of `y` (N = the array's element count) for square
// elements of side element.length_m at FNORM times the file frequency, by the shared
// fill skeleton (element_model.hpp); returns GNORM, the normalisation value at the file
// frequency. element.width_m is not used.
float SPMIMC(numeric::ComplexMatrix& y, const files::ArrayFile& array, float fnorm, const PatchElement& element,
             const std::string& scratch_file, files::CurrentModel& model, const FillOptions& options = {});

// The steps this model brings to the shared fill skeleton, for a front end that fills
// the matrix in blocks (prepare_fill, fill_prepared_block in element_model.hpp).
const ElementModelSteps& model_steps();

}  // namespace coupling::edge_pair
