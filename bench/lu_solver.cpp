// Cost of the solver: the factorisation of the set-up stage, the solve of scan
// directions (substitution and two improvement steps, one direction alone or 64 at
// once), and saving and reloading the coupling-matrix file.
//   BM_FactorisePlain/N            the column-by-column loop, one thread
//   BM_Factorise/N/threads         the blocked factorisation (same bits)
//   BM_OpenBlasCgetrf/N/threads    OpenBLAS's cgetrf on the same matrix, for comparison
//                                  (only when the benchmark is linked with OpenBLAS; the
//                                  kernel it picked is printed in the context lines)
//   Pair/BM_FactoriseBesideOpenBlas/N/threads   both in every iteration, their ratio
//   BM_SolveScanDirection/N        one direction: LUBKSC and two MPROVC steps
//   BM_OpenBlasSolveScanDirection/N   its peer: cgetrs and two refinement steps with the
//                                  residual summed in double, one thread
// Run bench/run_lu_solver.sh for the side-by-side figure with OpenBLAS choosing its
// kernel for this processor itself.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "files/matrix_file.hpp"
#include "numeric/lu_solver.hpp"
#include "numeric/thread_count.hpp"

#ifdef PA_WITH_OPENBLAS
extern "C" {
void cgetrf_(const int* m, const int* n, void* a, const int* lda, int* ipiv, int* info);
void cgetrs_(const char* trans, const int* n, const int* nrhs, const void* a, const int* lda, const int* ipiv, void* b,
             const int* ldb, int* info, std::size_t);
void openblas_set_num_threads(int threads);
char* openblas_get_corename(void);
char* openblas_get_config(void);
}
#endif

namespace {

using numeric::Complex;
using numeric::ComplexMatrix;

// Random entries in [-1, 1]; a row capacity of the order itself above the programs' 1024.
ComplexMatrix random_matrix(int n) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  ComplexMatrix a(std::max(n, 1024));
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = {unit(gen), unit(gen)};
  return a;
}

std::vector<Complex> random_vectors(int n, int count) {
  std::mt19937 gen(99);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Complex> v(static_cast<std::size_t>(n) * static_cast<std::size_t>(count));
  for (Complex& c : v) c = {unit(gen), unit(gen)};
  return v;
}

// Complex products of an LU factorisation of order n, for a rate counter.
double products(int n) { return static_cast<double>(n) * n * n / 3.0; }

template <class Factorise>
void time_factorisation(benchmark::State& state, const Factorise& factorise) {
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix a = a0;
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    factorise(a, n);
    benchmark::DoNotOptimize(a.data().data());
  }
  state.counters["Gcmac/s"] = benchmark::Counter(products(n) * 1e-9 * static_cast<double>(state.iterations()),
                                                 benchmark::Counter::kIsRate);
}

void BM_FactorisePlain(benchmark::State& state) {
  std::vector<int> pivrec(static_cast<std::size_t>(state.range(0)));
  float pivsgn = 0.0f;
  time_factorisation(state, [&](ComplexMatrix& a, int n) { numeric::LUDCMC_plain(a, n, pivrec, pivsgn, [] {}); });
}
BENCHMARK(BM_FactorisePlain)->Arg(1024)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FactorisePlain)->Arg(4096)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

