// bench_load: loads logs with CKRLog::Load and prints speed and memory per record.
//   bench_load [--repeat N] FILE...
// Each file is loaded with the default thread count and with one thread; the best of N runs
// counts. The page cache is left as it is, so the figures are warm-cache figures when the file
// was read recently.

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
  run.lines = outcome.physicalLines;
  run.size = outcome.fileSize;
  run.error = outcome.error;
  return run;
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
  printf("warm page cache; best of %d runs; %u cores; sizeof(UsageRecord) = %zu bytes\n\n", repeat,
         cores, sizeof(UsageRecord));
  printf("%-34s %9s %11s %11s %8s %8s %8s %12s %10s\n", "file", "MB", "lines", "records", "threads",
         "seconds", "MB/s", "records/s", "B/record");
  for (int i = first; i < argc; ++i) {
    for (unsigned threads : {0u, 1u}) {
      Run best;
      for (int r = 0; r < repeat; ++r) {
        const Run run = LoadOnce(argv[i], threads);
        if (run.result != kLoadOk || run.error != 0) {
          fprintf(stderr, "bench_load: %s: %s\n", argv[i], strerror(run.error ? run.error : EIO));
          return 1;
        }
        if (r == 0 || run.seconds < best.seconds) best = run;
      }
      const double megabytes = best.size / 1e6;
      std::string name = argv[i];
      if (name.size() > 34) name = "..." + name.substr(name.size() - 31);
      printf("%-34s %9.1f %11llu %11d %8s %8.3f %8.0f %12.0f %10.0f\n", name.c_str(), megabytes,
             static_cast<unsigned long long>(best.lines), best.records,
             threads == 0 ? (std::to_string(cores) + "*").c_str() : "1", best.seconds,
             megabytes / best.seconds, best.records / best.seconds,
             best.records ? static_cast<double>(best.residentGrowth) / best.records : 0.0);
    }
  }
  printf(
      "\n* the default: one thread per core. B/record: growth of the resident set during the "
      "load, per record.\n");
  return 0;
}
