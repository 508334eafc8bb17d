#pragma once
// What the array analyses ask of an array's admittance matrix and its factors, so that a
// matrix held in one memory (CoupledNetwork) and one spread over the processes of a job
// serve them alike: solves of blocks of excitations, the active admittance of every
// element under given currents, the coupled efficiency, the diagonal of YMUT, and the
// products with the array's own admittance Ya (YMUT less each element's matched source
// YMUT(n,n)/2 on the diagonal) and with its Hermitian part H = (Ya + Ya^H)/2 that the
// power balance at the ports and the passivity figure read (port_power.hpp, passivity.hpp).
//
// CoupledNetwork answers with the array layer's own routines (solve_coupled,
// active_admittance, coupled_efficiencies), bit for bit. A spread matrix answers with
// the same sums taken over each process's blocks in another order; its answers agree to
// single precision.

#include <complex>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "numeric/complex.hpp"

namespace array {

class NetworkSolver {
 public:
  virtual ~NetworkSolver() = default;
  virtual int size() const = 0;
  // YMUT(m, m), m from 1: twice the element's normalised self admittance (its matched
  // source is the other half).
  virtual numeric::Complex diagonal(int m) const = 0;
  // Whether YMUT equals its transpose entry for entry (where that is cheap to know;
  // false where it is not).
  virtual bool symmetric() const = 0;
  // solve_coupled of `count` excitations b (N entries each, one after another) into x.
  virtual void solve(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                     int threads) const = 0;
  // The same with x read as the starting guess (the currents of a nearby excitation): an
  // iterative solver starts from it, a direct one ignores it.
  virtual void solve_from(std::span<const numeric::Complex> b, std::span<numeric::Complex> x, int count,
                          int threads) const {
    solve(b, x, count, threads);
  }
  // active_admittance of every element under each of `count` current vectors x: element m
  // (from 1) of direction d at out[d * N + m - 1].
  virtual void active_admittances(std::span<const numeric::Complex> x, int count,
                                  std::span<std::optional<numeric::Complex>> out, int threads) const = 0;
  // coupled_efficiencies of `count` normalised current vectors.
  virtual std::vector<std::optional<float>> efficiencies(int mode, std::span<const numeric::Complex> x,
                                                         int count) const = 0;
  // I = Ya x, the currents the array's own network takes, under each of `count` current
  // vectors x, in double precision: element n (from 1) of direction d at out[d * N + n - 1].
  virtual void network_currents(std::span<const numeric::Complex> x, std::span<std::complex<double>> out, int count,
                                int threads) const = 0;
  // out = H v for `count` vectors v of N entries, in double precision.
  virtual void hermitian_product(std::span<const std::complex<double>> v, std::span<std::complex<double>> out,
                                 int count, int threads) const = 0;
  // Columns first, ..., first + count - 1 (from 1) of H, N entries each, one after another.
  virtual void hermitian_columns(int first, int count, std::span<std::complex<double>> out) const = 0;

  // A solver of the same network for another thread: its answers are this one's, bit for
  // bit, and it holds scratch of its own, so that several workers may solve and multiply
  // at once beside each other (each on one thread: pass threads = 1). nullptr: this
  // network has none (its own solves are then the fastest way). A worker keeps what it
  // has to say (solves short of their residual) until settle() is called on the thread
  // that made it.
  virtual std::unique_ptr<NetworkSolver> worker() const { return nullptr; }
  virtual void settle() {}
};

// Up to `count` workers of `network` (none when it has none, or when fewer than two are asked).
inline std::vector<std::unique_ptr<NetworkSolver>> workers_of(const NetworkSolver& network, int count) {
  std::vector<std::unique_ptr<NetworkSolver>> workers;
  for (int k = 0; k < count && count > 1; ++k) {
    std::unique_ptr<NetworkSolver> w = network.worker();
    if (!w) break;
    workers.push_back(std::move(w));
  }
  if (workers.size() < 2) workers.clear();
  return workers;
}

}  // namespace array
