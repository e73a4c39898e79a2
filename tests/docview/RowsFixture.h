#pragma once

#include <QSignalSpy>
#include <QString>
#include <QtTest>
#include <string>
#include <vector>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LogFixture.h"
#include "QtScratchFolder.h"

// One record line of a fixture log, with the values the list's rows are told apart by.
struct RowValues {
  int index;
  int status = 0;  // 0 good, 1 wrong length field, 2 wrong checksum
  std::string member = "M1";
  std::string name = "Ann Lee";
  std::string amount = "1.00";
  std::string start = "2010/05/03 14:07:09";
  std::string client = "7";
};

inline std::string RowLine(const RowValues& row) {
  auto values = PlainValues();
  values[0] = std::to_string(row.index);
  values[2] = row.client;
  values[5] = row.start;
  values[11] = row.member;
  values[19] = row.name;
  values[30] = row.amount;
  std::string line = MakeLine(values);
  if (row.status == 1) line.replace(1, 6, "000001");
  if (row.status == 2)
    line.replace(line.size() - 4, 3, line.compare(line.size() - 4, 3, "000") == 0 ? "001" : "000");
  return line + "\r\n";
}

// A shown view on a document that holds the rows given.
struct RowsFixture {
  CScratchFolder dir;
  CLedraDoc doc;
  CLedraView view;

  RowsFixture() {
    view.SetDocument(&doc);
    view.resize(900, 300);
    view.show();
  }
  void Open(const std::vector<RowValues>& rows, const std::string& extra = {}) {
    std::string bytes;
    for (const RowValues& row : rows) bytes += RowLine(row);
    bytes += extra;
    const QString path = dir.filePath(QStringLiteral("rows.log"));
    WriteFile(path, bytes);
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(opened.wait(10000));
  }
  // The Index column of the shown rows, top to bottom.
  QStringList ShownIndexes() {
    QStringList texts;
    QAbstractItemModel& model = *view.GetListCtrl().model();
    for (int row = 0; row < model.rowCount(); ++row) texts << model.index(row, 0).data().toString();
    return texts;
  }
};
