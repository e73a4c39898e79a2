// bench_open: the time from the open request to the first painted rows of a log, measured in the
// real main window (document, frame and view), as a person waits for it.
//
//   bench_open LOG [--repeat N] [--append]
//   bench_open LOG --start
//
// With --start the program starts as `ledra LOG` does (the application object, its command line)
// and the seconds from the process's start to the first painted rows are printed.
//
// Run 1 opens the log in the empty window of a fresh start; runs 2 to N open it again over the
// rows shown, as File Open does (the shown records stay until the new ones have arrived). Prints
// one line per run: seconds to the first painted rows and to the whole log in, the resident
// memory once it is in, and the peak resident memory while it ran (the first open's since the
// start). With --append,
// lines are then appended to LOG five times as `cat >> LOG` would (and cut off again afterwards),
// the list scrolled to its end, and the time until the new rows are painted is printed for each.
// Settings go to a temporary folder.
#include <unistd.h>

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "SingleDocTemplate.h"

namespace {

constexpr QSize kWindowSize(1280, 800);

// Notes the moment the list's viewport has painted itself with rows in it.
class CFirstRowsPainted : public QObject {
 public:
  CFirstRowsPainted(CKListCtrl& list) : m_list(list) {}

  void Reset() { m_painted = false; }
  void Arm() { m_list.viewport()->installEventFilter(this); }
  bool Painted() const { return m_painted; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::Paint || m_painted || !m_list.model() ||
        m_list.model()->rowCount() == 0) {
      return false;
    }
    // Deliver the paint first, then stop the clock.
    m_list.viewport()->removeEventFilter(this);
    QCoreApplication::sendEvent(watched, event);
    m_painted = true;
    return true;
  }

 private:
  CKListCtrl& m_list;
  bool m_painted = false;
};

int Usage() {
  std::fputs("Usage: bench_open LOG [--repeat N] [--append | --start]\n", stderr);
  return 2;
}

// A "VmRSS"-like line of /proc/self/status, in bytes.
double StatusBytes(const char* key) {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (!status) return 0;
  char line[256];
  double kilobytes = 0;
  const size_t length = std::strlen(key);
  while (std::fgets(line, sizeof line, status)) {
    if (std::strncmp(line, key, length) == 0 && line[length] == ':') {
      kilobytes = std::atof(line + length + 1);
      break;
    }
  }
  std::fclose(status);
  return kilobytes * 1024.0;
}

// Starts the peak resident memory (VmHWM) afresh.
void ResetPeak() {
  if (FILE* clear = std::fopen("/proc/self/clear_refs", "w")) {
    std::fputs("5", clear);
    std::fclose(clear);
  }
}

