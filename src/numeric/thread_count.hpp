#pragma once
// How many threads a computation uses. A count the caller asks for is taken as it is; the
// default is the PA_THREADS environment variable when it holds a whole number from 1 to
// kMostThreads, otherwise the CPUs this process may run on: the CPUs of its affinity
// mask (taskset, a batch system's binding), reduced to the CPU quota of its control
// group (cgroup v2 cpu.max, cgroup v1 cpu.cfs_quota_us over cpu.cfs_period_us) rounded
// up. A machine with 15 cores seen through `taskset -c 10` or a container limited to two
// CPUs then gets one or two threads, not 15 that take turns on them.

#include <optional>
#include <string_view>

namespace numeric {

// The most threads one computation starts (the study file's `threads` key has the same
// bound).
inline constexpr int kMostThreads = 1024;

// The environment variable that sets the default count for every program and tool.
inline constexpr const char* kThreadsVariable = "PA_THREADS";

// The CPUs of a cgroup v2 cpu.max text ("max 100000" or "150000 100000"), rounded up;
// nothing for no limit or a text that is not of that form.
std::optional<int> cgroup_v2_cpus(std::string_view cpu_max);
// The same for cgroup v1's quota and period texts (a quota of -1 is no limit).
std::optional<int> cgroup_v1_cpus(std::string_view quota, std::string_view period);
// The count a text (PA_THREADS, a --threads value) holds when it is a whole number from
// 1 to kMostThreads.
std::optional<int> thread_count_of(const char* text);

// The CPUs this process may use now (at least 1).
int usable_cpus();

// The default count: PA_THREADS, else usable_cpus() (read once per process).
int default_thread_count();

// How many threads to use for `requested` (0 = the default count).
int worker_count(int requested);

}  // namespace numeric
