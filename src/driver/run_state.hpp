#pragma once
// The long-lived state of one run, owned by the main program and shared by its stages:
// the admittance matrix and its factors, the element currents and positions, the cut
// and sweep tables, the polar-plot reference and the plot library's state.

#include <optional>
#include <string>
#include <vector>

#include "array/element.hpp"
#include "files/array_file.hpp"
#include "files/current_model.hpp"
#include "numeric/capacities.hpp"
#include "numeric/complex.hpp"
#include "numeric/complex_matrix.hpp"
#include "plot/plot_state.hpp"

namespace driver {

struct RunState {
  RunState()
      : pivrec(capacity::kElements, 0),
        xcur(capacity::kElements),
        brhs(capacity::kElements),
        pwr(capacity::kElements, 0.0f),
        pos_x(capacity::kElements, 0.0f),
        pos_y(capacity::kElements, 0.0f),
        pos_z(capacity::kElements, 0.0f),
        pang(capacity::kCutPoints, 0.0f),
        pamp(capacity::kCutPoints, 0.0f),
        pphs(capacity::kCutPoints, 0.0f),
        label(capacity::kLabelChars, ' ') {}

  // Once per run.
  int units = 1;    // UNITS, 1..4
  int effmode = 0;  // EFFMODE

  // The array and its factorised admittance matrix.
  int nel = 0;
  float fnorm = 0.0f;
  float gnorm = 0.0f;
  numeric::ComplexMatrix ymut;  // unfactorised
  numeric::ComplexMatrix ylu;   // LU factors
  std::vector<int> pivrec;      // PIVREC(J) at pivrec[J-1]
  float pivsgn = 1.0f;
  int matrix_nel = 0;           // order of the factorised matrix in memory, 0 when there is none
  array::ElementParameters element;  // of the last array whose matrix was computed
  std::optional<files::ArrayFile> array;
  float operating_frequency = 0.0f;  // GHz

  // The element current model and the file it was last loaded from.
  files::CurrentModel currents;
  std::string currents_file;

  // The scan direction and the element currents.
  float scan_theta = 0.0f;
  float scan_phi = 0.0f;
  int phase_bits = 0;
  std::vector<numeric::Complex> xcur;  // XCUR
  std::vector<numeric::Complex> brhs;  // BRHS
  std::vector<float> pwr;              // PWR
  std::vector<float> pos_x, pos_y, pos_z;  // POS, radians at the file frequency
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
