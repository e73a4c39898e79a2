// Find, filter and sort on the log list of a big log, through the view as the user drives them.
// Run by hand: bench_navigate FILE   (see run-navigate-bench.sh; QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <cstdio>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LogSearch.h"

namespace {

struct Timed {
  double ms;
  int shown;
};

// Until the list shows the new rows: a big log's rows are made off the GUI thread.
template <class Fn>
Timed Time(CLedraView& view, Fn&& fn) {
  QSignalSpy shown(&view, &CLedraView::shownRowsChanged);
  QElapsedTimer timer;
  timer.start();
  fn();
  if (shown.isEmpty()) shown.wait(600000);
  return {static_cast<double>(timer.nsecsElapsed()) / 1e6, view.GetShownCount()};
}

void Print(const char* what, const Timed& timed) {
  std::printf("%-44s %8.1f ms  %9d rows\n", what, timed.ms, timed.shown);
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "Usage: bench_navigate FILE\n");
    return 2;
  }
  CLedraDoc doc;
  CLedraView view;
  view.SetDocument(&doc);
  view.resize(1280, 900);
  view.show();
  QElapsedTimer timer;
  timer.start();
  // The open runs in the background; a big file comes in two steps, and loaded() tells that all
  // of it is in.
  QSignalSpy loaded(&doc, &CLedraDoc::loaded);
  if (!doc.OnOpenDocument(QString::fromLocal8Bit(argv[1])) || !loaded.wait(600000)) return 1;
  std::printf("records %d, loaded in %.1f s\n\n", doc.GetLog().GetCount(),
              static_cast<double>(timer.elapsed()) / 1e3);

  const auto filter = [&view](const char* what, FilterSpec spec) {
    Print(what, Time(view, [&] { view.SetFilterSpec(spec); }));
  };
  FilterSpec spec;
  spec.status = StatusChoice::kNotGood;
  filter("filter: Not good", spec);
  spec.status = StatusChoice::kGood;
  filter("filter: Good", spec);
  spec = FilterSpec();
  spec.startFrom = QDate(2010, 1, 1);
  spec.startTo = QDate(2012, 12, 31);
  filter("filter: Start date range", spec);
  spec = FilterSpec();
  spec.text = QStringLiteral("M00017");
  spec.column = 9;
  filter("filter: Member ID contains", spec);
  spec.column = -1;
  spec.text = QStringLiteral("lee");
  filter("filter: any column contains \"lee\"", spec);
  spec.exclude = true;
  filter("filter: any column excludes \"lee\"", spec);
  filter("filter: cleared", FilterSpec());
  std::printf("\n");

  const auto sort = [&view](const char* what, int column, int order) {
    Print(what, Time(view, [&] { view.SortBy(column, order); }));
  };
  sort("sort: Index ascending", 0, 1);
  sort("sort: Start descending", 1, 2);
  sort("sort: Amount ascending", 7, 1);
  sort("sort: Duration ascending", 6, 1);
  sort("sort: Member ID ascending", 9, 1);
  sort("sort: Member Name ascending", 10, 1);
  sort("sort: Address descending", 18, 2);
  sort("sort: back to file order", 0, 0);
  std::printf("\n");

  CLogSearch search;
  QSignalSpy found(&search, &CLogSearch::found);
  QSignalSpy counted(&search, &CLogSearch::counted);
  const auto find = [&](const char* what, FindOptions options) {
    CLogSearch::Request request;
    request.log = doc.GetLogShared();
    request.rowCount = view.GetShownCount();
    request.pattern = std::make_shared<const CFindPattern>(options, view.GetCodePage());
    QElapsedTimer clock;
    clock.start();
    search.Start(request);
    if (found.isEmpty()) found.wait(600000);
    const double first = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    // Without a match the count may arrive in the same pass of the event loop.
    if (counted.isEmpty()) counted.wait(600000);
    const double all = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    const auto rows = counted.takeLast().at(0).value<std::shared_ptr<const std::vector<int>>>();
    found.clear();
    std::printf("%-44s first %8.1f ms, count %8.1f ms  %9zu rows\n", what, first, all,
                rows ? rows->size() : 0);
  };
  find("find: \"lee\" in all columns", {QStringLiteral("lee"), false, false, -1});
  find("find: \"no such text\" in all columns", {QStringLiteral("no such text"), false, false, -1});
  find("find: \"M00017\" in Member ID", {QStringLiteral("M00017"), true, false, 9});
  find("find: regex \"^M0+17$\" in Member ID", {QStringLiteral("^M0+17$"), true, true, 9});
  find("find: regex \"l[e]+\" in all columns", {QStringLiteral("l[e]+"), false, true, -1});
  return 0;
}
