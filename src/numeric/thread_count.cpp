/*
 * Settles how many threads to run: a positive request is capped, otherwise a default is worked out
 * once and kept. That default is the environment's count if valid, else the smaller of the
 * affinity mask's CPUs and the control group's quota. Unreadable files, malformed texts and absent
 * limits all end as an empty optional, so a source that gives nothing falls through to the next.
 */
#include "numeric/thread_count.hpp"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace numeric {
namespace {

std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n')) s.remove_suffix(1);
  return s;
}

std::optional<long long> whole_number(std::string_view s) {
  s = trimmed(s);
  long long v = 0;
  // The number must fill the trimmed text: "12x", an empty text and a value too large for long
  // long all give nothing, while "-1" is read as -1 and left to the callers to refuse.
  const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc{} || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Quota over period, rounded up: a quota of 1.5 CPUs keeps two threads busy part time.
std::optional<int> cpus_of_quota(long long quota, long long period) {
  if (quota <= 0 || period <= 0) return std::nullopt;
  // 150000 over 100000 gives 249999 / 100000 = 2, and an exact 100000 gives 199999 / 100000 = 1.
  const long long cpus = (quota + period - 1) / period;
  return static_cast<int>(std::clamp<long long>(cpus, 1, kMostThreads));
}

std::string file_text(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  // A file that cannot be opened gives an empty text, which the quota parsers turn into no limit.
  return in ? text.str() : std::string();
}

int affinity_cpus() {
  // A mask wide enough for machines with more CPUs than cpu_set_t's 1024.
  for (int cpus = CPU_SETSIZE; cpus <= (1 << 16); cpus *= 2) {
    cpu_set_t* set = CPU_ALLOC(cpus);
    if (!set) break;
    const std::size_t size = CPU_ALLOC_SIZE(cpus);
    CPU_ZERO_S(size, set);
    const bool read = sched_getaffinity(0, size, set) == 0;
    const int count = read ? CPU_COUNT_S(size, set) : 0;
    CPU_FREE(set);
    if (read) return std::max(count, 1);
    if (errno != EINVAL) break;
  }
  const unsigned cores = std::thread::hardware_concurrency();
  // hardware_concurrency() may return 0 when the count is unknown, so at least 1 is returned here.
  return cores > 0 ? static_cast<int>(cores) : 1;
}

// The smallest cgroup v2 quota from this process's own group up to the root: a limit on
// a parent group binds its children too.
std::optional<int> v2_quota_cpus() {
  const std::string groups = file_text("/proc/self/cgroup");
  const std::size_t at = groups.find("0::");
  std::string group = at == std::string::npos ? std::string() : groups.substr(at + 3);
  group = std::string(trimmed(group.substr(0, group.find('\n'))));
  std::optional<int> least;
  for (;;) {
    // For the group /a/b this reads /a/b, then /a, then the root with an empty group; the exit
    // test comes after the read so that the root counts too.
    if (auto cpus = cgroup_v2_cpus(file_text(("/sys/fs/cgroup" + group + "/cpu.max").c_str())))
      least = least ? std::min(*least, *cpus) : *cpus;
    const std::size_t slash = group.rfind('/');
    if (group.empty() || slash == std::string::npos) break;
    group.resize(slash);
  }
  return least;
}

std::optional<int> quota_cpus() {
  if (auto v2 = v2_quota_cpus()) return v2;
  for (const char* folder : {"/sys/fs/cgroup/cpu/", "/sys/fs/cgroup/cpu,cpuacct/"}) {
    const std::string f(folder);
    if (auto v1 = cgroup_v1_cpus(file_text((f + "cpu.cfs_quota_us").c_str()),
                                 file_text((f + "cpu.cfs_period_us").c_str())))
      return v1;
  }
  return std::nullopt;
}

}  // namespace

std::optional<int> cgroup_v2_cpus(std::string_view cpu_max) {
  cpu_max = trimmed(cpu_max);
  const std::size_t gap = cpu_max.find(' ');
  if (gap == std::string_view::npos) return std::nullopt;
  const auto period = whole_number(cpu_max.substr(gap + 1));
  const auto quota = whole_number(cpu_max.substr(0, gap));
  if (!period || !quota) return std::nullopt;  // "max": no limit
  return cpus_of_quota(*quota, *period);
}

std::optional<int> cgroup_v1_cpus(std::string_view quota, std::string_view period) {
  const auto q = whole_number(quota);
  const auto p = whole_number(period);
  if (!q || !p) return std::nullopt;
  return cpus_of_quota(*q, *p);
}

std::optional<int> thread_count_of(const char* text) {
  if (!text) return std::nullopt;
  const auto n = whole_number(text);
  // 0, negative counts and 1025 are refused, not clamped, so such a PA_THREADS leaves the default
  // to usable_cpus().
  if (!n || *n < 1 || *n > kMostThreads) return std::nullopt;
  return static_cast<int>(*n);
}

int usable_cpus() {
  const int mask = affinity_cpus();
  const std::optional<int> quota = quota_cpus();
  return quota ? std::min(mask, *quota) : mask;
}

int default_thread_count() {
  // A static local is initialised once even when several threads call first; changing the variable
  // or the quota later has no effect.
  static const int count = [] {
    if (auto n = thread_count_of(std::getenv(kThreadsVariable))) return *n;
    return usable_cpus();
  }();
  return count;
}

// Negative requests take the default just as 0 does, and 2000 becomes 1024.
int worker_count(int requested) { return requested > 0 ? std::min(requested, kMostThreads) : default_thread_count(); }

}  // namespace numeric
