// bench_keep_up: how long the Totals window, the Timeline and Find take to answer in the real
// main window, on a still log and on the same log while lines are appended to it, with and
// without a filter. Each answer is timed from the command (View > Totals, View > Timeline, Find
// Next) to the first result shown: the totals table, the drawn hours, "Not found" or the count.
//
//   bench_keep_up LOG [--lines N] [--every MS] [--filter TEXT]
//
// While growing, N lines (default 2) are appended to LOG every MS milliseconds (default 100);
// LOG is cut back to its size afterwards. Settings go to a temporary folder.
#include <unistd.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>

#include "BackgroundJob.h"
#include "CommandTable.h"
#include "FindBar.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineBuilder.h"
#include "MainFrame.h"
#include "SingleDocTemplate.h"
#include "TimelineBar.h"
#include "TimelineView.h"
#include "TotalsBar.h"
#include "TotalsView.h"

namespace {

using C = CCommandTable;
constexpr QSize kWindowSize(1280, 800);
constexpr double kGiveUpSeconds = 600;

int Usage() {
  std::fputs("Usage: bench_keep_up LOG [--lines N] [--every MS] [--filter TEXT]\n", stderr);
  return 2;
}

// Runs the event loop until `done` holds; the seconds it took, or -1 when it gave up.
double WaitFor(const std::function<bool()>& done) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > kGiveUpSeconds * 1000) return -1;
    QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
  }
  return double(clock.nsecsElapsed()) / 1e9;
}

// Appends `lines` record lines to `path` every `everyMs`, with Index values going on from `next`.
class CAppender : public QObject {
 public:
  CAppender(QString path, int lines, int everyMs, int next)
      : m_path(std::move(path)), m_lines(lines), m_next(next) {
    m_timer.setInterval(everyMs);
    connect(&m_timer, &QTimer::timeout, this, &CAppender::Append);
  }
  void Start() { m_timer.start(); }
  void Stop() { m_timer.stop(); }
  int Appended() const { return m_appended; }

 private:
  void Append() {
    std::string bytes;
    auto values = PlainValues();
    for (int i = 0; i < m_lines; ++i, ++m_next) {
      values[0] = std::to_string(m_next);
      values[19] = m_next % 3 == 0 ? "Ann Lee" : "Bo Tan";
      bytes += MakeLine(values) + "\n";
    }
    QFile file(m_path);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) {
      file.write(bytes.data(), qint64(bytes.size()));
      m_appended += m_lines;
    }
  }

  QString m_path;
  int m_lines;
  int m_next;
  int m_appended = 0;
  QTimer m_timer;
};

struct Figures {
  double totals = -1;
  double timeline = -1;
  double findNothing = -1;
  double findCount = -1;
};

Figures Measure(CSingleDocTemplate& docTemplate, const QString& filter) {
  CMainFrame* frame = docTemplate.GetFrame();
  CLedraView* view = docTemplate.GetView();
  Figures figures;

  // The filter's rows first, whatever the log does meanwhile.
  FilterSpec spec;
  spec.text = filter;
  const unsigned basis = view->GetRowsBasis();
  view->SetFilterSpec(spec);
  if (WaitFor([&] { return view->GetRowsBasis() != basis; }) < 0) return figures;

  CTotalsView& totals = docTemplate.GetTotalsBar()->GetTotalsView();
  bool shown = false;
  auto connection = QObject::connect(&totals, &CTotalsView::totalsShown, [&] { shown = true; });
  frame->GetAction(C::ID_VIEW_TOTALS)->trigger();
  figures.totals = WaitFor([&] { return shown; });
  QObject::disconnect(connection);
  frame->GetAction(C::ID_VIEW_TOTALS)->trigger();  // hidden again: it computes nothing

  CTimelineView& timeline = docTemplate.GetTimelineBar()->GetTimelineView();
  bool built = false;
  connection = QObject::connect(&timeline, &CTimelineView::built, [&] { built = true; });
  frame->GetAction(C::ID_VIEW_TIMELINE)->trigger();
  figures.timeline = WaitFor([&] { return built; });
  QObject::disconnect(connection);
  frame->GetAction(C::ID_VIEW_TIMELINE)->trigger();

  view->ShowFindBar();
  CFindBar& bar = *view->GetFindBar();
  const auto find = [&](const QString& text, const QString& answer) {
    bar.GetTextEdit()->setText(text);
    view->FindNext(true);
    return WaitFor(
        [&] { return view->GetFindMatches() != nullptr && bar.GetStatus().startsWith(answer); });
  };
  figures.findNothing = find(QStringLiteral("zq nowhere"), QStringLiteral("Not found"));
  figures.findCount = find(QStringLiteral("Lee"), QStringLiteral("match"));
  bar.hide();
  return figures;
}

void Print(const char* what, const Figures& figures, int records) {
  std::printf(
      "%-28s totals %6.2f s  timeline %6.2f s  find nothing %6.2f s  find count %6.2f s"
      "  (%d records)\n",
      what, figures.totals, figures.timeline, figures.findNothing, figures.findCount, records);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char* argv[]) {
  QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
  QApplication application(argc, argv);
  CLedraApp::SetApplicationIdentity();

  const QStringList arguments = QApplication::arguments();
  QString path;
  int lines = 2;
  int everyMs = 100;
  QString filter = QStringLiteral("Lee");
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--lines") && i + 1 < arguments.size()) {
      lines = std::max(1, arguments[++i].toInt());
    } else if (arguments[i] == QLatin1String("--every") && i + 1 < arguments.size()) {
      everyMs = std::max(1, arguments[++i].toInt());
    } else if (arguments[i] == QLatin1String("--filter") && i + 1 < arguments.size()) {
      filter = arguments[++i];
    } else if (path.isEmpty() && !arguments[i].startsWith(QLatin1Char('-'))) {
      path = arguments[i];
    } else {
      return Usage();
    }
  }
  if (path.isEmpty()) return Usage();
  const qint64 size = QFileInfo(path).size();

  CSingleDocTemplate docTemplate(CCommandTable::String(CCommandTable::IDR_MAINFRAME));
  docTemplate.CreateDocumentFrame();
  docTemplate.NewDocument();
  docTemplate.GetFrame()->resize(kWindowSize);
  docTemplate.GetFrame()->show();
  CLedraDoc* document = docTemplate.GetDocument();
  bool loaded = false;
  QObject::connect(document, &CLedraDoc::loaded, [&] { loaded = true; });
  if (!docTemplate.OpenDocumentFile(path)) return 1;
  const double open = WaitFor([&] { return loaded && document->IsIdle(); });
  const int records = document->GetLog().GetCount();
  std::printf("opened in %.2f s: %d records\n", open, records);

  Print("still, every record", Measure(docTemplate, QString()), document->GetLog().GetCount());
  Print("still, filtered", Measure(docTemplate, filter), document->GetLog().GetCount());

  CAppender appender(path, lines, everyMs, records + 1);
  appender.Start();
  // Measured once the appended lines come in as they are written.
  const double firstTail = WaitFor([&] { return document->GetLog().GetCount() > records; });
  std::printf("the first appended lines came in after %.2f s\n", firstTail);
  Print("growing, every record", Measure(docTemplate, QString()), document->GetLog().GetCount());
  Print("growing, filtered", Measure(docTemplate, filter), document->GetLog().GetCount());
  appender.Stop();
  std::printf("appended %d lines, %d every %d ms\n", appender.Appended(), lines, everyMs);

  docTemplate.GetFrame()->close();
  QCoreApplication::processEvents();
  if (truncate(QFile::encodeName(path).constData(), size) != 0) std::perror("truncate");
  return 0;
}
