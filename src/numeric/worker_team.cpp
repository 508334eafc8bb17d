#include "numeric/worker_team.hpp"

#include <pthread.h>

#include <memory>
#include <new>
#include <system_error>
#include <thread>

namespace numeric {
namespace {

// Polls of a waiting thread before it sleeps (about a third of a millisecond).
constexpr int kSpins = 20000;

inline void pause_briefly() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// Waits until `value` differs from `seen`: polls while `keep_polling` holds, then sleeps
// on it.
template <class T>
T wait_for_change(const std::atomic<T>& value, T seen, const std::atomic<bool>& keep_polling) {
  for (int spin = 0; spin < kSpins && keep_polling.load(std::memory_order_relaxed); ++spin) {
    const T now = value.load(std::memory_order_acquire);
    if (now != seen) return now;
    pause_briefly();
  }
  for (T now = value.load(std::memory_order_acquire);; now = value.load(std::memory_order_acquire)) {
    if (now != seen) return now;
    value.wait(seen, std::memory_order_acquire);
  }
}

}  // namespace

void Round::work() noexcept {
  try {
    for (std::size_t i = next_.fetch_add(1); i < parts_; i = next_.fetch_add(1)) call_(context_, i);
  } catch (...) {
    const std::lock_guard<std::mutex> hold(failure_lock_);
    if (!failure_) failure_ = std::current_exception();
    next_ = parts_;
  }
}

// A thread of the pool. It lives until the process ends, so a team may wait on its
// counters after the round it ran is gone.
class Helper {
 public:
  Helper() : thread_([this] { serve(); }) {}
  ~Helper() {
    stop_ = true;
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
    thread_.join();
  }

  // Leased to a team, a helper polls between its rounds; back in the pool it sleeps at
  // once, taking no processor time from other work.
  void lease(bool poll) { leased_ = poll; }
  void give_back() { leased_ = false; }

  void post(Round* round) {
    round_.store(round, std::memory_order_release);
    posted_.fetch_add(1, std::memory_order_release);
    posted_.notify_one();
  }
  // Once the round has no parts left to hand out: takes it back if this helper has not
  // entered it yet (it was not scheduled in time, and will find nothing to do), else
  // waits until it has left it. A round so waits only for the helpers that work in it.
  void finish(Round* round, bool poll) {
    Round* expected = round;
    if (round_.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) return;
    const std::atomic<bool>& polling = poll ? always_ : never_;
    const std::uint32_t target = posted_.load(std::memory_order_relaxed);
    for (std::uint32_t d = done_.load(std::memory_order_acquire); d != target; d = wait_for_change(done_, d, polling)) {
    }
  }

 private:
  void serve() {
    std::uint32_t seen = 0;
    for (;;) {
      seen = wait_for_change(posted_, seen, leased_);
      if (stop_) return;
      // The round of the latest post, unless its team took it back; a helper that wakes
      // late may so pass over rounds, each finished without it.
      if (Round* round = round_.exchange(nullptr, std::memory_order_acq_rel)) round->work();
      done_.store(seen, std::memory_order_release);
      done_.notify_one();
    }
  }

  std::atomic<Round*> round_{nullptr};
  std::atomic<std::uint32_t> posted_{0};
  std::atomic<std::uint32_t> done_{0};
  std::atomic<bool> stop_{false};
  std::atomic<bool> leased_{false};
  const std::atomic<bool> always_{true}, never_{false};  // whether the team's caller polls
  std::thread thread_;  // last: started once the counters exist
};

namespace {

class HelperPool;
HelperPool& helper_pool();

// The helpers of the process: leased to one team at a time, started when more are
// leased than are free, ended with the process.
class HelperPool {
 public:
  HelperPool() { pthread_atfork(nullptr, nullptr, [] { helper_pool().forget_after_fork(); }); }

  std::vector<Helper*> lease(int count, bool poll) {
    const std::lock_guard<std::mutex> hold(lock_);
    std::vector<Helper*> leased;
    while (static_cast<int>(leased.size()) < count && !free_.empty()) {
      leased.push_back(free_.back());
      free_.pop_back();
    }
    while (static_cast<int>(leased.size()) < count && static_cast<int>(all_.size()) < 4 * kMostThreads) {
      try {
        all_.push_back(std::make_unique<Helper>());
      } catch (const std::system_error&) {
        break;  // no further thread: the team is smaller
      }
      leased.push_back(all_.back().get());
    }
    for (Helper* h : leased) h->lease(poll);
    return leased;
  }
  void give_back(const std::vector<Helper*>& helpers) {
    for (Helper* h : helpers) h->give_back();
    const std::lock_guard<std::mutex> hold(lock_);
    free_.insert(free_.end(), helpers.begin(), helpers.end());
  }

  // A child of fork has none of the helper threads: it starts its own, and leaves the
  // parent's (copies of memory only) alone.
  void forget_after_fork() {
    new (&lock_) std::mutex;
    for (auto& h : all_) static_cast<void>(h.release());
    all_.clear();
    free_.clear();
  }

 private:
  std::mutex lock_;
  std::vector<std::unique_ptr<Helper>> all_;
  std::vector<Helper*> free_;
};

HelperPool& helper_pool() {
  static HelperPool pool;
  return pool;
}

}  // namespace

WorkerTeam::WorkerTeam(int threads, bool rounds_follow) : rounds_follow_(rounds_follow) {
  const int wanted = worker_count(threads);
  if (wanted > 1) helpers_ = helper_pool().lease(wanted - 1, rounds_follow);
}

WorkerTeam::~WorkerTeam() {
  if (!helpers_.empty()) helper_pool().give_back(helpers_);
}

void WorkerTeam::run_round(Round& round) {
  for (Helper* h : helpers_) h->post(&round);
  round.work();
  for (Helper* h : helpers_) h->finish(&round, rounds_follow_);
}

}  // namespace numeric
