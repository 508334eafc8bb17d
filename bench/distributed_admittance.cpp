// Speed of arraystudy's distributed solver, run under mpirun on any number of processes:
//   mpirun -np P build/bench/bench_distributed_admittance [N [DIRECTIONS]]
// times the fill of a jittered square lattice of N elements (every entry computed; 4
// points per edge, as the examples), the factorisation (PCGETRF) and the solve of
// DIRECTIONS scan directions at once (PCGETRS and two steps of improvement), and prints the
// seconds of each stage with the rates the cluster plan in docs/cluster.md is computed
// from: fill entries per second and factorisation flops (8 N^3 / 3 for complex LU) per
// second, each for the whole job.
#include <mpi.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "study/distributed_admittance.hpp"
#include "coupling/edge_pair_model.hpp"
#include "files/array_file.hpp"

namespace {

// The whole benchmark between MPI's start and end, so that the matrix and its grid are
// gone before MPI is.
void run(int argc, char** argv) {
  int rank = 0, processes = 1;
  MPI_Comm_rank(MPI_COMM_WORLD, &rank);
  MPI_Comm_size(MPI_COMM_WORLD, &processes);
  const int n = argc > 1 ? std::atoi(argv[1]) : 2048;
  const int directions = argc > 2 ? std::atoi(argv[2]) : 64;

  // A square lattice of 0.6 wavelength at 3 GHz, each element moved by up to 5 %.
  constexpr float kFileGHz = 3.0f;
  const double to_radians = 2.0 * 3.14159265358979 * kFileGHz / 0.299792458;
  const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(n))));
  std::uint32_t seed = 12345u;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    return static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
  };
  std::vector<files::ArrayElement> elements;
  for (int i = 0; i < n; ++i) {
    const double x = 0.06 * (i % side + 0.1 * next()), y = 0.06 * (i / side + 0.1 * next());
    elements.push_back({static_cast<float>(x * to_radians), static_cast<float>(y * to_radians), 0.0f, {1.0f, 0.0f}});
  }
  const files::ArrayFile array = files::ArrayFile::in_memory("bench", kFileGHz, elements);
  const std::string scratch =
      (std::filesystem::temp_directory_path() / ("bench_distributed_" + std::to_string(rank) + ".cur")).string();
  const coupling::FillPreparation fill =
      coupling::prepare_fill(coupling::edge_pair::model_steps(), array, 1.0f, {0.04f, 0.0f, 0.0f, 4, 1.0f}, scratch);
  std::filesystem::remove(scratch);

  const int threads = study::distributed::threads_per_process(0);
  study::distributed::DistributedAdmittance matrix(MPI_COMM_WORLD, n);
  const auto un = static_cast<std::size_t>(n);
  std::vector<numeric::Complex> b(un * static_cast<std::size_t>(directions)), x(b.size());
  for (std::size_t k = 0; k < b.size(); ++k) b[k] = {std::cos(0.01f * static_cast<float>(k)), std::sin(0.01f * static_cast<float>(k))};

  double t[4];
  MPI_Barrier(MPI_COMM_WORLD);
  t[0] = MPI_Wtime();
  matrix.fill(fill, threads, {});
  MPI_Barrier(MPI_COMM_WORLD);
  t[1] = MPI_Wtime();
  matrix.factorise();
  MPI_Barrier(MPI_COMM_WORLD);
  t[2] = MPI_Wtime();
  matrix.solve(b, x, directions, threads);
  MPI_Barrier(MPI_COMM_WORLD);
  t[3] = MPI_Wtime();

  if (rank == 0) {
    const double nn = static_cast<double>(n);
    std::printf("N %d, %d processes, %d threads each, %d directions\n", n, processes, threads, directions);
    std::printf("fill          %8.2f s  %10.3e entries/s\n", t[1] - t[0], nn * nn / (t[1] - t[0]));
    std::printf("factorisation %8.2f s  %10.3e flop/s\n", t[2] - t[1], 8.0 * nn * nn * nn / 3.0 / (t[2] - t[1]));
    std::printf("solve         %8.2f s  %10.3e directions/s\n", t[3] - t[2], directions / (t[3] - t[2]));
  }
}

}  // namespace

int main(int argc, char** argv) {
  MPI_Init(&argc, &argv);
  run(argc, argv);
  MPI_Finalize();
  return 0;
}
