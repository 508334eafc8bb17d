#pragma once
// Is the array's network passive, and do its far field and its network agree on power?
//
// The array's own admittance is Ya = YMUT minus the matched sources on the diagonal
// (YMUT(n,n)/2, the identity for both element models). The network takes the power
// Re(x^H Ya x) = x^H H x from the currents x, H = (Ya + Ya^H)/2 its Hermitian part; it is
// passive when H has no negative eigenvalue. The figure reported is the smallest
// eigenvalue of H over the largest: negative means some excitation gets more power back
// than it sends (|Gamma| above 1, realized gains without meaning).
//
// Far field against network: for a consistent model the power the array's far field
// carries over the upper hemisphere equals the power its network accepts, both measured
// against a lone element with unit current (whose network takes 1 and whose far field
// carries its own hemisphere integral).

#include <optional>
#include <string>

#include "array/beam_figures.hpp"
#include "array/network_solver.hpp"
#include "numeric/complex_matrix.hpp"
#include "numeric/progress.hpp"
#include "numeric/vector_units.hpp"

namespace array {

struct NetworkPassivity {
  double smallest = 0.0;  // extreme eigenvalues of the Hermitian part of Ya
  double largest = 0.0;
  bool exact = true;      // every eigenvalue computed (false: Lanczos estimates of the extremes)
  int lanczos_steps = 0;
  // Of a Lanczos estimate: the norms of the Ritz residuals of the two extremes (an
  // eigenvalue lies within each of its estimate). The estimates are Ritz values, so the
  // true smallest eigenvalue is at most `smallest` and the true largest at least `largest`:
  // a network the estimate finds not passive is not passive.
  double smallest_residual = 0.0;
  double largest_residual = 0.0;

  // smallest / largest.
  double figure() const { return largest != 0.0 ? smallest / largest : 0.0; }
  // No eigenvalue below -kPassivityTolerance times the largest.
  bool passive() const;
};

// The single-precision entries leave every eigenvalue uncertain by about 1e-6 of the
// largest per element row summed, so a smallest eigenvalue above -1e-4 of the largest is
// taken as zero (a lossless network has eigenvalues at zero exactly).
inline constexpr double kPassivityTolerance = 1e-4;

// Orders up to this are solved for every eigenvalue (LAPACK), larger ones by Lanczos.
// Every eigenvalue costs N^3 in double, tens of times the factorisation of the same order
// (0.7 s at 1024 elements on 15 cores against 14 ms): above a few hundred elements the
// figure would cost more than the study it checks.
inline constexpr int kExactPassivityLimit = 256;

// Lanczos steps of the estimate: one product with H each (N^2, the matrix read once) and
// a reorthogonalisation against the steps before. Forty steps took 1.35 s at 8192
// elements against a fill of 7.9 s (15 cores, shared); the largest eigenvalue has
// converged by then and the smallest, approached from above, is within about 2e-4 of the
// largest of its final value on jittered lattices of 1024 and 4096 patches (0.3 % of the
// figure), while the verdict (a smallest eigenvalue below -1e-4 of the largest) is
// settled after ten. Fewer steps leave 5e-3 of the largest on a 144-element array. The
// iteration stops sooner when both residuals fall below 1e-6 of the largest.
inline constexpr int kLanczosSteps = 40;

// The passivity of the leading n x n block of `ymut`: every eigenvalue for n up to
// `exact_limit`, Lanczos estimates of the extremes above after at most `lanczos_steps`
// steps, its products on `threads` threads (0: the default count). `progress` hears the
// share done (the columns read, the Lanczos steps taken); a report that throws stops it.
NetworkPassivity network_passivity(const numeric::ComplexMatrix& ymut, int n, int threads = 0,
                                   int exact_limit = kExactPassivityLimit, int lanczos_steps = kLanczosSteps,
                                   const numeric::Progress& progress = {});

// The same from the network's own products (hermitian_columns for every eigenvalue,
// hermitian_product for Lanczos): the figure of a matrix spread over processes or held by
// the lattice's structure. A network in one memory gives the bits of the form above.
NetworkPassivity network_passivity(const NetworkSolver& network, int threads = 0,
                                   int exact_limit = kExactPassivityLimit, int lanczos_steps = kLanczosSteps,
                                   const numeric::Progress& progress = {});

// H v for the leading n x n block of `ymut`, in double, on `threads` threads (the same
// bits at any count and in every build of its column sweep, `units`: the AVX-512 one
// sweeps four columns at a time): what the Lanczos iteration of network_passivity
// applies. Each entry of the matrix is read once; the rows agree with hermitian_entry
// summed one at a time to the rounding of the double sums.
void hermitian_product(const numeric::ComplexMatrix& ymut, int n, std::span<const std::complex<double>> v,
                       std::span<std::complex<double>> out, int threads,
                       numeric::VectorUnits units = numeric::VectorUnits::best);

// The same product for a symmetric `ymut` (Y(i, j) == Y(j, i), as the fill makes it), whose
// H is real and symmetric: Re Y off the diagonal. Half the matrix is read (the columns
// above the diagonal); the same bits at any thread count and in every build, the rows those of
// hermitian_product to the rounding of the double sums. The Lanczos estimate takes it for
// a symmetric matrix.
void hermitian_product_symmetric(const numeric::ComplexMatrix& ymut, int n, std::span<const std::complex<double>> v,
                                 std::span<std::complex<double>> out, int threads,
                                 numeric::VectorUnits units = numeric::VectorUnits::best);

// Whether Y(i, j) == Y(j, i) for every pair of the leading n x n block of `ymut`.
bool is_symmetric(const numeric::ComplexMatrix& ymut, int n, int threads);

// Entry (i, j), from 1, of H for the leading block of `ymut`. Inline, so that the networks
// that read it do not bring the eigenvalue solver (LAPACK) into the programs.
inline std::complex<double> hermitian_entry(const numeric::ComplexMatrix& ymut, int i, int j) {
  const auto entry = [&](int r, int c) { return std::complex<double>(ymut(r, c).re, ymut(r, c).im); };
  if (i == j) return {ymut(i, i).re / 2.0, 0.0};
  return (entry(i, j) + std::conj(entry(j, i))) / 2.0;
}

// What a figure is: nothing for every eigenvalue, else " (Lanczos estimate after K steps,
// an upper bound on the smallest eigenvalue, its residual R of the largest)".
std::string passivity_accuracy(const NetworkPassivity& p);

// The warning a front end prints when the network is not passive, naming the figure and
// the cause; nothing when it is passive.
std::optional<std::string> passivity_warning(const NetworkPassivity& p);

// The power the far field carries over the upper hemisphere against the power the network
// accepts, each relative to a lone element with unit current.
struct PowerAgreement {
  double far_field = 0.0;  // integral of |E|^2 over the hemisphere / the lone element's
  double network = 0.0;    // Re(x^H Ya x)
  double ratio() const { return network != 0.0 ? far_field / network : NAN; }
  double ratio_db() const { return 10.0 * std::log10(ratio()); }
};

// The agreement of the currents `array.currents` against the network `ymut`, with the
// hemisphere rule sized from the array's extent (or options.theta_nodes, phi_nodes).
PowerAgreement power_agreement(const RadiatingArray& array, const numeric::ComplexMatrix& ymut,
                               const FigureOptions& options);
PowerAgreement power_agreement(const RadiatingArray& array, const NetworkSolver& network, const FigureOptions& options);

}  // namespace array
