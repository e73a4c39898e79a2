// bench_tariff_scan: the viewer's scan of a loaded log with the tariff beside the scan without.
//   bench_tariff_scan [--repeat N] FILE...
// Each file is loaded once; then ScanIntegrity (as before) and ScanIntegrityWithTariff (the
// tariff inferred from a sample of the records, the amounts checked on a few threads) run N
// times each, as the viewer's loader does after the load. Prints the best of each and their
// ratio (goal: at most 1.3 x), and the tariff's findings.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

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
    std::fputs("Usage: bench_tariff_scan [--repeat N] FILE...\n", stderr);
    return 2;
  }
  std::printf("%-34s %9s %9s %9s %7s %9s %9s\n", "file", "records", "scan s", "tariff s", "ratio",
              "off", "restored");
  for (int i = first; i < argc; ++i) {
    auto log = std::make_unique<CKRLog>();
    if (log->Load(argv[i]) != kLoadOk) {
      std::fprintf(stderr, "bench_tariff_scan: %s: cannot load\n", argv[i]);
      return 1;
    }
    double plain = 1e9;
    double tariff = 1e9;
    CKIntegrityReport report;
    for (int r = 0; r < repeat; ++r) {
      auto start = std::chrono::steady_clock::now();
      ScanIntegrity(*log, report);
      plain = std::min(plain, SecondsSince(start));
      start = std::chrono::steady_clock::now();
      ScanIntegrityWithTariff(*log, report);
      tariff = std::min(tariff, SecondsSince(start));
    }
    std::string name = argv[i];
    if (name.size() > 34) name = "..." + name.substr(name.size() - 31);
    std::printf("%-34s %9d %9.3f %9.3f %6.2fx %9llu %9llu\n", name.c_str(), log->GetCount(), plain,
                tariff, tariff / plain,
                static_cast<unsigned long long>(report.GetCount(FindingKind::kAmountOffTariff)),
                static_cast<unsigned long long>(report.GetCount(FindingKind::kChecksumRestored)));
    std::fflush(stdout);
  }
  std::printf("\nscan s: ScanIntegrity, tariff s: ScanIntegrityWithTariff, best of %d each.\n",
              repeat);
  return 0;
}
