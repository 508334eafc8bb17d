#pragma once
// A team of threads kept for the length of one computation that shares out many short
// rounds of independent parts (the factorisation has one round per block of columns).
// A round works as run_parts (parallel.hpp) does: parts are handed out one at a time, the
// calling thread is one of the workers, every part writes only its own outputs, and the
// first exception of a part is rethrown to the caller. Starting the threads once instead
// of once per round is what makes rounds of a fraction of a millisecond worth sharing.

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "numeric/parallel.hpp"

namespace numeric {

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

class WorkerTeam {
 public:
  // `threads` as for run_parts (0 = one per core); when no further thread can be
  // started, the team is smaller.
  explicit WorkerTeam(int threads) {
    const int wanted = worker_count(threads);
    helpers_.reserve(static_cast<std::size_t>(std::max(wanted - 1, 0)));
    for (int t = 1; t < wanted; ++t) {
      try {
        helpers_.emplace_back([this] { serve(); });
      } catch (const std::system_error&) {
        break;
      }
    }
  }

  ~WorkerTeam() {
    stop_ = true;
    round_.fetch_add(1);
    round_.notify_all();
    for (std::thread& t : helpers_) t.join();
  }

  WorkerTeam(const WorkerTeam&) = delete;
  WorkerTeam& operator=(const WorkerTeam&) = delete;

  // Threads of the team, the caller included.
  int size() const { return static_cast<int>(helpers_.size()) + 1; }

  // Calls part(i) for every i in 0 .. parts-1 on the team and returns when all are done.
  template <class Part>
  void run(std::size_t parts, const Part& part) {
    if (helpers_.empty() || parts <= 1) {
      for (std::size_t i = 0; i < parts; ++i) part(i);
      return;
    }
    call_ = [](const void* p, std::size_t i) { (*static_cast<const Part*>(p))(i); };
    context_ = &part;
    parts_ = parts;
    next_ = 0;
    failure_ = nullptr;
    busy_ = static_cast<int>(helpers_.size());
    round_.fetch_add(1);
    round_.notify_all();
    work();
    for (int spin = 0; busy_.load() != 0 && spin < kSpins; ++spin) pause_briefly();
    for (int b = busy_.load(); b != 0; b = busy_.load()) busy_.wait(b);
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  // Polls of a waiting thread before it sleeps: a round of the factorisation follows the
  // last within microseconds, much sooner than a sleeping thread is woken.
  static constexpr int kSpins = 20000;

  void work() {
    try {
      for (std::size_t i = next_.fetch_add(1); i < parts_; i = next_.fetch_add(1)) call_(context_, i);
    } catch (...) {
      const std::lock_guard<std::mutex> hold(failure_lock_);
      if (!failure_) failure_ = std::current_exception();
      next_ = parts_;
    }
  }

  void serve() {
    std::uint32_t seen = 0;
    for (;;) {
      for (int spin = 0; round_.load() == seen && spin < kSpins; ++spin) pause_briefly();
      round_.wait(seen);
      seen = round_.load();
      if (stop_) return;
      work();
      if (busy_.fetch_sub(1) == 1) busy_.notify_one();
    }
  }

  std::vector<std::thread> helpers_;
  std::atomic<std::uint32_t> round_{0};
  std::atomic<std::size_t> next_{0};
  std::atomic<int> busy_{0};
  std::atomic<bool> stop_{false};
  void (*call_)(const void*, std::size_t) = nullptr;
  const void* context_ = nullptr;
  std::size_t parts_ = 0;
  std::exception_ptr failure_;
  std::mutex failure_lock_;
};

}  // namespace numeric
