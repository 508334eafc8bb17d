// Irregular arrays through the compressed path (src/compressed) beside the dense path.
// Not a Google Benchmark program: each run is one pass of minutes, printed as a table.
//   bench_compressed_path compare [N ...]   (default 4096 8192 16384) a sunflower of N
//       elements at half-wavelength mean spacing, Taylor 30 dB n-bar 5 in x and y, the
//       edge-pair element with 4 points per edge, one scan direction (30, 45) degrees:
//       the fill and compression (or the fill and factorisation), the solve and the
//       tapered efficiency by each path, their times, memory and the compressed path's
//       error against the dense currents and efficiency.
//   bench_compressed_path scale [N ...]     (default 4096 16384 65536 100000) the same
//       arrays through the compressed path alone: fill and compression, ten scan
//       directions (theta 0..45 by 5 degrees, phi 45), their efficiencies and one
//       181 x 361 theta-phi pattern of the power; the compressed matrix's bytes against N.
// Each run also prints where the compressed matrix's bytes go: near blocks, preconditioner,
// and the far blocks by the size of their smaller side with their ranks before and after
// the recompression.
// LAYOUT=random|thinned|jittered takes that layout instead of the sunflower (about N
// elements); THREADS=k in the environment caps the threads (default: all cores); TOLERANCE=t sets the
// compression tolerance (default compressed::kDefaultTolerance); ETA, LEAF, BLOCK, OVERLAP
// and RECOMPRESS=0|1 the compression's other options, RESTART and ITERATIONS the GMRES's
// (compressed_admittance.hpp, iterative_solve.hpp).
#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "array/coupled_solve.hpp"
#include "compressed/compressed_analyses.hpp"
#include "compressed/compressed_admittance.hpp"
#include "compressed/iterative_solve.hpp"
#include "coupling/edge_pair_model.hpp"
#include "files/array_file.hpp"
#include "layout/taper.hpp"
#include "numeric/lu_solver.hpp"
#include "pattern/array_field.hpp"
#include "irregular_layouts.hpp"

namespace {

constexpr float kFileGHz = 3.0f;  // wavelength 0.0999 m
constexpr double kSpacing = 0.05;  // metres, half a wavelength (mean)
constexpr double kPi = 3.141592653589793;
const coupling::PatchElement kElement{0.035f, 0.0f, 0.0f, 4, 1.0f};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}
double peak_gb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) * 1024.0 / 1e9;  // kB to GB, as the matrices are said
}
int threads() { return std::getenv("THREADS") ? std::atoi(std::getenv("THREADS")) : 0; }

// The layout of LAYOUT in the environment (sunflower, random, thinned, jittered; default
// sunflower).
irregular_layouts::Kind layout_kind() {
  const std::string name = std::getenv("LAYOUT") ? std::getenv("LAYOUT") : "sunflower";
  if (name == "random") return irregular_layouts::Kind::random_disc;
  if (name == "thinned") return irregular_layouts::Kind::thinned;
  if (name == "jittered") return irregular_layouts::Kind::jittered;
  return irregular_layouts::Kind::sunflower;
}

// About n elements of the layout with the Taylor taper over its diameter in x and in y.
files::ArrayFile sunflower_array(int n) {
  const irregular_layouts::Positions p = irregular_layouts::of_kind(layout_kind(), n, kSpacing);
  double extent = 0.0;
  for (std::size_t k = 0; k < p.x.size(); ++k) extent = std::max(extent, std::hypot(double(p.x[k]), double(p.y[k])));
  const int side = static_cast<int>(2.0 * extent / kSpacing) + 1;
  const layout::taper::Axis axis({layout::taper::Kind::taylor, -1000.0, 30.0, 5}, side);
  const double to_radians = 2.0 * kPi * kFileGHz / 0.299792498;
  std::vector<files::ArrayElement> e;
  for (std::size_t k = 0; k < p.x.size(); ++k) {
    const double tx = p.x[k] / (2.0 * extent + kSpacing), ty = p.y[k] / (2.0 * extent + kSpacing);
    const double a = axis.weight(0, tx) * axis.weight(0, ty);
    e.push_back({static_cast<float>(p.x[k] * to_radians), static_cast<float>(p.y[k] * to_radians), 0.0f,
                 {static_cast<float>(a), 0.0f}});
  }
  return files::ArrayFile::in_memory("sunflower", kFileGHz, e);
}

// The excitation of scan direction (theta, phi) in degrees: each coefficient with its phase.
std::vector<numeric::Complex> excitation(const files::ArrayFile& array, double theta, double phi) {
  const double u = std::sin(theta * kPi / 180) * std::cos(phi * kPi / 180), v = std::sin(theta * kPi / 180) * std::sin(phi * kPi / 180);
  std::vector<numeric::Complex> b(static_cast<std::size_t>(array.element_count()));
  for (int i = 1; i <= array.element_count(); ++i) {
    const files::ArrayElement& e = array.element(i);
    const double psi = -(u * e.x + v * e.y);
    b[static_cast<std::size_t>(i - 1)] = {static_cast<float>(e.coefficient.re * std::cos(psi)),
                                          static_cast<float>(e.coefficient.re * std::sin(psi))};
  }
  return b;
}

