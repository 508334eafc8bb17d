// Cost of the solver at the element capacity: the factorisation of the set-up stage, the
// solve of one scan direction (substitution and two improvement steps), and saving and
// reloading the coupling-matrix file.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <vector>

#include "files/matrix_file.hpp"
#include "numeric/lu_solver.hpp"

namespace {

using numeric::Complex;
using numeric::ComplexMatrix;

ComplexMatrix random_matrix(int n) {
  std::mt19937 gen(12345);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  ComplexMatrix a;
  for (int j = 1; j <= n; ++j)
    for (int i = 1; i <= n; ++i) a(i, j) = {unit(gen), unit(gen)};
  return a;
}

std::vector<Complex> random_vector(int n) {
  std::mt19937 gen(99);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  std::vector<Complex> v(static_cast<std::size_t>(n));
  for (Complex& c : v) c = {unit(gen), unit(gen)};
  return v;
}

void BM_Factorise(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix a;
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  for (auto _ : state) {
    state.PauseTiming();
    a = a0;
    state.ResumeTiming();
    numeric::LUDCMC(a, n, pivrec, pivsgn, [] {});
    benchmark::DoNotOptimize(a.data().data());
  }
}
BENCHMARK(BM_Factorise)->Arg(256)->Arg(1024)->Unit(benchmark::kMillisecond);

// One scan direction: LUBKSC, then MPROVC twice against the unfactorised matrix.
void BM_SolveScanDirection(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const ComplexMatrix a0 = random_matrix(n);
  ComplexMatrix lu = a0;
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  numeric::LUDCMC(lu, n, pivrec, pivsgn, [] {});
  const std::vector<Complex> b = random_vector(n);
  std::vector<Complex> x;
  for (auto _ : state) {
    x = b;
    numeric::LUBKSC(lu, n, pivrec, x);
    numeric::MPROVC(a0, lu, n, pivrec, b, x);
    numeric::MPROVC(a0, lu, n, pivrec, b, x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_SolveScanDirection)->Arg(1024)->Unit(benchmark::kMillisecond);

void BM_Substitution(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  ComplexMatrix lu = random_matrix(n);
  std::vector<int> pivrec(static_cast<std::size_t>(n));
  float pivsgn = 0.0f;
  numeric::LUDCMC(lu, n, pivrec, pivsgn, [] {});
  const std::vector<Complex> b = random_vector(n);
  std::vector<Complex> x;
  for (auto _ : state) {
    x = b;
    numeric::LUBKSC(lu, n, pivrec, x);
    benchmark::DoNotOptimize(x.data());
  }
}
BENCHMARK(BM_Substitution)->Arg(1024)->Unit(benchmark::kMillisecond);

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

BENCHMARK_MAIN();
