// bench_totals: totals of a large log, per key, and of a filter's positions.
//   bench_totals [--records N] [--repeat R]
// Builds N generated records (4 million by default) in memory, then times one totals pass per
// key, for a pair of keys and for every other record (as a filter shows them). The goal is 4
// million records in at most 0.5 s; the best of R runs is shown beside the first.

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "GeneratedLog.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "LogGenerator.h"
#include "Totals.h"

namespace {

// The machine may be shared: the processor time of this thread shows what the pass itself costs.
double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <typename Pass>
void Time(const char* what, int records, int repeat, Pass pass) {
  double first = 0, best = 1e9, bestCpu = 1e9;
  size_t groups = 0;
  for (int r = 0; r < repeat; ++r) {
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = CpuSeconds();
    groups = pass();
    const double seconds = Seconds(start);
    if (r == 0) first = seconds;
    best = std::min(best, seconds);
    bestCpu = std::min(bestCpu, CpuSeconds() - cpuStart);
  }
  std::printf(
      "%-20s %8d records %6zu groups  first %6.3f s  best %6.3f s (cpu %6.3f s)  %5.1f M/s\n", what,
      records, groups, first, best, bestCpu, records / best / 1e6);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t records = 4000000;
  int repeat = 3;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  }
  CKRLog log;
  const auto start = std::chrono::steady_clock::now();
  FillGenerated(log, records);
  std::printf("built %d records in %.1f s; goal: 4 M records in at most 0.5 s\n", log.GetCount(),
              Seconds(start));

  const std::pair<const char*, std::optional<TotalsKey>> keys[] = {
      {"shift", {}},
      {"employee", {}},
      {"day", {}},
      {"station", {}},
      {"service", {}},
      {"month", {}},
      {"day,employee", TotalsKey::kEmployee}};
  for (const auto& [name, second] : keys) {
    const std::string first(name, std::strcspn(name, ","));
    const TotalsKey key = *FindTotalsKey(first);
    Time(name, log.GetCount(), repeat, [&] {
      CKTotals totals(key, second);
      totals.Add(log);
      return totals.Groups().size();
    });
  }
  std::vector<int> half;
  for (int i = 0; i < log.GetCount(); i += 2) half.push_back(i);
  Time("shift, every other", static_cast<int>(half.size()), repeat, [&] {
    CKTotals totals(TotalsKey::kShift);
    totals.Add(log, half);
    return totals.Groups().size();
  });
  return 0;
}
