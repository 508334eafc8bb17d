// The default thread count (the CPUs a process may use) and the pool that teams lease
// their helpers from.

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "numeric/parallel.hpp"
#include "numeric/thread_count.hpp"
#include "numeric/worker_team.hpp"

namespace {

using numeric::cgroup_v1_cpus;
using numeric::cgroup_v2_cpus;
using numeric::thread_count_of;

struct QuotaCase {
  const char* cpu_max;
  std::optional<int> cpus;
};

// cpu.max is "QUOTA PERIOD" in microseconds, or "max PERIOD" for no limit; a part of a
// CPU keeps one more thread busy part of the time, so the count is rounded up.
TEST(ThreadCount, CgroupV2QuotaInCpusRoundedUp) {
  const QuotaCase cases[] = {
      {"max 100000\n", std::nullopt}, {"200000 100000\n", 2}, {"150000 100000", 2}, {"50000 100000", 1},
      {"1500000 100000", 15},         {"", std::nullopt},     {"abc 100000", std::nullopt},
      {"100000", std::nullopt},       {"0 100000", std::nullopt}, {"-1 100000", std::nullopt},
  };
  for (const QuotaCase& c : cases) EXPECT_EQ(cgroup_v2_cpus(c.cpu_max), c.cpus) << '"' << c.cpu_max << '"';
}

TEST(ThreadCount, CgroupV1QuotaOverPeriod) {
  EXPECT_EQ(cgroup_v1_cpus("-1\n", "100000\n"), std::nullopt);  // no limit
  EXPECT_EQ(cgroup_v1_cpus("300000\n", "100000\n"), 3);
  EXPECT_EQ(cgroup_v1_cpus("250000", "100000"), 3);
  EXPECT_EQ(cgroup_v1_cpus("", ""), std::nullopt);  // no such files
}

TEST(ThreadCount, VariableTakesAWholeNumberWithinBoundsOnly) {
  EXPECT_EQ(thread_count_of(nullptr), std::nullopt);
  EXPECT_EQ(thread_count_of("4"), 4);
  EXPECT_EQ(thread_count_of(" 1\n"), 1);
  EXPECT_EQ(thread_count_of("1024"), 1024);
  for (const char* refused : {"0", "-2", "1025", "two", "3.5", "", "4x"})
    EXPECT_EQ(thread_count_of(refused), std::nullopt) << '"' << refused << '"';
}

// The usable CPUs are those of the affinity mask at most: under taskset -c 10 one, not
// the machine's cores.
TEST(ThreadCount, UsableCpusAreAtMostTheAffinityMask) {
  cpu_set_t set;
  CPU_ZERO(&set);
  ASSERT_EQ(sched_getaffinity(0, sizeof set, &set), 0);
  const int mask = CPU_COUNT(&set);
  EXPECT_GE(numeric::usable_cpus(), 1);
  EXPECT_LE(numeric::usable_cpus(), mask);
  EXPECT_EQ(numeric::worker_count(5), 5);
  EXPECT_EQ(numeric::worker_count(5000), numeric::kMostThreads);
}

// Every part runs exactly once at every team size, nested rounds included, and teams
// leased one after another or at once from several threads all finish.
TEST(WorkerTeam, EveryPartOnceAtEveryCount) {
  for (int threads : {1, 2, 3, 7}) {
    std::vector<std::atomic<int>> runs(1000);
    numeric::run_parts(runs.size(), threads, [&](std::size_t i) {
      runs[i].fetch_add(1);
      if (i % 100 == 0) numeric::run_parts(5, 3, [&](std::size_t) { runs[i].fetch_add(10); });
    });
    for (std::size_t i = 0; i < runs.size(); ++i) ASSERT_EQ(runs[i].load(), i % 100 == 0 ? 51 : 1) << threads << " threads";

    numeric::WorkerTeam team(threads);
    EXPECT_LE(team.size(), threads);
    long long total = 0;
    for (int round = 0; round < 200; ++round) {
      std::vector<int> out(37, 0);
      team.run(out.size(), [&](std::size_t i) { out[i] = static_cast<int>(i) + round; });
      for (int v : out) total += v;
    }
    EXPECT_EQ(total, 200LL * (36 * 37 / 2) + 37LL * (199 * 200 / 2)) << threads << " threads";
  }
  std::vector<std::thread> callers;
  std::atomic<int> sum{0};
  for (int c = 0; c < 4; ++c)
    callers.emplace_back([&] { numeric::run_parts(100, 3, [&](std::size_t) { sum.fetch_add(1); }); });
  for (std::thread& t : callers) t.join();
  EXPECT_EQ(sum.load(), 400);
}

TEST(WorkerTeam, FirstExceptionOfAPartReachesTheCaller) {
  for (int threads : {1, 2, 7}) {
    EXPECT_THROW(numeric::run_parts(50, threads,
                                    [](std::size_t i) {
                                      if (i == 17) throw std::runtime_error("part 17");
                                    }),
                 std::runtime_error);
    std::atomic<int> after{0};
    numeric::run_parts(20, threads, [&](std::size_t) { after.fetch_add(1); });  // the pool still serves
    EXPECT_EQ(after.load(), 20);
  }
}

}  // namespace
