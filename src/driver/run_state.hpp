#pragma once
// The long-lived state of one run, owned by the main program and shared by its stages:
// the coupling study (array, matrix and factors), the element currents, the cut and
// sweep tables, the polar-plot reference and the plot library's state.

#include <string>
#include <vector>

#include "numeric/capacities.hpp"
#include "numeric/complex.hpp"
#include "plot/plot_state.hpp"
#include "study/coupling_study.hpp"

namespace driver {

struct RunState {
  RunState()
      : study(study::CouplingStudy::reserve(capacity::kLdim)),
        pang(capacity::kCutPoints, 0.0f),
        pamp(capacity::kCutPoints, 0.0f),
        pphs(capacity::kCutPoints, 0.0f),
        label(capacity::kLabelChars, ' ') {}

  // Once per run.
  int units = 1;    // UNITS, 1..4
  int effmode = 0;  // EFFMODE

  // The array, its element current model, its admittance matrix YMUT with the factors
  // (PIVREC, PIVSGN), GNORM, FNORM and the element parameters of the last matrix filled:
  // one study held over the run's arrays, its matrices allocated for LDIM elements.
  study::CouplingStudy study;
  float operating_frequency = 0.0f;  // GHz

  // The scan direction and the element currents XCUR (times the square root of the
  // efficiency, as the patterns radiate them).
  float scan_theta = 0.0f;
  float scan_phi = 0.0f;
  int phase_bits = 0;
  std::vector<numeric::Complex> xcur;
  float eff = 1.0f;

  // The last cut or sweep, and the polar-plot state of the run.
  int npt = 0;
  std::vector<float> pang, pamp, pphs;
  float pmax = -5000.0f;
  float pref = 0.0f;
  bool polar_plotted = false;
  std::string label;  // free label of a polar plot, 76 characters
  int label_length = 0;
  int label_flag = 0;

  plot::PlotState plot;
};

}  // namespace driver