// The tapered efficiency of the normalised currents x from the dense matrix with every
// sum in double precision: the reference both single-precision efficiencies are held to.
double efficiency_in_double(const numeric::ComplexMatrix& y, const std::vector<numeric::Complex>& x) {
  const int n = static_cast<int>(x.size());
  double power = 0.0, pairs = 0.0;
  for (int j = 1; j <= n; ++j) {
    const double mj = numeric::modulus(x[static_cast<std::size_t>(j - 1)]);
    power += mj * mj;
    for (int i = 1; i <= n; ++i) pairs += double(numeric::modulus(x[static_cast<std::size_t>(i - 1)])) * mj * y(i, j).re;
  }
  return power / (pairs - power);
}

double relative_difference(const std::vector<numeric::Complex>& a, const std::vector<numeric::Complex>& b) {
  double d = 0.0, s = 0.0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    const double dr = double(a[k].re) - b[k].re, di = double(a[k].im) - b[k].im;
    d += dr * dr + di * di;
    s += double(b[k].re) * b[k].re + double(b[k].im) * b[k].im;
  }
  return std::sqrt(d / s);
}

std::string scratch() { return (std::filesystem::temp_directory_path() / "pa_bench_compressed.cur").string(); }

compressed::CompressionOptions options() {
  compressed::CompressionOptions o;
  o.threads = threads();
  if (const char* t = std::getenv("TOLERANCE")) o.tolerance = std::atof(t);
  if (const char* t = std::getenv("ETA")) o.eta = std::atof(t);
  if (const char* t = std::getenv("LEAF")) o.leaf_size = std::atoi(t);
  if (const char* t = std::getenv("BLOCK")) o.preconditioner_size = std::atoi(t);
  if (const char* t = std::getenv("OVERLAP")) o.preconditioner_overlap = std::atof(t);
  if (const char* t = std::getenv("RECOMPRESS")) o.recompress = std::atoi(t) != 0;
  return o;
}

compressed::IterativeOptions iterative_options() {
  compressed::IterativeOptions o;
  if (const char* t = std::getenv("RESTART")) o.restart = std::atoi(t);
  if (const char* t = std::getenv("ITERATIONS")) o.max_iterations = std::atoi(t);
  return o;
}

// Where the compressed matrix's bytes go: near blocks, preconditioner, and the far blocks
// by the size of their smaller side, with their ranks before and after the recompression.
void print_memory(const compressed::CompressionFigures& f, int n) {
  std::printf("  %d elements: near %.3f GB in %zu blocks, preconditioner %.3f GB (%.2f elements per own), far %.3f GB in %zu blocks "
              "(rank mean %.1f, %.1f from the cross approximation)\n",
              n, f.near_bytes / 1e9, f.near_blocks, f.preconditioner_bytes / 1e9, double(f.preconditioner_elements) / n, f.far_bytes / 1e9, f.far_blocks,
              f.mean_rank, f.mean_aca_rank);
  for (const compressed::FarBlocksOfSize& s : f.far_by_size)
    if (s.blocks > 0)
      std::printf("    far blocks of side %6d..%6d: %7zu blocks, %.3f GB, rank mean %6.1f (cross approximation %6.1f)\n",
                  s.side, 2 * s.side - 1, s.blocks, s.bytes / 1e9, s.mean_rank, s.mean_aca_rank);
}

void compare(int n_asked) {
  const files::ArrayFile array = sunflower_array(n_asked);
  const int n = array.element_count();
  const coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, kElement, scratch());
  const std::vector<numeric::Complex> b = excitation(array, 30.0, 45.0);
  std::vector<float> power(b.size());

  auto t = std::chrono::steady_clock::now();
  const compressed::CompressedAdmittance c(fill, options());
  const double compress_s = seconds_since(t);
  t = std::chrono::steady_clock::now();
  std::vector<numeric::Complex> xc(b.size(), numeric::Complex{});
  const compressed::IterativeReport r = compressed::solve_iterative(c, b, xc, iterative_options());
  array::normalise_currents(xc, power);
  const float eff_c = compressed::coupled_efficiency(2, c, xc).value_or(0.0f);
  const double solve_c = seconds_since(t);
  const double sampled = c.sampled_error(20000);

  t = std::chrono::steady_clock::now();
  numeric::ComplexMatrix y(n);
  coupling::fill_prepared_matrix(fill, y, {.threads = threads()}, {});
  numeric::ComplexMatrix lu = y;
  std::vector<int> pivots(static_cast<std::size_t>(n));
  float sign = 0.0f;
  numeric::LUDCMC(lu, n, pivots, sign, [] {}, {.threads = threads()});
  const double dense_s = seconds_since(t);
  t = std::chrono::steady_clock::now();
  std::vector<numeric::Complex> xd(b.size());
  array::solve_coupled({y, lu, pivots, n}, b, xd, 1, {.threads = threads()});
  array::normalise_currents(xd, power);
  const float eff_d = array::coupled_efficiency(2, y, xd).value_or(0.0f);
  const double solve_d = seconds_since(t);
  const double eff_exact = efficiency_in_double(y, xd);

  const compressed::CompressionFigures& f = c.figures();
  std::printf("%-16s %6d | compressed %7.2f s + solve %6.2f s (%3d it) | %7.3f GB (%5.2f%% of dense) rank mean %5.1f max %3d | "
              "dense %7.2f s + %5.2f s, %6.3f GB | currents %.1e, efficiency %.7f vs %.7f (%.1e), in double %.7f | estimate %.1e sampled %.1e | peak %.2f GB\n",
              irregular_layouts::name_of(layout_kind()), n, compress_s, solve_c, r.iterations, static_cast<double>(f.bytes()) / 1e9, 100.0 * f.share_of_dense(n), f.mean_rank,
              f.largest_rank, dense_s, solve_d, 16.0 * n * static_cast<double>(n) / 1e9, relative_difference(xc, xd), eff_c, eff_d,
              std::fabs(eff_c - eff_d) / eff_d, eff_exact, f.estimated_error, sampled, peak_gb());
  print_memory(f, n);
  std::fflush(stdout);
}

