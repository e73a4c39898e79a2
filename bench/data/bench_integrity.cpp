// bench_integrity: the integrity scan beside the load it follows.
//   bench_integrity [--repeat N] FILE...
// Each file is loaded once with the default thread count, then scanned N times on one thread, as
// the viewer's loader thread and ledra-cli check do. Warm-cache figures when the file was read
// recently; the scan reads memory only.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "IntegrityScan.h"
#include "KRecordset.h"

namespace {

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  int repeat = 3;
  int first = 1;
  if (argc > 2 && std::strcmp(argv[1], "--repeat") == 0) {
    repeat = std::max(1, std::atoi(argv[2]));
    first = 3;
  }
  if (first >= argc) {
    std::fputs("Usage: bench_integrity [--repeat N] FILE...\n", stderr);
    return 2;
  }
  std::printf("%-34s %8s %9s %7s %7s %7s %7s %9s %9s\n", "file", "MB", "records", "load s",
              "scan s", "best s", "scan %", "findings", "evidence");
  for (int i = first; i < argc; ++i) {
    auto log = std::make_unique<CKRLog>();
    LoadOutcome outcome;
    const auto loadStart = std::chrono::steady_clock::now();
    if (log->Load(argv[i], {}, &outcome) != kLoadOk) {
      std::fprintf(stderr, "bench_integrity: %s: cannot load\n", argv[i]);
      return 1;
    }
    const double load = SecondsSince(loadStart);
    double scanFirst = 0;
    double scanBest = 0;
    CKIntegrityReport report;
    for (int r = 0; r < repeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      ScanIntegrity(*log, report);
      const double seconds = SecondsSince(start);
      if (r == 0) scanFirst = scanBest = seconds;
      scanBest = std::min(scanBest, seconds);
    }
    uint64_t evidence = 0;
    for (const Finding& finding : report.GetFindings()) evidence += IsEvidence(finding.kind);
    std::string name = argv[i];
    if (name.size() > 34) name = "..." + name.substr(name.size() - 31);
    std::printf("%-34s %8.1f %9d %7.3f %7.3f %7.3f %6.1f%% %9zu %9llu\n", name.c_str(),
                outcome.fileSize / 1e6, log->GetCount(), load, scanFirst, scanBest,
                100 * scanFirst / load, report.GetFindings().size(),
                static_cast<unsigned long long>(evidence));
    std::fflush(stdout);
  }
  std::printf(
      "\nload s: CKRLog::Load on all cores; scan s: the first scan, best s: the fastest of %d;\n"
      "scan %%: the first scan as a share of the load.\n",
      repeat);
  return 0;
}
