// The GUI thread while a big log grows: the list sorted by Member Name and filtered, lines
// appended every few hundred milliseconds while the rest of a two-step open arrives. Prints the
// longest time the event loop did not come round (a 10 ms timer's longest gap) and how long the
// filtered, sorted rows took to cover the whole log, against the same on a still log.
// Run by hand: bench_growing [RECORDS] [LINES_PER_APPEND] [APPEND_MS] [SECONDS]
//   (QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "BackgroundJob.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineBuilder.h"

namespace {

constexpr int kMemberName = 10;
const char* const kNames[] = {"Ann Lee", "Bo Tan", "Chai", "Dao Mee", "Ed", "Fah", "Gun", "Hom"};
const char* const kServices[] = {"Internet", "Games", "Office", "Print"};

std::string Lines(int first, int count) {
  std::string bytes;
  auto values = PlainValues();
  for (int index = first; index < first + count; ++index) {
    values[0] = std::to_string(index);
    values[19] = std::string(kNames[(index * 7919) % 8]) + " " + std::to_string(index % 1000);
    values[36] = kServices[index % 4];
    bytes += MakeLine(values) + "\r\n";
  }
  return bytes;
}

struct Run {
  double longestGapMs = 0;
  int gapsOver50 = 0;
  double rowsCoverMs = -1;  // until the shown rows were made for the whole log as it then was
  int records = 0;
  int shown = 0;
};

// Opens `path`, filters and sorts at once, appends `lines` lines every `appendMs` (none: a
// still log) for `seconds`, and watches the event loop meanwhile.
Run Measure(const QString& path, int lines, int appendMs, int seconds, int next) {
  CLedraDoc doc;
  CLedraView view;
  view.SetDocument(&doc);
  view.resize(1200, 700);
  view.show();
  Run run;
  QElapsedTimer sinceTick;
  QTimer ticker;
  ticker.setInterval(10);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    const double gap = sinceTick.nsecsElapsed() / 1e6;
    run.longestGapMs = std::max(run.longestGapMs, gap);
    if (gap > 50) ++run.gapsOver50;
    sinceTick.restart();
  });
  QTimer appender;
  appender.setInterval(appendMs > 0 ? appendMs : 1000);
  QObject::connect(&appender, &QTimer::timeout, [&] {
    if (lines == 0) return;
    std::ofstream(path.toStdString(), std::ios::binary | std::ios::app) << Lines(next, lines);
    next += lines;
    doc.CheckForGrowth();
  });
  QElapsedTimer clock;
  bool filtered = false;
  QObject::connect(&doc, &CLedraDoc::opened, [&] {
    if (filtered) return;
    filtered = true;
    clock.start();
    FilterSpec spec;
    spec.text = QStringLiteral("Games");
    spec.column = 8;  // Service
    view.SetFilterSpec(spec);
    view.SortBy(kMemberName, 1);
    sinceTick.start();
    ticker.start();
    if (lines > 0) appender.start();
  });
  QObject::connect(&view, &CLedraView::shownRowsChanged, [&] {
    if (run.rowsCoverMs < 0 && !doc.IsOpening() && view.GetShownLog() == doc.GetLogShared() &&
        view.IsFiltered())
      run.rowsCoverMs = clock.nsecsElapsed() / 1e6;
  });
  doc.OnOpenDocument(path);
  QTimer::singleShot(seconds * 1000, [&] {
    appender.stop();
    QApplication::quit();
  });
  QApplication::exec();
  ticker.stop();
  run.records = doc.GetLog().GetCount();
  run.shown = view.GetShownCount();
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 1'000'000;
  const int lines = argc > 2 ? std::atoi(argv[2]) : 1000;
  const int appendMs = argc > 3 ? std::atoi(argv[3]) : 200;
  const int seconds = argc > 4 ? std::atoi(argv[4]) : 20;
  QTemporaryDir dir;
  const QString path = dir.filePath("growing.log");
  {
    std::ofstream out(path.toStdString(), std::ios::binary);
    for (int first = 1; first <= records; first += 10000)
      out << Lines(first, std::min(10000, records - first + 1));
  }
  std::printf("log                          %d records, filtered by Service, sorted by Member Name\n",
              records);
  const Run still = Measure(path, 0, 0, seconds, records + 1);
  std::printf("still log: rows made in      %.0f ms; longest event-loop block %.1f ms\n",
              still.rowsCoverMs, still.longestGapMs);
  const Run growing = Measure(path, lines, appendMs, seconds, records + 1);
  std::printf("growing log (%d lines every %d ms, from the two-step open on):\n", lines, appendMs);
  std::printf("  rows first covered the log %.0f ms (%.2f x the still log's)\n",
              growing.rowsCoverMs,
              still.rowsCoverMs > 0 ? growing.rowsCoverMs / still.rowsCoverMs : 0.0);
  std::printf("  longest event-loop block   %.1f ms (goal: at most 50), blocks over 50 ms: %d\n",
              growing.longestGapMs, growing.gapsOver50);
  std::printf("  records at the end         %d, shown %d\n", growing.records, growing.shown);
  return 0;
}