void BM_Factorise(benchmark::State& state) {
  std::vector<int> pivrec(static_cast<std::size_t>(state.range(0)));
  float pivsgn = 0.0f;
  const numeric::SolverOptions options{.threads = static_cast<int>(state.range(1))};
  time_factorisation(state, [&](ComplexMatrix& a, int n) { numeric::LUDCMC(a, n, pivrec, pivsgn, [] {}, options); });
}
BENCHMARK(BM_Factorise)->ArgsProduct({{256, 1024, 4096}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
// The wider table beside OpenBLAS: N = 1024 .. 8192 at 1, 2, 4 threads and all the CPUs
// the process may use (threads 0); run it with --benchmark_filter=Wide.
BENCHMARK(BM_Factorise)
    ->Name("Wide/BM_Factorise")
    ->ArgsProduct({{1024, 2048, 4096, 8192}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

#ifdef PA_WITH_OPENBLAS
void BM_OpenBlasCgetrf(benchmark::State& state) {
  openblas_set_num_threads(numeric::worker_count(static_cast<int>(state.range(1))));  // 0: all the CPUs we may use
  std::vector<int> ipiv(static_cast<std::size_t>(state.range(0)));
  time_factorisation(state, [&](ComplexMatrix& a, int n) {
    const int lda = a.ldim();
    int info = 0;
    cgetrf_(&n, &n, a.data().data(), &lda, ipiv.data(), &info);
  });
}
BENCHMARK(BM_OpenBlasCgetrf)->ArgsProduct({{1024, 4096}, {1, 2}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OpenBlasCgetrf)
    ->Name("Wide/BM_OpenBlasCgetrf")
    ->ArgsProduct({{1024, 2048, 4096, 8192}, {1, 2, 4, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The two side by side in one loop, for a machine shared with other work: every
// iteration factorises the same matrix with LUDCMC and then with cgetrf on the same
// threads, so that both meet the same load; counters: each one's median and fastest
// time, the median of the iterations' ratios (project over OpenBLAS) and the ratio of
// the fastest times. Run it with
// --benchmark_filter=Pair, pinned (taskset), for the ratios of the README's table.
void BM_FactoriseBesideOpenBlas(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int threads = numeric::worker_count(static_cast<int>(state.range(1)));
  openblas_set_num_threads(threads);
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix a = a0;
  std::vector<int> pivrec(static_cast<std::size_t>(n)), ipiv(pivrec.size());
  float pivsgn = 0.0f;
  const numeric::SolverOptions options{.threads = threads};
  std::vector<double> ours, theirs, ratio;
  const auto seconds = [](auto since) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
  };
  for (auto _ : state) {
    a = a0;
    auto start = std::chrono::steady_clock::now();
    numeric::LUDCMC(a, n, pivrec, pivsgn, [] {}, options);
    ours.push_back(seconds(start));
    a = a0;
    const int lda = a.ldim();
    int info = 0;
    start = std::chrono::steady_clock::now();
    cgetrf_(&n, &n, a.data().data(), &lda, ipiv.data(), &info);
    theirs.push_back(seconds(start));
    ratio.push_back(ours.back() / theirs.back());
  }
  const auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2.0);
  };
  state.counters["ours_ms"] = 1e3 * median(ours);
  state.counters["openblas_ms"] = 1e3 * median(theirs);
  state.counters["ratio"] = median(ratio);
  // The fastest of each: what each does when the machine leaves it alone.
  state.counters["ours_best_ms"] = 1e3 * *std::min_element(ours.begin(), ours.end());
  state.counters["openblas_best_ms"] = 1e3 * *std::min_element(theirs.begin(), theirs.end());
  state.counters["best_ratio"] = state.counters["ours_best_ms"] / state.counters["openblas_best_ms"];
  state.counters["threads"] = threads;
}
// More iterations at the smaller orders, where a round of other work on the machine
// weighs more.
BENCHMARK(BM_FactoriseBesideOpenBlas)
    ->Name("Pair/BM_FactoriseBesideOpenBlas")
    ->ArgNames({"N", "threads"})
    ->ArgsProduct({{1024}, {1, 2, 4}})
    ->Iterations(41)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FactoriseBesideOpenBlas)
    ->Name("Pair/BM_FactoriseBesideOpenBlas")
    ->ArgNames({"N", "threads"})
    ->ArgsProduct({{4096}, {1, 2, 4}})
    ->Iterations(9)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_FactoriseBesideOpenBlas)
    ->Name("Pair/BM_FactoriseBesideOpenBlas")
    ->ArgNames({"N", "threads"})
    ->ArgsProduct({{8192}, {1, 2, 4}})
    ->Iterations(5)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
#endif

// One scan direction: LUBKSC, then MPROVC twice against the unfactorised matrix.
void BM_SolveScanDirection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix lu = a0;
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  numeric::LUDCMC(lu, n, pivrec, pivsgn, [] {});
  const std::vector<Complex> b = random_vectors(n, 1);
  std::vector<Complex> x;
  for (auto _ : state) {
    x = b;
    numeric::LUBKSC(lu, n, pivrec, x);
    numeric::MPROVC(a0, lu, n, pivrec, b, x);
    numeric::MPROVC(a0, lu, n, pivrec, b, x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SolveScanDirection)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

#ifdef PA_WITH_OPENBLAS
void BM_OpenBlasSolveScanDirection(benchmark::State& state) {
  openblas_set_num_threads(1);
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix lu = a0;
  const int lda = lu.ldim(), one = 1;
  std::vector<int> ipiv(static_cast<std::size_t>(n));
  int info = 0;
  cgetrf_(&n, &n, lu.data().data(), &lda, ipiv.data(), &info);
  const std::vector<Complex> b = random_vectors(n, 1);
  std::vector<Complex> x, r(static_cast<std::size_t>(n));
  std::vector<double> sr(static_cast<std::size_t>(n)), si(static_cast<std::size_t>(n));
  for (auto _ : state) {
    x = b;
    cgetrs_("N", &n, &one, lu.data().data(), &lda, ipiv.data(), x.data(), &n, &info, 1);
    for (int step = 0; step < 2; ++step) {
      for (int i = 0; i < n; ++i) sr[i] = -static_cast<double>(b[i].re), si[i] = -static_cast<double>(b[i].im);
      for (int j = 0; j < n; ++j) {
        const Complex* c = a0.column(j + 1).data();
        const double xr = x[j].re, xi = x[j].im;
        for (int i = 0; i < n; ++i) {
          sr[i] += c[i].re * xr - c[i].im * xi;
          si[i] += c[i].re * xi + c[i].im * xr;
        }
      }
      for (int i = 0; i < n; ++i) r[i] = {static_cast<float>(sr[i]), static_cast<float>(si[i])};
      cgetrs_("N", &n, &one, lu.data().data(), &lda, ipiv.data(), r.data(), &n, &info, 1);
      for (int i = 0; i < n; ++i) x[i] = x[i] - r[i];
    }
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_OpenBlasSolveScanDirection)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);
#endif

// Many scan directions at once (N, directions, threads); the counter is the time of one
// direction.
void BM_SolveScanDirectionsInBlock(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const int count = static_cast<int>(state.range(1));
  const numeric::SolverOptions options{.threads = static_cast<int>(state.range(2))};
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix lu = a0;
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  numeric::LUDCMC(lu, n, pivrec, pivsgn, [] {});
  const std::vector<Complex> b = random_vectors(n, count);
  std::vector<Complex> x;
  for (auto _ : state) {
    x = b;
    numeric::LUBKSC(lu, n, pivrec, x, count, options);
    numeric::MPROVC(a0, lu, n, pivrec, b, x, count, options);
    numeric::MPROVC(a0, lu, n, pivrec, b, x, count, options);
    benchmark::DoNotOptimize(x.data());
  }
  state.counters["s/direction"] = benchmark::Counter(static_cast<double>(count),
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}
BENCHMARK(BM_SolveScanDirectionsInBlock)
    ->Args({1024, 64, 1})
    ->Args({1024, 64, 2})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

void BM_Substitution(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ComplexMatrix lu = random_matrix(n);
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  numeric::LUDCMC(lu, n, pivrec, pivsgn, [] {});
  const std::vector<Complex> b = random_vectors(n, 1);
  std::vector<Complex> x;
  for (auto _ : state) {
    x = b;
    numeric::LUBKSC(lu, n, pivrec, x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_Substitution)->Arg(1024)->Arg(4096)->Unit(benchmark::kMillisecond);

// Writing and reading back the 18 874 386-byte file of a 1024-element matrix.
void BM_MatrixFileWriteRead(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix ymut = random_matrix(n);
  const ComplexMatrix ylu = random_matrix(n);
  std::vector<int> pivrec(static_cast<std::size_t>(n), 1);
  const std::string name = (std::filesystem::temp_directory_path() / "bench_lu_solver_matrix.mat").string();
  ComplexMatrix ymut2, ylu2;
  std::vector<int> pivrec2(static_cast<std::size_t>(n));
  for (auto _ : state) {
    files::write_matrix_file(name, n, 1.0f, 1.0f, -1.0f, ymut, ylu, pivrec);
    benchmark::DoNotOptimize(files::read_matrix_file(name, ymut2, ylu2, pivrec2));
  }
  std::remove(name.c_str());
}
BENCHMARK(BM_MatrixFileWriteRead)->Arg(1024)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
#ifdef PA_WITH_OPENBLAS
  benchmark::AddCustomContext("openblas_kernel", openblas_get_corename());
  benchmark::AddCustomContext("openblas_config", openblas_get_config());
#endif
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
