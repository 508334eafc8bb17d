#pragma once
// Independent parts of a computation shared out over threads: the parts are handed out
// one at a time to up to `threads` workers (the calling thread is one of them), so that
// cheap and costly parts even out. Every part writes only its own outputs, so results do
// not depend on which thread ran a part or on how many threads there are. An exception in
// a part stops the handing out and is rethrown to the caller; when no further thread can
// be started, the threads already running share the rest.

#include <algorithm>
#include <cstddef>

#include "numeric/thread_count.hpp"
#include "numeric/worker_team.hpp"

namespace numeric {

// Calls part(i) for every i in 0 .. parts-1, on up to worker_count(threads) threads of
// the process's pool (the caller is one of them).
template <class Part>
void run_parts(std::size_t parts, int threads, const Part& part) {
  const std::size_t workers = std::min(static_cast<std::size_t>(worker_count(threads)), parts);
  if (workers <= 1) {
    for (std::size_t i = 0; i < parts; ++i) part(i);
    return;
  }
  WorkerTeam team(static_cast<int>(workers), false);
  team.run(parts, part);
}

}  // namespace numeric
