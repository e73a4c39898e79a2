#pragma once

// What the tests of a followed document and its view share: lines to write and append, an open
// that waits until the whole file is in, and the rows a view shows as texts.
#include <QFile>
#include <QSignalSpy>
#include <QStringList>
#include <QtTest>
#include <string>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LogFixture.h"

inline constexpr int kDocWaitMs = 10000;

// Lines whose names repeat, some longer than others and some sharing their first bytes; every
// third line has a wrong checksum.
inline std::string NamedLines(int first, int count) {
  static const char* const kNames[] = {"Ann Lee", "Bo", "Ann Lee-Whitfield", "Zed", "Ann Lee-Whit"};
  std::string bytes;
  for (int index = first; index < first + count; ++index)
    bytes += FixtureLine(index, index % 3 == 0 ? 2 : 0, kNames[index % 5]);
  return bytes;
}

inline void Append(const QString& path, const std::string& bytes) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
  QCOMPARE(file.write(bytes.data(), qint64(bytes.size())), qint64(bytes.size()));
}

// Opens `path` in `doc` and waits until the whole file is in.
inline bool OpenAndWait(CLedraDoc& doc, const QString& path) {
  QSignalSpy loaded(&doc, &CLedraDoc::loaded);
  return doc.OnOpenDocument(path) && loaded.wait(kDocWaitMs);
}

inline QStringList ShownRows(const CLedraView& view) {
  QStringList rows;
  for (int row = 0; row < view.GetShownCount(); ++row)
    rows << view.GetRowText(ShownRow(row), false);
  return rows;
}
