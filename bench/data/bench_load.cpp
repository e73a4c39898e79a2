// bench_load: loads logs with CKRLog::Load and prints speed and memory per record.
//   bench_load [--repeat N] FILE...
// Each file is loaded with the default thread count and with one thread, each in a fresh process;
// the first load and the best of N runs are shown. The page cache is left as it is, so the figures
// are warm-cache figures when the file was read recently.

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>

#include "KRecordset.h"
#include "UsageRecord.h"

namespace {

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
  int records = 0;
  uint64_t lines = 0;
  uint64_t size = 0;
  int64_t residentGrowth = 0;
  int result = 0;
  int error = 0;
};

Run LoadOnce(const char* path, unsigned threads) {
  Run run;
  const uint64_t before = ResidentBytes();
  auto log = std::make_unique<CKRLog>();
  LoadOptions options;
  options.threads = threads;
  LoadOutcome outcome;
  const auto start = std::chrono::steady_clock::now();
  run.result = log->Load(path, options, &outcome);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.residentGrowth = static_cast<int64_t>(ResidentBytes()) - static_cast<int64_t>(before);
  run.records = log->GetCount();
  run.lines = outcome.lineFeeds;
  run.size = outcome.fileSize;
  run.error = outcome.error;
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
      fprintf(stderr, "bench_load: %s: %s\n", path, strerror(run.error ? run.error : EIO));
      _exit(1);
    }
    if (r == 0) first = best = run;
    if (run.seconds < best.seconds) best = run;
  }
  const double megabytes = first.size / 1e6;
  std::string name = path;
  if (name.size() > 34) name = "..." + name.substr(name.size() - 31);
  const std::string threadText = threads == 0 ? std::to_string(cores) + "*" : "1";
  printf("%-34s %8.1f %9llu %9d %7s %7.3f %7.3f %6.0f %6.0f %11.0f %8.0f\n", name.c_str(),
         megabytes, static_cast<unsigned long long>(first.lines), first.records, threadText.c_str(),
         first.seconds, best.seconds, megabytes / first.seconds, megabytes / best.seconds,
         first.records / first.seconds,
         first.records ? static_cast<double>(first.residentGrowth) / first.records : 0.0);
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
  const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
  printf(
      "warm page cache; %d runs per row in a fresh process; %u cores; "
      "sizeof(UsageRecord) = %zu bytes\n\n",
      repeat, cores, sizeof(UsageRecord));
  printf("%-34s %8s %9s %9s %7s %7s %7s %6s %6s %11s %8s\n", "file", "MB", "lines", "records",
         "threads", "first s", "best s", "MB/s", "best", "records/s", "B/record");
  for (int i = first; i < argc; ++i)
    for (unsigned threads : {0u, 1u})
      if (!MeasureInChild(argv[i], threads, cores, repeat)) return 1;
  printf(
      "\n* the default: one thread per core. MB/s and records/s of the first load; best: MB/s "
      "of the fastest.\nB/record: growth of the resident set during the first load, per "
      "record.\n");
  return 0;
}
