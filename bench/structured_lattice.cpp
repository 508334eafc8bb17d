// Arrays on a lattice through the structured path (src/structured), and beside the dense
// path. One iteration each (they take seconds); the counters give every stage's seconds
// and the peak resident memory of the process (run one benchmark per process, with
// --benchmark_filter, for a clean peak).
//   BM_MillionElements   a 1024 x 1024 half-wavelength lattice with a circular outline
//                        (823 592 elements), Taylor 30 dB n-bar 5 along x and along y,
//                        edge-pair element with 4 points per edge; one scan direction
//                        (30, 45 degrees) with coupling, its tapered efficiency and a
//                        181 x 361 theta-phi pattern of the power. Goal: under 60 s and
//                        4 GB on the 2-core development machine.
//   BM_Structured/N, BM_Dense/N   a full square lattice of N elements (4096, 16384): the
//                        fill (with the lattice and the transform), the solve of one
//                        direction and its efficiency, by each path.
#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <vector>

#include "array/coupled_solve.hpp"
#include "coupling/edge_pair_model.hpp"
#include "files/array_file.hpp"
#include "layout/taper.hpp"
#include "numeric/lu_solver.hpp"
#include "structured/iterative_solve.hpp"
#include "structured/lattice_pattern.hpp"
#include "structured/structured_analyses.hpp"

namespace {

constexpr float kFileGHz = 3.0f;    // wavelength 0.0999 m
constexpr double kStep = 0.05;      // metres, half a wavelength
constexpr double kPi = 3.141592653589793;
const coupling::PatchElement kElement{0.04f, 0.0f, 0.0f, 4, 1.0f};

double seconds_since(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Processor time of all threads so far: the machine is shared, so wall times alone
// mislead.
double cpu_seconds() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + 1e-6 * static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec);
}

double peak_gb() {
  rusage u{};
  getrusage(RUSAGE_SELF, &u);
  return static_cast<double>(u.ru_maxrss) / (1024.0 * 1024.0);  // kilobytes on Linux
}

