// bench_report: opens a log as the viewer does (load, then the integrity scan), and with --report
// also builds its audit report from what is open, as the viewer's File > Audit Report does.
//   bench_report [--report] FILE
// Prints the seconds of each step; run-report-bench.py reads the peak memory from outside.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "AuditReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"

namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  const bool report = argc == 3 && std::strcmp(argv[1], "--report") == 0;
  if (argc != 2 && !report) {
    fprintf(stderr, "usage: bench_report [--report] FILE\n");
    return 2;
  }
  const char* path = argv[argc - 1];
  const auto start = Clock::now();
  CKRLog log;
  LoadOutcome outcome;
  if (log.Load(path, {}, &outcome) != kLoadOk) {
    fprintf(stderr, "bench_report: %s: cannot load\n", path);
    return 1;
  }
  CKIntegrityReport integrity;
  ScanIntegrity(log, integrity);
  const double opened = SecondsSince(start);
  printf("open %.3f s, %d records\n", opened, log.GetCount());
  if (!report) return 0;
  const auto built = Clock::now();
  CKAuditReport audit;
  CKAuditReport::Options options;
  options.reportTime = std::time(nullptr);
  int error = 0;
  if (audit.Build(path, log, integrity, options, error) != AuditStatus::kOk) {
    fprintf(stderr, "bench_report: %s: report failed: %s\n", path, std::strerror(error));
    return 1;
  }
  printf("report from the open log %.3f s, %zu findings listed\n", SecondsSince(built),
         audit.GetFindings().size());
  return 0;
}
