// bench_since: what remembering the logs seen costs an open. The document opens LOG as File Open
// does, and the clock runs from the open request until the log is in (loaded) and until its
// fingerprints are kept (and compared with those kept before, when there are any).
//
//   bench_since LOG [--repeat N]
//
// Per round: "first" opens LOG with nothing kept of it, "seen" opens it again (its fingerprints
// kept by "first"), "off" opens it with Remember Logs Seen off. Prints the seconds of every run
// and the medians, and "seen" against "first". The fingerprints go to a temporary folder.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "LedraDoc.h"
#include "LogEvidence.h"

namespace {

struct Run {
  double loaded = 0;  // seconds from the open request to the whole log in
  double kept = 0;    // ... to its fingerprints kept (off: the same as loaded)
};

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

Run Open(CLedraDoc& document, const QString& path) {
  Run run;
  QEventLoop loop;
  QElapsedTimer clock;
  const bool remembering = document.GetEvidence()->IsRemembering();
  bool loaded = false;
  bool kept = false;
  const auto loadedConnection = QObject::connect(&document, &CLedraDoc::loaded, &loop, [&] {
    run.loaded = double(clock.nsecsElapsed()) / 1e9;
    loaded = true;
    if (!remembering) loop.quit();
  });
  const auto keptConnection =
      QObject::connect(document.GetEvidence(), &CLogEvidence::stored, &loop, [&] {
        run.kept = double(clock.nsecsElapsed()) / 1e9;
        kept = true;
        if (loaded) loop.quit();
      });
  clock.start();
  if (!document.OnOpenDocument(path)) return run;
  if (!loaded || (remembering && !kept)) loop.exec();
  if (!remembering) run.kept = run.loaded;
  QObject::disconnect(loadedConnection);
  QObject::disconnect(keptConnection);
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fputs("Usage: bench_since LOG [--repeat N]\n", stderr);
    return 2;
  }
  int repeat = 3;
  for (int i = 2; i + 1 < argc; ++i)
    if (std::strcmp(argv[i], "--repeat") == 0) repeat = std::max(1, std::atoi(argv[i + 1]));
  QApplication application(argc, argv);
  const QString path = QString::fromLocal8Bit(argv[1]);
  QTemporaryDir folder;
  CLedraDoc document;
  CLogEvidence& evidence = *document.GetEvidence();
  evidence.SetStoreFolder(folder.filePath(QStringLiteral("seen")));
  std::vector<double> first[2], seen[2], off;
  std::printf("%-6s %10s %10s\n", "run", "loaded s", "kept s");
  for (int round = 0; round < repeat; ++round) {
    evidence.SetRemembering(true);
    QFile::remove(evidence.SealPathOf(path));
    const Run a = Open(document, path);
    const Run b = Open(document, path);
    evidence.SetRemembering(false);
    const Run c = Open(document, path);
    std::printf("%-6s %10.3f %10.3f\n%-6s %10.3f %10.3f\n%-6s %10.3f %10s\n", "first", a.loaded,
                a.kept, "seen", b.loaded, b.kept, "off", c.loaded, "-");
    first[0].push_back(a.loaded);
    first[1].push_back(a.kept);
    seen[0].push_back(b.loaded);
    seen[1].push_back(b.kept);
    off.push_back(c.loaded);
  }
  const double firstKept = Median(first[1]);
  const double seenKept = Median(seen[1]);
  std::printf("median: first %.3f s (in %.3f), seen %.3f s (in %.3f), off %.3f s\n", firstKept,
              Median(first[0]), seenKept, Median(seen[0]), Median(off));
  std::printf("seen against first: %+.1f %%; first against off: %+.1f %%\n",
              (seenKept / firstKept - 1) * 100, (firstKept / Median(off) - 1) * 100);
  return 0;
}
