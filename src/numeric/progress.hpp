#pragma once
// A sign of life from a long computation. The computing code reports the share of its
// work that is done; what becomes of it (a line on a terminal, a progress bar of the
// Python package, a batch runner's log) is the caller's. Computing code never asks
// whether anyone listens: an empty Progress costs one test per part of the work.

#include <cstddef>
#include <functional>
#include <mutex>

namespace numeric {

// Called with the share of the task done, 0 <= share <= 1, never smaller than at the call
// before and ending with exactly 1 (a task that also looks for a stop between pieces
// reports the same share again). Calls may come from any of the computing threads, never from two
// at once. A task reports per block of work (a share of the matrix fill, a batch of
// survey points), some hundreds of times at most.
using Progress = std::function<void(double share_done)>;

// Counts the finished parts of a task of `total` parts and reports the share to
// `progress`; part_done may be called from any thread.
class ProgressCounter {
 public:
  ProgressCounter(const Progress& progress, std::size_t total) : progress_(progress), total_(total) {}

  void part_done(std::size_t parts = 1) {
    if (!progress_ || total_ == 0) return;
    const std::lock_guard<std::mutex> hold(lock_);
    done_ += parts;
    progress_(done_ >= total_ ? 1.0 : static_cast<double>(done_) / static_cast<double>(total_));
  }

 private:
  const Progress& progress_;
  std::size_t total_;
  std::size_t done_ = 0;
  std::mutex lock_;
};

}  // namespace numeric
