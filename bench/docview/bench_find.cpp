// The find bar's search on a big log, each figure beside its reference: a plain text's count and
// the filter's parallel scan of the same text.
// Run by hand: bench_find FILE [RUNS]   (see bench/run-speed.sh); prints one line per figure,
// "name seconds reference-seconds ratio", each the median of RUNS runs (3 unless given).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "KCodePage.h"
#include "KRecordset.h"
#include "LogSearch.h"
#include "ParallelChunks.h"
#include "RecordFilter.h"

namespace {

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

double Seconds(int runs, const std::function<void()>& fn) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    QElapsedTimer timer;
    timer.start();
    fn();
    times.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e9);
  }
  return Median(times);
}

struct Searched {
  double first = 0;  // until the first match (or that there is none) was told
  double all = 0;    // until the count was told
  size_t rows = 0;
};

Searched Search(const std::shared_ptr<const CKRecordset>& log, const FindOptions& options,
                bool countOnly) {
  CLogSearch search;
  CLogSearch::Request request;
  request.log = log;
  request.rowCount = log->GetCount();
  request.pattern = std::make_shared<const CFindPattern>(options, CKCodePage::Default());
  request.countOnly = countOnly;
  Searched result;
  QEventLoop loop;
  QElapsedTimer clock;
  QObject::connect(&search, &CLogSearch::found, [&](RecordPos, bool) {
    result.first = static_cast<double>(clock.nsecsElapsed()) / 1e9;
  });
  QObject::connect(&search, &CLogSearch::counted,
                   [&](const std::shared_ptr<const std::vector<int>>& rows) {
                     result.all = static_cast<double>(clock.nsecsElapsed()) / 1e9;
                     result.rows = rows ? rows->size() : 0;
                     loop.quit();
                   });
  clock.start();
  search.Start(request);
  loop.exec();
  return result;
}

void Print(const char* name, double seconds, double reference, size_t rows,
           const char* goal = "-") {
  std::printf("%-46s %8.3f s  ref %8.3f s  ratio %6.2f  %9zu rows  goal %s\n", name, seconds,
              reference, seconds / reference, rows, goal);
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "Usage: bench_find FILE [RUNS]\n");
    return 2;
  }
  const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto log = std::make_shared<CKRecordset>();
  if (log->Load(argv[1]) != kLoadOk) {
    std::fprintf(stderr, "bench_find: cannot load %s\n", argv[1]);
    return 1;
  }
  std::printf("records %d, threads %d\n", log->GetCount(), WorkerCount());
  const std::shared_ptr<const CKRecordset> shared = log;

  // The references: a plain text's count, and the filter's scan for the same text.
  size_t rows = 0;
  const double plain = Seconds(runs, [&] {
    rows = Search(shared, {QStringLiteral("lee"), false, false, -1}, true).rows;
  });
  Print("find count: plain \"lee\", all columns", plain, plain, rows);
  RecordFilter filter;
  filter.texts.push_back({MakeTextCondition("lee", CKCodePage::Default().Table(), false)});
  const double scan =
      Seconds(runs, [&] { rows = FilterRecords(*shared, filter, WorkerCount()).size(); });
  Print("filter: any column contains \"lee\"", scan, scan, rows);

  struct Case {
    const char* name;
    const char* pattern;
  } const cases[] = {
      {"find count: regex \"l[e]+\", all columns", "l[e]+"},
      {"find count: regex \"Smith$\", all columns", "Smith$"},
      {"find count: regex nowhere, all columns", "zq[xj]+w"},
  };
  for (const Case& c : cases) {
    const double seconds = Seconds(runs, [&] {
      rows = Search(shared, {QString::fromUtf8(c.pattern), false, true, -1}, true).rows;
    });
    Print(c.name, seconds, scan, rows, "<= 2 s");
  }
  // The first match of a text that is nowhere: the whole log looked at once, beside the filter's
  // scan for the same text.
  RecordFilter nowhereFilter;
  nowhereFilter.texts.push_back(
      {MakeTextCondition("no such text", CKCodePage::Default().Table(), false)});
  const double nowhereScan =
      Seconds(runs, [&] { rows = FilterRecords(*shared, nowhereFilter, WorkerCount()).size(); });
  Print("filter: any column contains \"no such text\"", nowhereScan, nowhereScan, rows);
  const double nowhere = Seconds(runs, [&] {
    rows = Search(shared, {QStringLiteral("no such text"), false, false, -1}, false).rows;
  });
  Print("find first: plain text nowhere", nowhere, nowhereScan, rows, "<= 2 x");
  const double nowhereRegex = Seconds(runs, [&] {
    rows = Search(shared, {QStringLiteral("zq[xj]+w"), false, true, -1}, false).rows;
  });
  Print("find first: regex nowhere", nowhereRegex, nowhereScan, rows);
  return 0;
}
