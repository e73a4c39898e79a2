#pragma once

// How many threads whole-log work uses, how much memory its readers keep in flight, and how a
// thread is started so that one that cannot start is a result, not an exception.
//
// Threads: every function here may be called from any thread.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>

/// Threads for whole-log work never go beyond this many. Measured on 15 cores with 400 MB logs
/// (taskset, warm cache): `check` took 0.77 s on 1 CPU, 0.21 s on 4, 0.14 s on 6 and no less
/// from 8 on; a seal 0.60 s on 1, 0.34 s on 4 and 0.28 s from 8 on; the viewer's load 0.61 s on
/// 4, 0.15 s on 8 and 0.14 s on 15. More threads only add memory and contention.
constexpr int kMaxWorkerThreads = 8;

/// The memory that the readers of one job keep in flight, for all their threads together: a
/// thread more gets a smaller share, not more memory.
struct InFlight {
  /// File bytes and lines in the chunks of one stream (read, parsed or consumed). A line makes
  /// at most an entry of 48 bytes or a note of 16 whatever its length, so that lines of two
  /// bytes cannot make eight times their bytes; a pipe's chunk is at most 256 KB.
  static constexpr size_t kStreamBytes = size_t{8} << 20;
  static constexpr uint64_t kStreamLines = 320000;
  /// File bytes in the batches of one line hash (seal, verify; a diff runs two at half each): an
  /// empty line has a fingerprint of 8 bytes, so a job stays within about 20 MB.
  static constexpr size_t kHashBytes = size_t{2} << 20;
};

/// The CPUs this process may run on: its affinity mask, lowered to the CPU quota of its cgroup
/// (rounded up) where one is set. At least 1.
unsigned UsableCpuCount();

/// The CPUs that the quota of a cgroup allows, rounded up, or 0 without a quota. `membership`
/// is the text of /proc/self/cgroup, `root` where the cgroup file systems are mounted
/// (/sys/fs/cgroup): the cgroup v2 `cpu.max` of the process's group and of every group above
/// it, or v1's `cpu.cfs_quota_us` and `cpu.cfs_period_us` under root/cpu, the lowest of them.
unsigned CgroupCpuQuota(std::string_view membership, const std::string& root);

/// Threads for whole-log work: one per usable CPU, at most kMaxWorkerThreads. Counted once.
int WorkerCount();

/// For tests: asked before each thread is started, on the thread that starts it (several at once
/// in a diff); false makes the start fail as it does when the system has no thread (or no memory
/// for its stack) to give.
using ThreadGate = std::function<bool()>;

/// Starts `body` on `thread`; false, with `thread` left empty, when no thread can start (the
/// system's EAGAIN, no memory for its state, `gate`). Never throws: the caller then does the work
/// itself or with the threads it has.
template <typename Body>
bool StartThread(std::thread& thread, const ThreadGate& gate, Body&& body) noexcept {
  try {
    if (gate && !gate()) return false;
    thread = std::thread(std::forward<Body>(body));
    return true;
  } catch (...) {
    return false;
  }
}

/// Bounds the C library's memory arenas, so that a process's address space follows what it
/// holds: each thread's own arena would reserve 64 MB. Called first thing by the programs.
void BoundMemoryArenas();
