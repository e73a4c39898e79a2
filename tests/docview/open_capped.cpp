// Opens GOOD, then BIG with the address space capped so that BIG's records cannot fit, as the
// viewer's document does it. Exit status 0 when the second open failed with the out-of-memory
// warning and the document kept GOOD's records; the outcome is printed on stderr.
//
//   open_capped GOOD BIG SPARE_MB
#include <sys/resource.h>

#include <QApplication>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdio>

#include "FileName.h"
#include "LedraDoc.h"

namespace {

long VirtualBytes() {
  long pages = 0;
  long resident = 0;
  if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) pages = 0;
    std::fclose(statm);
  }
  return pages * 4096;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) return 2;
  QApplication application(argc, argv);
  CLedraDoc doc;
  // BIG in one step: the records of a first part would fit and show.
  doc.SetFirstPartBytes(UINT64_MAX);
  const QString good = FileNameFromBytes(argv[1]);
  QSignalSpy opened(&doc, &CLedraDoc::opened);
  if (!doc.OnOpenDocument(good) || !opened.wait(10000)) return 3;

  QString warning;
  QTimer closer;
  QObject::connect(&closer, &QTimer::timeout, [&warning] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      warning = box->text();
      box->close();
    }
  });
  closer.start(10);

  rlimit limit{};
  getrlimit(RLIMIT_AS, &limit);
  limit.rlim_cur = rlim_t(VirtualBytes() + std::atol(argv[3]) * (1L << 20));
  setrlimit(RLIMIT_AS, &limit);

  QSignalSpy failed(&doc, &CLedraDoc::openFailed);
  const bool started = doc.OnOpenDocument(FileNameFromBytes(argv[2]));
  const bool ended = started && (failed.count() > 0 || failed.wait(20000));
  // Every job has ended and delivered: a late delivery of records would show now.
  const bool idle = QTest::qWaitFor([&doc] { return doc.IsIdle(); }, 20000);
  const bool kept = doc.GetLog().GetCount() > 0 && doc.GetPathName() == good;
  std::fprintf(stderr, "started %d failed %d idle %d opened %d kept %d warning \"%s\"\n", started,
               ended, idle, int(opened.count()), kept, qPrintable(warning));
  const bool warned = warning.startsWith(QStringLiteral("Not enough memory to open "));
  return ended && idle && kept && warned ? 0 : 1;
}
