#pragma once
// Failed elements and random excitation errors, and their Monte-Carlo study.
//
// A failed element is not driven: its excitation is zero, but it stays in the array,
// terminated in its source load (the matrix is unchanged), so it still couples. Random
// errors multiply each working element's feeding coefficient by 10^(a/20) e^(j p), with
// a and p drawn from normal distributions of standard deviations sigma_dB and sigma_deg.
// The random numbers are a 64-bit Mersenne twister seeded with seed + trial, turned into
// normal deviates by the Box-Muller transform, so a seed gives the same draws on any
// machine.

#include <cstdint>
#include <span>
#include <vector>

#include "array/beam_figures.hpp"
#include "array/array_layout.hpp"
#include "numeric/progress.hpp"

namespace array {

struct ErrorModel {
  std::vector<int> failed;          // element numbers (1-based) that are failed in every trial
  double failed_share = 0.0;        // a further random share (0..1) of the elements failed in each trial
  double amplitude_sd_db = 0.0;
  double phase_sd_deg = 0.0;
  std::uint64_t seed = 1;
};

// The feeding coefficients of trial `trial` (0, 1, ...): `coefficients` with the failures
// and errors of the model. Failed elements (the listed ones plus round(share * N) drawn
// without repeats) get zero. Throws std::invalid_argument for an element number outside
// 1..N or a share outside 0..1.
std::vector<numeric::Complex> perturbed_coefficients(std::span<const numeric::Complex> coefficients,
                                                     const ErrorModel& model, std::uint64_t trial);

// The amplitude spread in dB whose amplitude ratio 10^(a/20) has the standard deviation
// `relative` (0.1: 10%): the ratio is log-normal, e^(s n) with s = sigma_dB ln 10 / 20, of
// variance e^(s^2) (e^(s^2) - 1), so e^(s^2) = (1 + sqrt(1 + 4 relative^2)) / 2. A
// relative spread given by the user becomes this dB spread, and both draw alike.
double amplitude_sd_db_of_relative(double relative);

// One trial's figures: the realized gain from the power balance at the ports (the
// sources' available power against what the array accepts, port_power.hpp), and beside
// it the directivity and the coupled efficiency, each named as such.
struct TrialFigures {
  double sidelobe_db = 0.0;  // peak sidelobe level relative to the beam peak
  double directivity_db = 0.0;
  float efficiency = 1.0f;   // coupled efficiency, power ratio
  double realized_gain_db = 0.0;
};

struct Distribution {
  double mean = 0.0, sd = 0.0, min = 0.0, p10 = 0.0, median = 0.0, p90 = 0.0, max = 0.0;
};
Distribution distribution_of(std::vector<double> values);

struct MonteCarloResult {
  TrialFigures nominal;              // without failures or errors
  std::vector<TrialFigures> trials;
  Distribution sidelobe_db, directivity_db, efficiency, realized_gain_db;
  Distribution realized_gain_change_db;  // realized gain of each trial minus the nominal one
};

struct MonteCarloOptions {
  int trials = 100;
  int efficiency_mode = 2;           // coupled_efficiency's EFFMODE: 1 uniform, 2 tapered, other none
  FigureOptions figures;             // per trial; the sidelobe search over the hemisphere is costly
  // The share of the trials done, after each trial; a report that throws stops the trials.
  numeric::Progress progress{};
};

// Trials solved side by side when the network has workers (NetworkSolver::worker): each
// holds its own solve's vectors, work grids and pattern tables (about 0.17 GB at a million
// elements), so a few at a time. At a million elements one trial's transforms on fifteen
// threads spent most of their time handing out the work; eight trials side by side, their
// transforms on one thread each, took a quarter of the time of one at a time.
inline constexpr int kTrialsAtOnce = 8;

// K trials of the array scanned to `scan`: each perturbs the coefficients, solves the
// coupled currents through `network`, and takes the beam figures. With the network's
// workers, up to kTrialsAtOnce trials at a time, one thread each for the figures: the same
// figures, bit for bit, as one at a time; the progress hears each round.
MonteCarloResult monte_carlo(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
                             ScanAngle scan, const ErrorModel& model, const MonteCarloOptions& options);

// The figures of one excitation (coefficients, steered to scan, solved and normalised);
// the solve starts from `start` when given (NetworkSolver::solve_from), and the solved
// currents before normalising are kept in *solved when asked for.
TrialFigures excitation_figures(const ArrayLayout& layout, const NetworkSolver& network, const ElementPattern& element,
                                ScanAngle scan, std::span<const numeric::Complex> coefficients,
                                int efficiency_mode, const FigureOptions& figures,
                                std::span<const numeric::Complex> start = {},
                                std::vector<numeric::Complex>* solved = nullptr);

}  // namespace array
