#pragma once
// Work of the pattern computations shared out over threads: independent parts, handed
// out one at a time to up to `threads` workers (the calling thread is one of them), so
// that cheap and costly parts even out. The parts' results must not depend on which
// thread ran them; every part writes only its own outputs.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <thread>
#include <vector>

namespace pattern {

// How many threads to use for `requested` (0 = one per core).
inline int worker_count(int requested) {
  if (requested > 0) return requested;
  const unsigned cores = std::thread::hardware_concurrency();
  return cores > 0 ? static_cast<int>(cores) : 1;
}

// Calls part(i) for every i in 0 .. parts-1, on up to worker_count(threads) threads.
template <class Part>
void run_parts(std::size_t parts, int threads, const Part& part) {
  const std::size_t workers = std::min(static_cast<std::size_t>(worker_count(threads)), parts);
  if (workers <= 1) {
    for (std::size_t i = 0; i < parts; ++i) part(i);
    return;
  }
  std::atomic<std::size_t> next{0};
  const auto worker = [&] {
    for (std::size_t i = next.fetch_add(1); i < parts; i = next.fetch_add(1)) part(i);
  };
  std::vector<std::jthread> pool;
  pool.reserve(workers - 1);
  for (std::size_t t = 1; t < workers; ++t) pool.emplace_back(worker);
  worker();
}

}  // namespace pattern