// Seconds since the process started, from the kernel's record of its start.
double SecondsSinceStart() {
  FILE* stat = std::fopen("/proc/self/stat", "r");
  if (!stat) return 0;
  char text[1024];
  const size_t size = std::fread(text, 1, sizeof text - 1, stat);
  std::fclose(stat);
  text[size] = 0;
  // Field 22 (start time in clock ticks since boot) counts from after the name's ")".
  const char* at = std::strrchr(text, ')');
  for (int field = 2; at && field < 22; ++field) at = std::strchr(at + 1, ' ');
  if (!at) return 0;
  const double started = std::atof(at + 1) / double(sysconf(_SC_CLK_TCK));
  timespec now{};
  clock_gettime(CLOCK_BOOTTIME, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9 - started;
}

// Opens LOG as `ledra LOG` does and prints the seconds from the process's start to its first
// painted rows.
int StartWithLog(const QString& path) {
  CCommandLineInfo cmdInfo;
  if (!cmdInfo.ParseCommandLine({QStringLiteral("ledra"), path})) return 2;
  CLedraApp app;
  if (!app.InitInstance(cmdInfo)) return 1;
  CKListCtrl& list = app.GetDocTemplate()->GetView()->GetListCtrl();
  CFirstRowsPainted painted(list);
  QObject::connect(app.GetDocTemplate(), &CSingleDocTemplate::documentOpened,
                   [&painted] { painted.Arm(); });
  while (!painted.Painted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double seconds = SecondsSinceStart();
  std::printf("start: %.2f s from the process's start to the first painted rows (%d records)\n",
              seconds, app.GetDocTemplate()->GetDocument()->GetLog().GetCount());
  std::fflush(stdout);
  app.GetMainWnd()->close();
  app.ExitInstance();
  return 0;
}

void Settle(int ms) {
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
  QApplication application(argc, argv);
  CLedraApp::SetApplicationIdentity();

  const QStringList arguments = QApplication::arguments();
  QString path;
  int repeat = 1;
  bool append = false;
  bool start = false;
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--append")) {
      append = true;
    } else if (arguments[i] == QLatin1String("--start")) {
      start = true;
    } else if (arguments[i] == QLatin1String("--repeat") && i + 1 < arguments.size()) {
      repeat = std::max(1, arguments[++i].toInt());
    } else if (path.isEmpty() && !arguments[i].startsWith(QLatin1Char('-'))) {
      path = arguments[i];
    } else {
      return Usage();
    }
  }
  if (path.isEmpty()) return Usage();
  if (start) return StartWithLog(path);

  CSingleDocTemplate docTemplate(CCommandTable::String(CCommandTable::IDR_MAINFRAME));
  docTemplate.CreateDocumentFrame();
  docTemplate.NewDocument();
  CMainFrame* frame = docTemplate.GetFrame();
  frame->resize(kWindowSize);
  frame->show();
  QElapsedTimer settle;
  settle.start();
  while (settle.elapsed() < 300) QCoreApplication::processEvents(QEventLoop::AllEvents, 50);

  CKListCtrl& list = docTemplate.GetView()->GetListCtrl();
  CLedraDoc* document = docTemplate.GetDocument();
  CFirstRowsPainted painted(list);
  const double fileBytes = double(QFileInfo(path).size());
  const double megabytes = fileBytes / (1024.0 * 1024.0);
  for (int run = 1; run <= repeat; ++run) {
    bool opened = false;
    bool loaded = false;
    double openSeconds = 0;
    double loadSeconds = 0;
    QElapsedTimer clock;
    // Armed once the new records are in: until then a reopen still paints the old rows.
    auto openedConnection =
        QObject::connect(&docTemplate, &CSingleDocTemplate::documentOpened, [&] {
          opened = true;
          openSeconds = double(clock.nsecsElapsed()) / 1e9;
          painted.Arm();
        });
    auto loadedConnection = QObject::connect(document, &CLedraDoc::loaded, [&] {
      loaded = true;
      loadSeconds = double(clock.nsecsElapsed()) / 1e9;
    });
    painted.Reset();
    if (run > 1) ResetPeak();
    clock.start();
    if (!docTemplate.OpenDocumentFile(path)) return 1;
    while (!painted.Painted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    const int firstRecords = document->GetLog().GetCount();
    while (!loaded) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QObject::disconnect(openedConnection);
    QObject::disconnect(loadedConnection);
    // The records handed back are freed on a thread of their own, the report made anew.
    Settle(1500);
    const double peak = StatusBytes("VmHWM");
    const double resident = StatusBytes("VmRSS");
    std::printf(
        "%s: %.3f s to first painted rows (%d records shown after %.3f s); whole log in %.3f s "
        "(%d records, %.0f MB); resident %.0f MB = %.2f x file",
        run == 1 ? "open" : "reopen", seconds, firstRecords, opened ? openSeconds : 0.0,
        loadSeconds, document->GetLog().GetCount(), megabytes, resident / 1048576.0,
        resident / fileBytes);
    // The first open's peak counts from the start: above it, the program's own on an empty log.
    std::printf("; peak %.0f MB = %.2f x file", peak / 1048576.0, peak / fileBytes);
    std::printf("\n");
    std::fflush(stdout);
  }
  if (!append) return 0;

  // Lines as the billing system writes them: a copy of the log's first lines, written at once
  // into the quiet window, then a few more times while the window is still busy with the last
  // (its integrity report made anew).
  QFile log(path);
  if (!log.open(QIODevice::ReadWrite)) return 1;
  const qint64 size = log.size();
  QByteArray lines = log.read(64 * 1024);
  lines.truncate(lines.lastIndexOf('\n') + 1);
  QScrollBar* rows = list.verticalScrollBar();
  rows->setValue(rows->maximum());
  Settle(1500);
  log.seek(size);
  constexpr int kWrites = 5;
  for (int write = 0; write < kWrites; ++write) {
    const int before = document->GetLog().GetCount();
    QElapsedTimer clock;
    auto grownConnection = QObject::connect(document, &CLedraDoc::rowsAppended, [&] {
      if (document->GetLog().GetCount() > before) painted.Arm();
    });
    painted.Reset();
    clock.start();
    if (log.write(lines) != lines.size() || !log.flush()) return 1;
    while (!painted.Painted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(grownConnection);
    std::printf("append %d: %.3f s from the write of %lld bytes to their %d rows painted%s\n",
                write + 1, seconds, static_cast<long long>(lines.size()),
                document->GetLog().GetCount() - before,
                write == 0 ? "" : " (written 0.1 s after the rows before)");
    std::fflush(stdout);
    Settle(100);
  }
  // The log as it was.
  log.resize(size);
  return 0;
}
