#pragma once
// Independent parts of a computation shared out over threads: the parts are handed out
// one at a time to up to `threads` workers (the calling thread is one of them), so that
// cheap and costly parts even out. Every part writes only its own outputs, so results do
// not depend on which thread ran a part or on how many threads there are. An exception in
// a part stops the handing out and is rethrown to the caller; when no further thread can
// be started, the threads already running share the rest.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace numeric {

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
  std::exception_ptr failure;
  std::mutex failure_lock;
  const auto worker = [&] {
    try {
      for (std::size_t i = next.fetch_add(1); i < parts; i = next.fetch_add(1)) part(i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock);
      if (!failure) failure = std::current_exception();
      next = parts;
    }
  };
  std::vector<std::thread> pool;
  pool.reserve(workers - 1);
  for (std::size_t t = 1; t < workers; ++t) {
    try {
      pool.emplace_back(worker);
    } catch (const std::system_error&) {
      break;
    }
  }
  worker();
  for (std::thread& t : pool) t.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace numeric
