// Fill, first paint and scrolling of the log list for millions of records, with the memory the
// list adds per row. Run by hand: bench_view [RECORDS]   (QT_QPA_PLATFORM=offscreen works)
#include <QApplication>
#include <QScrollBar>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LineFormat.h"

namespace {

double Seconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Reads the second number of statm, the resident size in pages, and counts 4096 bytes to a page,
// so the result holds for 4 KiB pages. When the file cannot be read, both numbers stay 0 and so
// does the result.
long ResidentBytes() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return resident * 4096;
}

// A doc whose records are added in memory: the benchmark measures the list, not the loader.
class CBenchDoc : public CLedraDoc {
 public:
  // Builds the log apart and hands it over in one ReplaceLog. main() calls UpdateAllViews itself,
  // inside the timed part.
  void Fill(int records) {
    const std::string line =
        "#000000|17|x|7|1|2|2010/05/03 14:07:09|2010/05/03 15:12:18|1:05:09|00-1A-2B-3C-4D-5E|"
        "192.168.1.7|0|M000017|0|1|0|0|0|C00000017|F|Ann Lee|17|12|3|7|noi|Noi Chan|0|0|0|0|15.50|"
        "0|0|0|0|0|Internet|257|0|0|0|35|12 Main Rd|Soi 5|10110|Bangkok|Thailand|a|b|c|000|";
    CKRLog log;
    for (int i = 0; i < records; ++i) log.AddRecord(line, i % 3, static_cast<uint64_t>(i) + 1);
    ReplaceLog(log);
  }
};

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const int records = argc > 1 ? std::atoi(argv[1]) : 4'000'000;
  CBenchDoc doc;
  CLedraView view;
  view.SetDocument(&doc);
  view.resize(1280, 900);
  view.show();
  QApplication::processEvents();
  doc.Fill(records);
  QApplication::processEvents();

  // Taken with the records already in the doc, so that the difference to the second reading leaves
  // out the log's own memory.
  const long before = ResidentBytes();
  auto start = std::chrono::steady_clock::now();
  doc.UpdateAllViews();
  // repaint() paints before it returns; update() would only queue the paint, and the clock would
  // stop too early.
  view.GetListCtrl().viewport()->repaint();
  const double fill = Seconds(start);
  const long after = ResidentBytes();

  start = std::chrono::steady_clock::now();
  view.GetListCtrl().scrollToBottom();
  view.GetListCtrl().viewport()->repaint();
  const double scroll = Seconds(start);

  start = std::chrono::steady_clock::now();
  const int frames = 20;
  for (int i = 0; i < frames; ++i) {
    QScrollBar* bar = view.GetListCtrl().verticalScrollBar();
    // Divides before multiplying: with a maximum of 1000 the step is 50 and the last of the 20
    // jumps ends at 950. Below a maximum of 20 the step is 0.
    bar->setValue(bar->maximum() / frames * i);
    view.GetListCtrl().viewport()->repaint();
  }
  const double jump = Seconds(start) / frames;

  std::printf("records                 %d\n", doc.GetLog().GetCount());
  std::printf("fill + first paint      %.1f ms\n", fill * 1e3);
  std::printf("list memory per row     %.3f bytes\n",
              static_cast<double>(after - before) / std::max(1, records));
  std::printf("scroll to end + paint   %.1f ms\n", scroll * 1e3);
  std::printf("jump + paint (average)  %.1f ms\n", jump * 1e3);
  return 0;
}
