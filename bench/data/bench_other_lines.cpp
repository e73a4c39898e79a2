// bench_other_lines: the lines that are no records, as View > All Lines makes them, on 4 million
// generated records held in memory: without such lines, with a blank line every 10 records, and
// with a skipped line every 100 (their texts not read: the records come from no file). Prints
// the pass's time, the memory of the lines made (nothing per record) and the cost of finding a
// row. Goal: the pass well under a second, the lookup a few hundred nanoseconds.
#include <cstdio>
#include <random>
#include <string>

#include "GeneratedLog.h"
#include "OtherLines.h"

namespace {

constexpr uint64_t kRecords = 4'000'000;

// Generated records with a blank line every `blankEvery` and a skipped line every `skipEvery`
// records (0: none).
void Fill(CKRLog& log, uint64_t blankEvery, uint64_t skipEvery) {
  LogGenOptions options;
  options.records = kRecords;
  options.seed = 7;
  CLogGenerator generator(options);
  std::string line;
  uint64_t number = 0;
  for (uint64_t i = 0; i < kRecords; ++i) {
    if (blankEvery != 0 && i % blankEvery == 0) ++number;
    if (skipEvery != 0 && i % skipEvery == 0) log.AddRead(" #skipped|\n", ++number, false);
    line.clear();
    generator.AppendLine(line);
    log.AddRead(line, ++number, false);
  }
}

}  // namespace

int main() {
  std::printf("%-28s %9s %11s %9s %10s %9s\n", "log", "records", "other lines", "pass s",
              "lines MB", "row ns");
  const struct {
    const char* name;
    uint64_t blankEvery;
    uint64_t skipEvery;
  } kLogs[] = {{"records only", 0, 0},
               {"a blank line every 10", 10, 0},
               {"a skipped line every 100", 0, 100}};
  for (const auto& kind : kLogs) {
    CKRLog log;
    Fill(log, kind.blankEvery, kind.skipEvery);
    const auto start = std::chrono::steady_clock::now();
    CKOtherLines lines;
    MakeOtherLines(log, nullptr, nullptr, lines);
    const double pass = Seconds(start);
    const int rows = lines.RowCount(log.GetCount());
    std::mt19937 random(7);
    std::uniform_int_distribution<int> pick(0, rows - 1);
    constexpr int kLookups = 1'000'000;
    long sum = 0;
    const auto lookStart = std::chrono::steady_clock::now();
    for (int i = 0; i < kLookups; ++i) sum += lines.ItemOfRow(pick(random)).record;
    const double look = Seconds(lookStart);
    std::printf("%-28s %9d %11zu %9.3f %10.1f %9.0f%s\n", kind.name, log.GetCount(),
                lines.GetCount(), pass,
                static_cast<double>(lines.GetCount() * sizeof(CKOtherLines::Line)) / 1e6,
                look / kLookups * 1e9, sum == -1 ? "!" : "");
  }
  return 0;
}
