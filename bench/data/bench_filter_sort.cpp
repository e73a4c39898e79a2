// bench_filter_sort: filters and sorts of a large log, as the viewer's list runs them.
//   bench_filter_sort [--records N] [--repeat R] [--only TEXT]
// Builds N generated records (4 million by default) in memory, then times each filter (line
// status, start dates, a text in one column or in any, included and excluded) and each sort (a
// number, a stamp, a duration, an amount, texts) on all cores. Goals: a filter in at most 0.5 s,
// a sort in at most 1.5 s. The best of R runs is shown beside the first, with the processor time
// of the whole process (the machine may be shared).

#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <numeric>
#include <string>
#include <vector>

#include "GeneratedLog.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "LogGenerator.h"
#include "ParallelChunks.h"
#include "RecordFilter.h"
#include "RecordSort.h"

namespace {

double CpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// The default code page's characters, ASCII letters folded as a search without case folds them.
std::array<char32_t, 256> Folded() {
  std::array<char32_t, 256> shown = CKCodePage::Default().Table();
  for (char32_t& c : shown)
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
  return shown;
}

std::u32string Needle(const char* text) {
  std::u32string needle;
  for (const char* p = text; *p != '\0'; ++p) needle.push_back(static_cast<unsigned char>(*p));
  return needle;
}

const char* g_only = nullptr;  // times only what names this

void Time(const char* what, int repeat, const std::function<size_t()>& run) {
  if (g_only != nullptr && std::strstr(what, g_only) == nullptr) return;
  double first = 0;
  double best = 1e30;
  double cpu = 0;
  size_t rows = 0;
  for (int r = 0; r < repeat; ++r) {
    const double cpuBefore = CpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    rows = run();
    const double seconds = Seconds(start);
    if (r == 0) {
      first = seconds;
      cpu = CpuSeconds() - cpuBefore;
    }
    best = std::min(best, seconds);
  }
  std::printf("%-40s %8.1f ms  best %8.1f ms  cpu %8.1f ms  %9zu rows\n", what, first * 1e3,
              best * 1e3, cpu * 1e3, rows);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t records = 4'000'000;
  int repeat = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--records") == 0) records = std::strtoull(argv[i + 1], nullptr, 10);
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
    if (std::strcmp(argv[i], "--only") == 0) g_only = argv[i + 1];
  }
  CKRLog log;
  const auto filled = std::chrono::steady_clock::now();
  FillGenerated(log, records, 5);
  const int threads = WorkerCount();
  std::printf("records %d built in %.1f s; %d threads\n\n", log.GetCount(), Seconds(filled),
              threads);

  const auto filter = [&](const char* what, const RecordFilter& spec) {
    Time(what, repeat, [&] { return FilterRecords(log, spec, threads).size(); });
  };
  RecordFilter spec;
  spec.statuses = {StatusChoice::kNotGood};
  filter("filter: Not good", spec);
  spec.statuses = {StatusChoice::kGood};
  filter("filter: Good", spec);
  spec = RecordFilter();
  spec.startMin = StampValue({2010, 6, 1, 0, 0, 0, 1});
  spec.startMax = StampValue({2010, 8, 31, 23, 59, 59, 1});
  filter("filter: Start date range", spec);
  spec = RecordFilter();
  spec.shiftIds = {1, 2};
  spec.statuses = {StatusChoice::kLengthMismatch, StatusChoice::kChecksumMismatch};
  filter("filter: Shift 1 or 2, length or checksum", spec);
  spec = RecordFilter();
  spec.memberIds = {"M000017", "M000170", "M001700"};
  filter("filter: one of three Member IDs", spec);
  const std::array<char32_t, 256> folded = Folded();
  const auto text = [&folded](const char* needle, int column, bool exclude) {
    RecordFilter only;
    only.texts.push_back(
        {CKTextMatcher(Needle(needle), folded, CKTextMatcher::kContains), column, exclude});
    return only;
  };
  filter("filter: Member ID contains", text("m00017", 9, false));
  filter("filter: Member Name contains \"lee\"", text("lee", 10, false));
  filter("filter: any column contains \"lee\"", text("lee", -1, false));
  filter("filter: any column excludes \"lee\"", text("lee", -1, true));
  filter("filter: any column contains \"2010\"", text("2010", -1, false));
  spec = text("lee", 10, false);
  spec.texts.push_back(text("male", 11, true).texts[0]);
  filter("filter: Member Name contains \"lee\", Gender not \"male\"", spec);
  std::printf("\n");

  std::vector<int32_t> all(static_cast<size_t>(log.GetCount()));
  std::iota(all.begin(), all.end(), 0);
  const auto sort = [&](const char* what, int column, SortOrder order) {
    Time(what, repeat, [&] {
      std::vector<int32_t> positions = all;
      SortRecords(log, positions, column, order, threads);
      return positions.size();
    });
  };
  sort("sort: Index ascending", 0, SortOrder::kAscending);
  sort("sort: Start descending", 1, SortOrder::kDescending);
  sort("sort: Duration ascending", 6, SortOrder::kAscending);
  sort("sort: Amount ascending", 7, SortOrder::kAscending);
  sort("sort: Acc. ascending", 5, SortOrder::kAscending);
  sort("sort: Member ID ascending", 9, SortOrder::kAscending);
  sort("sort: Member Name ascending", 10, SortOrder::kAscending);
  sort("sort: Address descending", 18, SortOrder::kDescending);
  sort("sort: Service descending", 8, SortOrder::kDescending);
  std::printf("\n");

  // Following a sorted list: the last 1,000 records come in and are merged into the others.
  const int32_t first = std::max(0, log.GetCount() - 1000);
  const std::vector<int32_t> added(all.begin() + first, all.end());
  const auto merge = [&](const char* what, int column, SortOrder order) {
    if (g_only != nullptr && std::strstr(what, g_only) == nullptr) return;
    std::vector<int32_t> sorted(all.begin(), all.begin() + first);
    SortRecords(log, sorted, column, order, threads);
    Time(what, repeat,
         [&] { return MergeSortedRecords(log, sorted, added, column, order, threads).size(); });
  };
  merge("merge 1000 added: Start descending", 1, SortOrder::kDescending);
  merge("merge 1000 added: Member Name ascending", 10, SortOrder::kAscending);
  merge("merge 1000 added: Address descending", 18, SortOrder::kDescending);
  return 0;
}
