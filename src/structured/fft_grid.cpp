/*
 * Owns one FFTW buffer and the two in-place plans bound to it. The constructor allocates the
 * buffer and plans both transforms, leaving the points unset, so a caller clears or fills them
 * before a transform. Each transform overwrites the previous contents. Planning and destruction
 * share one process-wide lock; execution does not take it.
 */
#include "structured/fft_grid.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "numeric/parallel.hpp"

namespace structured {
namespace {

// FFTW's planner is not thread-safe: plans are made and destroyed one at a time.
std::mutex& planner_lock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

FftGrid::FftGrid(int rows, int cols, int threads) : rows_(rows), cols_(cols) {
  const std::lock_guard<std::mutex> hold(planner_lock());
  // Initialised once per process, under the lock; if it fails, the thread count is never set and
  // planning goes on without it.
  static const bool threads_ready = fftwf_init_threads() != 0;
  data_ = reinterpret_cast<std::complex<float>*>(fftwf_alloc_complex(size()));
  if (data_ == nullptr) throw std::bad_alloc();
  if (threads_ready) fftwf_plan_with_nthreads(numeric::worker_count(threads));
  auto* d = reinterpret_cast<fftwf_complex*>(data_);
  // FFTW counts its dimensions slowest first: (cols, rows).
  forward_plan_ = fftwf_plan_dft_2d(cols, rows, d, d, FFTW_FORWARD, FFTW_ESTIMATE);
  backward_plan_ = fftwf_plan_dft_2d(cols, rows, d, d, FFTW_BACKWARD, FFTW_ESTIMATE);
}

FftGrid::~FftGrid() {
  const std::lock_guard<std::mutex> hold(planner_lock());
  fftwf_destroy_plan(static_cast<fftwf_plan>(forward_plan_));
  fftwf_destroy_plan(static_cast<fftwf_plan>(backward_plan_));
  fftwf_free(data_);
}

void FftGrid::clear() { std::memset(static_cast<void*>(data_), 0, size() * sizeof(std::complex<float>)); }
void FftGrid::forward() { fftwf_execute(static_cast<fftwf_plan>(forward_plan_)); }
void FftGrid::backward() { fftwf_execute(static_cast<fftwf_plan>(backward_plan_)); }

// Tries sizes upward, dividing out the four primes: for n = 11, 11 leaves 11, then 12 leaves 1 and
// is returned. Zero or negative n gives 1.
int fft_friendly_size(int n) {
  for (int m = std::max(n, 1);; ++m) {
    int r = m;
    for (int p : {2, 3, 5, 7})
      while (r % p == 0) r /= p;
    if (r == 1) return m;
  }
}

}  // namespace structured
