/*
 * Works out how many CPUs this process may really use and derives the thread count for whole-log
 * work from it. The affinity mask gives one limit; the lines of /proc/self/cgroup lead to quota
 * files under /sys/fs/cgroup, which may give a lower one. Throughout the quota helpers 0 means no
 * quota, so a file that cannot be read sets no limit. WorkerCount caps the result and keeps it.
 */
#include "WorkerThreads.h"

#include <malloc.h>
#include <sched.h>

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <fstream>
#include <iterator>

namespace {

// Reads to the end of the stream instead of asking for a size, since files under /proc report a
// size of 0.
std::string ReadSmallFile(const std::string& path) {
  std::ifstream file(path);
  if (!file) return {};
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// The unsigned type makes from_chars refuse a minus sign, so "-1" fails just as "max" does.
// Characters behind the digits are ignored; a number beyond 64 bits fails.
bool ParseNumber(std::string_view text, uint64_t& value) {
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end != text.data();
}

// The result points into `text`. V1Quota passes a temporary string, which lives until its whole
// condition is evaluated.
std::string_view FirstWord(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_first_of(" \t\n", begin);
  return text.substr(begin, end == std::string_view::npos ? end : end - begin);
}

// Rounds up: 150000 per 100000 gives (150000 + 99999) / 100000 = 2.
unsigned CpusOf(uint64_t quota, uint64_t period) {
  if (period == 0) return 0;
  return static_cast<unsigned>(std::min<uint64_t>((quota + period - 1) / period, 1u << 20));
}

// The lowest quota of `group` and of the groups above it; 0 without one. `quotaOf` reads one.
template <typename QuotaOf>
unsigned LowestOnTheWay(std::string group, QuotaOf&& quotaOf) {
  unsigned lowest = 0;
  while (true) {
    const unsigned cpus = quotaOf(group);
    if (cpus != 0) lowest = lowest == 0 ? cpus : std::min(lowest, cpus);
    if (group.empty() || group == "/") return lowest;
    const size_t slash = group.find_last_of('/');
    // "/a/b" becomes "/a" and then "", the root, which is still asked for its quota before the
    // loop returns.
    group.resize(slash == std::string::npos ? 0 : slash);
  }
}

// "max 100000" or "150000 100000".
unsigned V2Quota(const std::string& folder) {
  const std::string text = ReadSmallFile(folder + "/cpu.max");
  const size_t space = text.find(' ');
  if (space == std::string::npos) return 0;
  uint64_t quota = 0;
  uint64_t period = 0;
  const std::string_view line(text);
  if (!ParseNumber(line.substr(0, space), quota) ||
      !ParseNumber(FirstWord(line.substr(space + 1)), period) || quota == 0)
    return 0;  // "max": no quota
  return CpusOf(quota, period);
}

// cpu.cfs_quota_us is -1 without a quota.
unsigned V1Quota(const std::string& folder) {
  uint64_t quota = 0;
  uint64_t period = 0;
  if (!ParseNumber(FirstWord(ReadSmallFile(folder + "/cpu.cfs_quota_us")), quota) ||
      !ParseNumber(FirstWord(ReadSmallFile(folder + "/cpu.cfs_period_us")), period) || quota == 0)
    return 0;
  return CpusOf(quota, period);
}

// Compares whole names between commas, so "cpuset" does not pass for "cpu".
bool HasController(std::string_view list, std::string_view name) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (list.substr(0, comma) == name) return true;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  return false;
}

unsigned AffinityCpuCount() {
  // A set for up to 4096 CPUs; a bigger machine is read as 4096.
  constexpr int kMaxCpus = 4096;
  cpu_set_t* set = CPU_ALLOC(kMaxCpus);
  if (set == nullptr) return 1;
  const size_t size = CPU_ALLOC_SIZE(kMaxCpus);
  CPU_ZERO_S(size, set);
  int count = 0;
  if (sched_getaffinity(0, size, set) == 0) count = CPU_COUNT_S(size, set);
  CPU_FREE(set);
  if (count > 0) return static_cast<unsigned>(count);
  // hardware_concurrency may return 0 when the count is unknown.
  return std::max(1u, std::thread::hardware_concurrency());
}

}  // namespace

unsigned CgroupCpuQuota(std::string_view membership, const std::string& root) {
  unsigned lowest = 0;
  const auto take = [&lowest](unsigned cpus) {
    if (cpus != 0) lowest = lowest == 0 ? cpus : std::min(lowest, cpus);
  };
  // Lines "ID:CONTROLLERS:PATH"; cgroup v2's is "0::PATH".
  while (!membership.empty()) {
    const size_t feed = membership.find('\n');
    const std::string_view line = membership.substr(0, feed);
    membership.remove_prefix(feed == std::string_view::npos ? membership.size() : feed + 1);
    const size_t first = line.find(':');
    const size_t second = first == std::string_view::npos ? first : line.find(':', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view controllers = line.substr(first + 1, second - first - 1);
    std::string group(line.substr(second + 1));
    // The root group "/" becomes "", so that the slash before the file name is the only one.
    if (!group.empty() && group.back() == '/') group.pop_back();
    if (controllers.empty()) {
      take(LowestOnTheWay(group, [&root](const std::string& g) { return V2Quota(root + g); }));
    } else if (HasController(controllers, "cpu")) {
      // "4:cpu,cpuacct:/a" is looked up in root/cpu/a, then in root/cpu.
      take(LowestOnTheWay(group,
                          [&root](const std::string& g) { return V1Quota(root + "/cpu" + g); }));
    }
  }
  return lowest;
}

unsigned UsableCpuCount() {
  const unsigned affinity = AffinityCpuCount();
  const unsigned quota = CgroupCpuQuota(ReadSmallFile("/proc/self/cgroup"), "/sys/fs/cgroup");
  // Without the test for 0, a missing quota would win the minimum and leave one CPU.
  return std::max(1u, quota != 0 ? std::min(affinity, quota) : affinity);
}

int WorkerCount() {
  // A local static is initialised once even when several threads call together; later changes of
  // mask or quota go unseen.
  static const int count = static_cast<int>(
      std::min<unsigned>(UsableCpuCount(), static_cast<unsigned>(kMaxWorkerThreads)));
  return count;
}

void BoundMemoryArenas() {
  // One arena: the threads' allocations are few and large (blocks of chunks), so they do not
  // contend, and the address space is what the program holds.
  mallopt(M_ARENA_MAX, 1);
}