void scale(int n_asked) {
  const auto t0 = std::chrono::steady_clock::now();
  const files::ArrayFile array = sunflower_array(n_asked);
  const int n = array.element_count();
  const coupling::FillPreparation fill = coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, kElement, scratch());
  auto t = std::chrono::steady_clock::now();
  const compressed::CompressedAdmittance c(fill, options());
  const double compress_s = seconds_since(t);
  t = std::chrono::steady_clock::now();
  int iterations = 0;
  double worst = 0.0, efficiency = 0.0;
  std::vector<numeric::Complex> x(static_cast<std::size_t>(n));
  std::vector<float> power(x.size());
  for (int d = 0; d < 10; ++d) {
    const std::vector<numeric::Complex> b = excitation(array, 5.0 * d, 45.0);
    std::fill(x.begin(), x.end(), numeric::Complex{});
    const compressed::IterativeReport r = compressed::solve_iterative(c, b, x, iterative_options());
    iterations += r.iterations;
    worst = std::max(worst, r.relative_residual);
    array::normalise_currents(x, power);
    efficiency = compressed::coupled_efficiency(2, c, x).value_or(0.0f);
  }
  const double solve_s = seconds_since(t);
  t = std::chrono::steady_clock::now();
  std::vector<pattern::Direction> grid;
  for (int it = 0; it <= 180; ++it)
    for (int ip = 0; ip <= 360; ++ip)
      grid.push_back(pattern::direction_from_angles(static_cast<float>(it * 0.5 * kPi / 180), static_cast<float>(ip * kPi / 180)));
  std::vector<float> px(x.size()), py(x.size()), pz(x.size(), 0.0f), db(grid.size()), deg(grid.size());
  for (int i = 1; i <= n; ++i) px[static_cast<std::size_t>(i - 1)] = array.element(i).x, py[static_cast<std::size_t>(i - 1)] = array.element(i).y;
  pattern::evaluate_directions(fill.model, {1.0f, n, x, px, py, pz}, 9, grid, db, deg, threads());
  const double pattern_s = seconds_since(t);
  const compressed::CompressionFigures& f = c.figures();
  std::printf("%6d | fill+compression %7.1f s | 10 directions %6.1f s (%4d it, residual <= %.1e) | pattern %6.1f s | total %7.1f s | "
              "compressed %6.3f GB (%6.3f%% of 8 N^2), %.0f bytes/element, near %.3f far %.3f GB in %zu, %zu blocks, rank mean %5.1f max %3d | estimate %.1e | last efficiency %.5f | peak %.2f GB\n",
              n, compress_s, solve_s, iterations, worst, pattern_s, seconds_since(t0), static_cast<double>(f.bytes()) / 1e9,
              100.0 * f.share_of_dense(n), static_cast<double>(f.bytes()) / n, f.near_bytes / 1e9, f.far_bytes / 1e9, f.near_blocks, f.far_blocks, f.mean_rank, f.largest_rank, f.estimated_error,
              efficiency, peak_gb());
  print_memory(f, n);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "compare";
  std::vector<int> sizes;
  for (int k = 2; k < argc; ++k) sizes.push_back(std::atoi(argv[k]));
  if (mode == "compare") {
    if (sizes.empty()) sizes = {4096, 8192, 16384};
    for (int n : sizes) compare(n);
  } else if (mode == "scale") {
    if (sizes.empty()) sizes = {4096, 16384, 65536, 100000};
    for (int n : sizes) scale(n);
  } else {
    std::fprintf(stderr, "usage: bench_compressed_path compare|scale [N ...]\n");
    return 2;
  }
  return 0;
}