std::string scratch(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

// side x side sites, those within `radius_steps` of the middle (all when 0), with the
// taper and the scan phase of (30, 45) degrees in the coefficients.
files::ArrayFile lattice_array(int side, double radius_steps, bool taper) {
  const layout::taper::Choice taylor{layout::taper::Kind::taylor, -1000.0, 30.0, 5};
  const layout::taper::Axis axis(taper ? taylor : layout::taper::Choice{}, side);
  const double to_radians = 2.0 * kPi * kFileGHz / 0.299792498;
  const double u0 = std::sin(kPi / 6) * std::cos(kPi / 4), v0 = std::sin(kPi / 6) * std::sin(kPi / 4);
  const double mid = 0.5 * (side - 1);
  std::vector<files::ArrayElement> e;
  for (int r = 0; r < side; ++r) {
    for (int c = 0; c < side; ++c) {
      if (radius_steps > 0.0 && std::hypot(c - mid, r - mid) > radius_steps) continue;
      const double x = (c - mid) * kStep * to_radians, y = (r - mid) * kStep * to_radians;
      const double a = axis.weight(c, (c - mid) / side) * axis.weight(r, (r - mid) / side), psi = -(u0 * x + v0 * y);
      e.push_back({static_cast<float>(x), static_cast<float>(y), 0.0f,
                   {static_cast<float>(a * std::cos(psi)), static_cast<float>(a * std::sin(psi))}});
    }
  }
  return files::ArrayFile::in_memory("lattice", kFileGHz, e);
}

std::vector<numeric::Complex> coefficients(const files::ArrayFile& array) {
  std::vector<numeric::Complex> b(static_cast<std::size_t>(array.element_count()));
  for (int i = 1; i <= array.element_count(); ++i) b[static_cast<std::size_t>(i - 1)] = array.element(i).coefficient;
  return b;
}

// The 181 x 361 grid: theta 0 to 90 degrees by 0.5, phi 0 to 360 by 1.
std::vector<pattern::Direction> pattern_grid() {
  std::vector<pattern::Direction> d;
  for (int it = 0; it <= 180; ++it)
    for (int ip = 0; ip <= 360; ++ip)
      d.push_back(pattern::direction_from_angles(static_cast<float>(it * 0.5 * kPi / 180), static_cast<float>(ip * kPi / 180)));
  return d;
}

void BM_MillionElements(benchmark::State& state) {
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const files::ArrayFile array = lattice_array(1024, 511.5, true);
    const coupling::FillPreparation fill =
        coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, kElement, scratch("pa_bench_lattice.cur"));
    state.counters["array_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const structured::LatticeSites lattice = structured::find_lattice_sites(fill.x, fill.y);
    state.counters["lattice_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const structured::StructuredAdmittance y(fill, lattice);
    state.counters["fill_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const std::vector<numeric::Complex> b = coefficients(array);
    std::vector<numeric::Complex> x(b.size(), numeric::Complex{0.0f, 0.0f});
    const structured::IterativeReport report = structured::solve_iterative(y, b, x);
    state.counters["solve_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    std::vector<float> power(x.size());
    array::normalise_currents(x, power);
    const auto efficiency = structured::coupled_efficiency(2, y, x);
    state.counters["efficiency_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const auto grid = pattern_grid();
    std::vector<float> db(grid.size()), deg(grid.size());
    structured::lattice_pattern(fill.model, lattice, x, 9, grid, db, deg);
    state.counters["pattern_s"] = seconds_since(t);
    state.counters["elements"] = static_cast<double>(x.size());
    state.counters["iterations"] = report.iterations;
    state.counters["residual"] = report.relative_residual;
    state.counters["converged"] = report.converged ? 1 : 0;
    state.counters["efficiency"] = efficiency.value_or(0.0f);
    state.counters["structured_GB"] = static_cast<double>(y.bytes()) / 1e9;
  }
  state.counters["peak_GB"] = peak_gb();
  state.counters["cpu_s"] = cpu_seconds();
}
BENCHMARK(BM_MillionElements)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Structured(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const files::ArrayFile array = lattice_array(side, 0.0, true);
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const coupling::FillPreparation fill =
        coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, kElement, scratch("pa_bench_lattice.cur"));
    const structured::StructuredAdmittance y(fill, structured::find_lattice_sites(fill.x, fill.y));
    state.counters["fill_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const std::vector<numeric::Complex> b = coefficients(array);
    std::vector<numeric::Complex> x(b.size(), numeric::Complex{0.0f, 0.0f});
    const structured::IterativeReport report = structured::solve_iterative(y, b, x);
    std::vector<float> power(x.size());
    array::normalise_currents(x, power);
    state.counters["efficiency"] = structured::coupled_efficiency(2, y, x).value_or(0.0f);
    state.counters["solve_s"] = seconds_since(t);
    state.counters["iterations"] = report.iterations;
    state.counters["residual"] = report.relative_residual;
  }
  state.counters["peak_GB"] = peak_gb();
  state.counters["cpu_s"] = cpu_seconds();
}
BENCHMARK(BM_Structured)->Arg(4096)->Arg(16384)->Iterations(1)->Unit(benchmark::kSecond);

void BM_Dense(benchmark::State& state) {
  const int side = static_cast<int>(std::lround(std::sqrt(static_cast<double>(state.range(0)))));
  const files::ArrayFile array = lattice_array(side, 0.0, true);
  const int n = array.element_count();
  for (auto _ : state) {
    auto t = std::chrono::steady_clock::now();
    const coupling::FillPreparation fill =
        coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, kElement, scratch("pa_bench_lattice.cur"));
    numeric::ComplexMatrix y(n);
    coupling::fill_prepared_matrix(fill, y, {}, {});
    state.counters["fill_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    numeric::ComplexMatrix lu = y;
    std::vector<int> pivots(static_cast<std::size_t>(n));
    float sign = 0.0f;
    numeric::LUDCMC(lu, n, pivots, sign, [] {});
    state.counters["factorisation_s"] = seconds_since(t);
    t = std::chrono::steady_clock::now();
    const std::vector<numeric::Complex> b = coefficients(array);
    std::vector<numeric::Complex> x(b.size());
    array::solve_coupled({y, lu, pivots, n}, b, x);
    std::vector<float> power(x.size());
    array::normalise_currents(x, power);
    state.counters["efficiency"] = array::coupled_efficiency(2, y, x).value_or(0.0f);
    state.counters["solve_s"] = seconds_since(t);
  }
  state.counters["peak_GB"] = peak_gb();
  state.counters["cpu_s"] = cpu_seconds();
}
BENCHMARK(BM_Dense)->Arg(4096)->Arg(16384)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
