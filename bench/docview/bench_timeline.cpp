// The Timeline on millions of records: how long the GUI thread is held at most while it takes
// the records (a 1 ms timer's longest gap), how long it takes them all, and what a repaint costs.
// Run by hand: bench_timeline [RECORDS]   (QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <string>

#include "IntegrityReport.h"
#include "KRecordset.h"
#include "TimelineView.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Records eight seconds apart: four million of them span a year.
void Fill(CKRLog& log, int records) {
  char line[600];
  for (int i = 0; i < records; ++i) {
    const long seconds = 8L * i;
    const long day = seconds / 86400;
    const int month = static_cast<int>(day / 28 % 12) + 1;
    const int dayOfMonth = static_cast<int>(day % 28) + 1;
    const int year = 2010 + static_cast<int>(day / (28 * 12));
    const int length = std::snprintf(
        line, sizeof line,
        "#000000|%d|x|7|1|2|%04d/%02d/%02d %02ld:%02ld:%02ld|%04d/%02d/%02d %02ld:%02ld:%02ld|"
        "0:00:00|00-1A-2B-3C-4D-5E|192.168.1.7|0|M000017|0|1|0|0|0|C00000017|F|Ann Lee|17|12|%d|7|"
        "noi|Noi Chan|0|0|0|0|15.50|0|0|0|0|0|Internet|0|000|",
        i + 1, year, month, dayOfMonth, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60, year,
        month, dayOfMonth, seconds / 3600 % 24, seconds / 60 % 60, seconds % 60,
        static_cast<int>(seconds / 3600 % 24 / 8) + 1);
    log.AddRecord(std::string_view(line, static_cast<size_t>(length)), i % 97 == 0 ? 2 : 0,
                  static_cast<uint64_t>(i) + 1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 4'000'000;
  auto log = std::make_shared<CKRLog>();
  Fill(*log, records);
  auto report = std::make_shared<const CKIntegrityReport>();
  CTimelineView timeline;
  timeline.resize(1600, 160);
  timeline.show();
  QApplication::processEvents();

  // The longest time the event loop did not come round while the records were taken.
  QElapsedTimer sinceTick;
  qint64 longestGapNs = 0;
  QTimer ticker;
  ticker.setInterval(1);
  QObject::connect(&ticker, &QTimer::timeout, [&] {
    longestGapNs = std::max(longestGapNs, sinceTick.nsecsElapsed());
    sinceTick.restart();
  });
  bool built = false;
  QObject::connect(&timeline, &CTimelineView::built, [&] { built = true; });
  auto start = std::chrono::steady_clock::now();
  sinceTick.start();
  ticker.start();
  timeline.SetRecords(log, report, std::nullopt, {});
  while (!built) QApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double take = Seconds(start);
  ticker.stop();

  const int frames = 20;
  double longestPaint = 0;
  start = std::chrono::steady_clock::now();
  for (int i = 0; i < frames; ++i) {
    const auto one = std::chrono::steady_clock::now();
    timeline.repaint();
    longestPaint = std::max(longestPaint, Seconds(one));
  }
  const double paint = Seconds(start) / frames;

  std::printf("records                     %d\n", log->GetCount());
  std::printf("hours with records          %zu\n", timeline.GetTimeline().Hours().size());
  std::printf("all records taken in        %.0f ms\n", take * 1e3);
  std::printf("longest hold of the loop    %.1f ms\n", double(longestGapNs) / 1e6);
  std::printf("repaint, all in view        %.1f ms average, %.1f ms longest\n", paint * 1e3,
              longestPaint * 1e3);
  return 0;
}
