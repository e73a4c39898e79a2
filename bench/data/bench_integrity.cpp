// bench_integrity: the integrity scan beside the load it follows.
//   bench_integrity [--repeat N] FILE...
// Each file is loaded once with the default thread count, then scanned N times on one thread, as
// the viewer's loader thread and ledra-cli check do. Warm-cache figures when the file was read
// recently; the scan reads memory only. Memory, as multiples of the file's size: the peak of the
// load above the program's own memory at its start (the records alone), the peak that the first
// scan adds to the records held (the report), and the peak of both. Goal: at most 1.25 x the file
// whatever the log holds, as one where nearly every line carries a notice (ledra-loggen
// --notice-every 1).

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

// A value of /proc/self/status ("VmHWM", "VmRSS") in bytes.
double StatusBytes(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  double kilobytes = 0;
  const size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, status) != nullptr) {
    if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
      kilobytes = std::atof(line + length + 1);
      break;
    }
  }
  std::fclose(status);
  return kilobytes * 1024.0;
}

// Starts the peak resident memory (VmHWM) afresh, at the resident memory now.
void ResetPeak() {
  if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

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
  const double ownBytes = StatusBytes("VmHWM");
  std::printf("%-34s %8s %9s %7s %7s %7s %7s %9s %9s %7s %7s %7s\n", "file", "MB", "records",
              "load s", "scan s", "best s", "scan %", "findings", "evidence", "load xf", "report",
              "both xf");
  for (int i = first; i < argc; ++i) {
    auto log = std::make_unique<CKRLog>();
    LoadOutcome outcome;
    const auto loadStart = std::chrono::steady_clock::now();
    if (log->Load(argv[i], {}, &outcome) != kLoadOk) {
      std::fprintf(stderr, "bench_integrity: %s: cannot load\n", argv[i]);
      return 1;
    }
    const double load = SecondsSince(loadStart);
    const double loadPeak = StatusBytes("VmHWM") - ownBytes;
    const double records = StatusBytes("VmRSS") - ownBytes;
    ResetPeak();
    double reportPeak = 0;
    double scanFirst = 0;
    double scanBest = 0;
    CKIntegrityReport report;
    for (int r = 0; r < repeat; ++r) {
      const auto start = std::chrono::steady_clock::now();
      ScanIntegrity(*log, report);
      const double seconds = SecondsSince(start);
      if (r == 0) {
        scanFirst = scanBest = seconds;
        reportPeak = StatusBytes("VmHWM") - ownBytes - records;
      }
      scanBest = std::min(scanBest, seconds);
    }
    uint64_t evidence = 0;
    for (const Finding& finding : report.GetFindings()) evidence += IsEvidence(finding);
    std::string name = argv[i];
    if (name.size() > 34) name = "..." + name.substr(name.size() - 31);
    const double fileBytes = std::max<double>(1, static_cast<double>(outcome.fileSize));
    std::printf("%-34s %8.1f %9d %7.3f %7.3f %7.3f %6.1f%% %9zu %9llu %7.2f %7.2f %7.2f\n",
                name.c_str(), outcome.fileSize / 1e6, log->GetCount(), load, scanFirst, scanBest,
                100 * scanFirst / load, report.GetFindings().size(),
                static_cast<unsigned long long>(evidence), loadPeak / fileBytes,
                reportPeak / fileBytes, std::max(loadPeak, records + reportPeak) / fileBytes);
    std::fflush(stdout);
  }
  std::printf(
      "\nload s: CKRLog::Load on all cores; scan s: the first scan, best s: the fastest of %d;\n"
      "scan %%: the first scan as a share of the load. Peak resident memory as multiples of the\n"
      "file's size: load xf, of the load above the program's own; report, what the first scan\n"
      "adds to the records; both xf, of the two (a later file's adds to those before it).\n",
      repeat);
  return 0;
}
