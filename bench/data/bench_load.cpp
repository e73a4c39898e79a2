// bench_load: loads logs with CKRLog::Load and prints speed, memory and the cost of rebuilding
// a record.
//   bench_load [--repeat N] FILE...
// Each file is loaded with the default thread count and with one thread, each in a fresh process;
// the first load and the best of N runs are shown. The page cache is left as it is, so the figures
// are warm-cache figures when the file was read recently.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <string>
#include <thread>

#include "KRecordset.h"
#include "UsageRecord.h"
#include "WorkerThreads.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// User and system time of all threads of the process: on a shared machine the elapsed time says
// little, the processor time what the load costs.
double ProcessorSeconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
         (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
}

uint64_t ResidentBytes() {
  FILE* statm = fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  unsigned long long size = 0, resident = 0;
  const int read = fscanf(statm, "%llu %llu", &size, &resident);
  fclose(statm);
  return read == 2 ? resident * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

struct Run {
  double seconds = 0;
  double processorSeconds = 0;
  int records = 0;
  uint64_t lines = 0;
  uint64_t size = 0;
  uint64_t resident = 0;  // of the whole process after the load
  int64_t residentGrowth = 0;
  double storeBytesPerRecord = 0;  // the store's own accounting, loaded bytes not counted
  double rebuildNs = 0;            // GetRecord into a buffer, per record
  double freeSeconds = 0;
  int result = 0;
  int error = 0;
};

// GetRecord into one buffer over up to a million records spread over the whole log.
double RebuildNs(const CKRecordset& log) {
  const int count = log.GetCount();
  if (count == 0) return 0;
  const int samples = std::min(count, 1'000'000);
  UsageRecord record;
  uint64_t sum = 0;
  timespec start{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  for (int i = 0; i < samples; ++i) {
    log.GetRecord(static_cast<int>(static_cast<int64_t>(i) * count / samples), record);
    sum += record.index;
  }
  timespec end{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double seconds = (end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) * 1e-9;
  if (sum == 1) puts("");  // keeps the loop
  return seconds * 1e9 / samples;
}

Run LoadOnce(const char* path, unsigned threads) {
  Run run;
  const uint64_t before = ResidentBytes();
  auto log = std::make_unique<CKRLog>();
  LoadOptions options;
  options.threads = threads;
  LoadOutcome outcome;
  const auto start = Clock::now();
  const double processorStart = ProcessorSeconds();
  run.result = log->Load(path, options, &outcome);
  run.seconds = SecondsSince(start);
  run.processorSeconds = ProcessorSeconds() - processorStart;
  run.resident = ResidentBytes();
  run.residentGrowth = static_cast<int64_t>(run.resident) - static_cast<int64_t>(before);
  run.records = log->GetCount();
  run.lines = outcome.lineFeeds;
  run.size = outcome.fileSize;
  run.error = outcome.error;
  run.storeBytesPerRecord = log->GetBytesPerRecord();
  run.rebuildNs = RebuildNs(*log);
  const auto freeStart = Clock::now();
  log.reset();
  run.freeSeconds = SecondsSince(freeStart);
  return run;
}

// Measures one file with one thread count in a fresh child process, so that the first load meets
// untouched memory as it does in the viewer; later runs may reuse pages the first one freed.
bool MeasureInChild(const char* path, unsigned threads, unsigned cores, int repeat) {
  fflush(stdout);
  const pid_t child = fork();
  if (child < 0) return false;
  if (child > 0) {
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  Run first, best;
  for (int r = 0; r < repeat; ++r) {
    const Run run = LoadOnce(path, threads);
    if (run.result != kLoadOk || run.error != 0) {
      fprintf(stderr, "bench_load: %s: %s\n", path,
              run.result == kLoadChanged ? "changed while it was read"
                                         : LoadErrorText(run.error ? run.error : EIO).c_str());
      _exit(1);
    }
    if (r == 0) first = best = run;
    if (run.seconds < best.seconds) best = run;
  }
  const double megabytes = first.size / 1e6;
  std::string name = path;
  if (name.size() > 30) name = "..." + name.substr(name.size() - 27);
  const std::string threadText = threads == 0 ? std::to_string(cores) + "*" : "1";
  printf("%-30s %7.1f %8d %7s %7.3f %7.3f %6.3f %6.0f %6.0f %8.0f %5.2f %6.1f %6.1f %7.0f %7.3f\n",
         name.c_str(), megabytes, first.records, threadText.c_str(), first.seconds, best.seconds,
         best.processorSeconds, megabytes / first.seconds, megabytes / best.seconds,
         first.resident / 1e6, first.size ? static_cast<double>(first.resident) / first.size : 0.0,
         first.records
             ? static_cast<double>(first.residentGrowth - static_cast<int64_t>(first.size)) /
                   first.records
             : 0.0,
         first.storeBytesPerRecord, first.rebuildNs, first.freeSeconds);
  fflush(stdout);
  _exit(0);
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int first = 1;
  if (argc > 2 && strcmp(argv[1], "--repeat") == 0) {
    repeat = std::max(1, atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    fputs("Usage: bench_load [--repeat N] FILE...\n", stderr);
    return 2;
  }
  const auto cores = static_cast<unsigned>(WorkerCount());
  printf("warm page cache; %d runs per row in a fresh process; %u threads\n\n", repeat, cores);
  printf("%-30s %7s %8s %7s %7s %7s %6s %6s %6s %8s %5s %6s %6s %7s %7s\n", "file", "MB", "records",
         "threads", "first s", "best s", "cpu s", "MB/s", "best", "RSS MB", "xfile", "B/rec",
         "store", "rebuild", "free s");
  for (int i = first; i < argc; ++i)
    for (unsigned threads : {0u, 1u})
      if (!MeasureInChild(argv[i], threads, cores, repeat)) return 1;
  printf(
      "\n* the default: WorkerCount(), one per usable CPU up to its cap. MB/s of the first load; "
      "best: MB/s of the fastest.\n"
      "cpu s: processor time (user and system, all threads) of the fastest load.\n"
      "RSS MB: resident set of the process after the first load; xfile: that over the file size.\n"
      "B/rec: growth of the resident set during the first load beyond the file's bytes, per\n"
      "record; store: entry bytes per record by the store's own accounting.\n"
      "rebuild: processor ns per GetRecord into a buffer (up to 1 M records spread over the "
      "log).\n"
      "free s: releasing the loaded recordset.\n");
  return 0;
}
