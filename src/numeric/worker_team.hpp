#pragma once
// The threads that computations share out their parts over. One pool of helper threads
// lives as long as the process; a team leases some of them for the length of one
// computation and hands them rounds of independent parts (the factorisation has one round
// per block of columns, a survey one round in all). Parts are handed out one at a time,
// the calling thread is one of the workers, every part writes only its own outputs, and
// the first exception of a part is rethrown to the caller, so results do not depend on
// which thread ran a part or on how many there are.
//
// A helper without work polls briefly (a round of the factorisation follows the last
// within microseconds, sooner than a sleeping thread is woken) and then sleeps until the
// next round, so that helpers that outnumber the CPUs, or a team that waits between
// computations, take no CPU time from the threads that work.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <mutex>
#include <vector>

#include "numeric/thread_count.hpp"

namespace numeric {

// One round of parts: a function of the part's index, and the index handed out next.
class Round {
 public:
  template <class Part>
  Round(std::size_t parts, const Part& part)
      : call_([](const void* p, std::size_t i) { (*static_cast<const Part*>(p))(i); }), context_(&part),
        parts_(parts) {}

  // Runs parts until none is left; the first exception stops the handing out.
  void work() noexcept;
  void rethrow() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  void (*call_)(const void*, std::size_t);
  const void* context_;
  std::size_t parts_;
  std::atomic<std::size_t> next_{0};
  std::exception_ptr failure_;
  std::mutex failure_lock_;
};

class Helper;

class WorkerTeam {
 public:
  // `threads` as for worker_count (0 = the default count); when no further thread can
  // be started, the team is smaller. A team of many short rounds (`rounds_follow`) polls
  // between them; a team of one round sleeps as soon as it is done.
  explicit WorkerTeam(int threads, bool rounds_follow = true);
  ~WorkerTeam();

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
    Round round(parts, part);
    run_round(round);
    round.rethrow();
  }

 private:
  void run_round(Round& round);

  std::vector<Helper*> helpers_;
  bool rounds_follow_;
};

}  // namespace numeric
