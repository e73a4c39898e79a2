// bench_open: the time from the open request to the first painted rows of a log, measured in the
// real main window (document, frame and view), as a person waits for it.
//
//   bench_open LOG [--repeat N]
//
// Run 1 opens the log in the empty window of a fresh start; runs 2 to N open it again over the
// rows shown, as File Open does (the shown records stay until the new ones have arrived). Prints
// one line per run, in seconds. Settings go to a temporary folder.
#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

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
  std::fputs("Usage: bench_open LOG [--repeat N]\n", stderr);
  return 2;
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
  for (qsizetype i = 1; i < arguments.size(); ++i) {
    if (arguments[i] == QLatin1String("--repeat") && i + 1 < arguments.size()) {
      repeat = std::max(1, arguments[++i].toInt());
    } else if (path.isEmpty() && !arguments[i].startsWith(QLatin1Char('-'))) {
      path = arguments[i];
    } else {
      return Usage();
    }
  }
  if (path.isEmpty()) return Usage();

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
  CFirstRowsPainted painted(list);
  const double megabytes = double(QFileInfo(path).size()) / (1024.0 * 1024.0);
  for (int run = 1; run <= repeat; ++run) {
    bool loaded = false;
    double loadSeconds = 0;
    QElapsedTimer clock;
    // Armed once the new records are in: until then a reopen still paints the old rows.
    auto connection = QObject::connect(&docTemplate, &CSingleDocTemplate::documentOpened, [&] {
      loaded = true;
      loadSeconds = double(clock.nsecsElapsed()) / 1e9;
      painted.Arm();
    });
    painted.Reset();
    clock.start();
    if (!docTemplate.OpenDocumentFile(path)) return 1;
    while (!painted.Painted()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    const double seconds = double(clock.nsecsElapsed()) / 1e9;
    QObject::disconnect(connection);
    std::printf("%s: %.3f s to first painted rows (loaded in %.3f s; %d records, %.0f MB)\n",
                run == 1 ? "open" : "reopen", seconds, loaded ? loadSeconds : 0.0,
                docTemplate.GetDocument()->GetLog().GetCount(), megabytes);
    std::fflush(stdout);
  }
  return 0;
}
