// All Lines: the lines of a log that are no records (its title, skipped lines, blank lines) shown
// in their places among the records, through the real document, view, inspector and export on
// real files. Off, the list is the list of records as ever; selection, copy, export and totals stay
// with records either way.
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest>

#include "BackgroundJob.h"
#include "DocFixture.h"
#include "GoToDlg.h"
#include "LineInspector.h"
#include "LogExporter.h"
#include "RowsFixture.h"

namespace {

constexpr char kTitle[] = "Usage log of station 7";
// The record of Index 2 with a blank put before its "#": neutralised, skipped.
const std::string kNeutralised = " " + RowLine({2});
constexpr char kTooFew[] = "#12|x|";

// Lines 1 to 9: the title, records 1, 3, 4 and 5 between a neutralised record, a blank line and
// a line of too few fields, and a blank last line.
std::string MixedLog() {
  return std::string(kTitle) + "\r\n" + RowLine({1}) + kNeutralised + RowLine({3}) + "\r\n" +
         RowLine({4}) + kTooFew + "\r\n" + RowLine({5}) + "\r\n";
}

void OpenMixed(RowsFixture& f) {
  const QString path = f.dir.filePath(QStringLiteral("mixed.log"));
  WriteFile(path, MixedLog());
  QVERIFY(OpenAndWait(f.doc, path));
}

// What each row shows: "#Index" for a record, else the line's text in quotes.
QStringList RowsSeen(CLedraView& view) {
  QAbstractItemModel& model = *view.GetListCtrl().model();
  QStringList rows;
  for (int row = 0; row < model.rowCount(); ++row) {
    const QModelIndex first = model.index(row, 0);
    const QVariant text = first.data(CKListCtrl::kRowTextRole);
    rows << (text.isValid() ? QStringLiteral("\"%1\"").arg(text.toString())
                            : QStringLiteral("#") + first.data().toString());
  }
  return rows;
}

const QString kNeutralisedText = QString::fromStdString(kNeutralised).trimmed().prepend(' ');

// Waits until the other lines' job has been applied.
bool ShowsOtherLines(CLedraView& view) {
  return QTest::qWaitFor(
      [&view] { return CBackgroundJob::RunningCount() == 0 && view.GetOtherLines() != nullptr; },
      kDocWaitMs);
}

}  // namespace

class AllLinesTest : public QObject {
  Q_OBJECT

 private slots:
  void OffTheListIsTheRecordsAsBefore() {
    RowsFixture f;
    OpenMixed(f);
    QVERIFY(!f.view.IsAllLines());
    QCOMPARE(RowsSeen(f.view), QStringList({"#1", "#3", "#4", "#5"}));
    QVERIFY(!f.view.GetOtherLines());
    // Turned on and off again: the same rows.
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    f.view.SetAllLines(false);
    QCOMPARE(RowsSeen(f.view), QStringList({"#1", "#3", "#4", "#5"}));
    QCOMPARE(f.view.RecordOfRow(ShownRow(1)).value(), 1);
  }

  void OnTheOtherLinesShowInTheirPlaces() {
    RowsFixture f;
    OpenMixed(f);
    QSignalSpy changed(&f.view, &CLedraView::allLinesChanged);
    f.view.SetAllLines(true);
    QCOMPARE(changed.count(), 1);
    QVERIFY(ShowsOtherLines(f.view));
    QCOMPARE(RowsSeen(f.view),
             QStringList({QStringLiteral("\"%1\"").arg(kTitle), "#1",
                          QStringLiteral("\"%1\"").arg(kNeutralisedText), "#3", "\"\"", "#4",
                          QStringLiteral("\"%1\"").arg(kTooFew), "#5", "\"\""}));
    // Rows and records stay apart: the lines are no records, and counts are of records.
    QCOMPARE(f.view.RecordOfRow(ShownRow(0)).value(), -1);
    QCOMPARE(f.view.RecordOfRow(ShownRow(3)).value(), 1);
    QCOMPARE(f.view.RowOfRecord(RecordPos(3)).value(), 7);
    QCOMPARE(f.view.GetShownCount(), 4);
    QCOMPARE(f.view.ShownRecords(), std::vector<int>({0, 1, 2, 3}));
  }

  // A line that is no record has no image and its text reads muted, lighter than a record's.
  void OtherLinesAreMutedWithoutImage() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    CKListCtrl& list = f.view.GetListCtrl();
    QVERIFY(QTest::qWaitForWindowExposed(&f.view));
    const QImage image = list.viewport()->grab().toImage();
    const int height = list.GetRowHeight();
    const auto darkest = [&](int row, int left, int right) {
      int value = 255;
      for (int y = row * height; y < (row + 1) * height - 1; ++y)
        for (int x = left; x < right; ++x) value = qMin(value, qGray(image.pixel(x, y)));
      return value;
    };
    const auto varies = [&](int row, int left, int right) {
      const QRgb first = image.pixel(left, row * height + 1);
      for (int y = row * height; y < (row + 1) * height - 1; ++y)
        for (int x = left; x < right; ++x)
          if (image.pixel(x, y) != first) return true;
      return false;
    };
    // Row 1 is record 1 with its image; row 0 the title, row 2 the neutralised line.
    QVERIFY(varies(1, 0, CKListCtrl::kImageSize));
    QVERIFY(!varies(0, 0, CKListCtrl::kImageSize));
    QVERIFY(!varies(2, 0, CKListCtrl::kImageSize));
    const int textRight = qMin(image.width(), 400);
    QVERIFY(varies(0, CKListCtrl::kLabelOffset, textRight));
    QVERIFY2(darkest(2, CKListCtrl::kLabelOffset, textRight) >
                 darkest(1, CKListCtrl::kLabelOffset, textRight) + 30,
             "the other line's text is not muted");
  }

  void GoToALineWithoutRecordShowsIt_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("row");  // selected afterwards
    QTest::addColumn<QString>("message");
    QTest::newRow("the title") << "1" << 0 << "";
    QTest::newRow("the neutralised record") << "3" << 2 << "";
    QTest::newRow("the blank line") << "5" << 4 << "";
    QTest::newRow("a record line selects the record") << "4" << 3 << "";
    QTest::newRow("past the end says so") << "10" << -1 << "Line 10 holds no record.";
  }
  void GoToALineWithoutRecordShowsIt() {
    QFETCH(QString, line);
    QFETCH(int, row);
    QFETCH(QString, message);
    RowsFixture f;
    OpenMixed(f);
    CGoToDlg dialog(&f.view);
    dialog.show();
    dialog.SetLineNumberChosen(true);
    QLineEdit* edit = dialog.findChild<QLineEdit*>();
    QTest::keyClicks(edit, line);
    QTest::keyClick(edit, Qt::Key_Return);
    QCOMPARE(dialog.GetMessage(), message);
    if (row < 0) {
      QVERIFY(!f.view.IsAllLines());
      QCOMPARE(f.view.GetSelectedRow().value(), -1);
      return;
    }
    // A record line is a record's row whether All Lines is on or not.
    if (line == QLatin1String("4")) {
      QCOMPARE(f.view.GetSelectedRecord().value(), 1);
      return;
    }
    QVERIFY(f.view.IsAllLines());
    QTRY_COMPARE_WITH_TIMEOUT(f.view.GetSelectedRow().value(), row, kDocWaitMs);
    QCOMPARE(f.view.GetSelectedRecord().value(), -1);
    QVERIFY(f.view.GetSelectedOtherLine() >= 0);
  }

  // A filter or a sort is the user's: Go To leaves it and says where the line shows.
  void GoToALineWithoutRecordKeepsTheFilter() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SortBy(0, 2);
    QCOMPARE(f.view.GoToLine(FileLine(3)), CLedraView::kGoToOtherLineHidden);
    QVERIFY(!f.view.IsAllLines());
    QCOMPARE(f.view.GetSortOrder(), 2);
  }

  void InspectorSaysWhyALineIsNoRecord_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("place");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("text");
    QTest::newRow("title") << 0 << "mixed.log, line 1"
                           << "Title line: no record (text-line: holds no \"|\")." << kTitle;
    QTest::newRow("neutralised record")
        << 2 << "mixed.log, line 3"
        << "Skipped, no record (skipped-line, no-hash: holds a \"|\" but does not begin with "
           "\"#\")."
        << kNeutralisedText;
    QTest::newRow("blank") << 4 << "mixed.log, line 5"
                           << "Blank line: no record."
                           << "";
    QTest::newRow("too few fields")
        << 6 << "mixed.log, line 7"
        << "Skipped, no record (skipped-line, too-few-fields: begins with \"#\" but has fewer "
           "than 37 fields)."
        << kTooFew;
  }
  void InspectorSaysWhyALineIsNoRecord() {
    QFETCH(int, row);
    QFETCH(QString, place);
    QFETCH(QString, why);
    QFETCH(QString, text);
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    const auto lines = f.view.GetOtherLines();
    const long other = f.view.GetListCtrl().model() ? lines->ItemOfRow(row).other : -1;
    QVERIFY(other >= 0);
    const CKOtherLines::Line& line = lines->Get(static_cast<size_t>(other));
    CLineInspector inspector;
    inspector.ShowOtherLine(QStringLiteral("mixed.log"), FileLine(line.line),
                            lines->GetText(static_cast<size_t>(other)),
                            WhyNoRecord(FileLine(line.line), line.kind, line.state),
                            f.view.GetCodePage());
    QCOMPARE(inspector.GetPlaceLabel()->text(), place);
    QCOMPARE(inspector.GetStatusLabel()->text(), why);
    QCOMPARE(inspector.GetRawView()->toPlainText(), text);
    QCOMPARE(inspector.GetLineText(), text);
  }

  // Copy and export take records only, whatever the list shows between them.
  void CopyAndExportWriteRecordsOnly() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    QCOMPARE(f.view.GetRowText(ShownRow(0), false), QString());
    QVERIFY(f.view.GetRowText(ShownRow(1), false).startsWith(QStringLiteral("1\t")));
    CLogExporter exporter;
    CLogExporter::Job job;
    job.log = f.view.GetShownLog();
    job.records = f.view.ShownRecords();
    job.logPath = f.doc.GetPathName();
    job.target = f.dir.filePath(QStringLiteral("shown.csv"));
    QSignalSpy finished(&exporter, &CLogExporter::finished);
    QVERIFY(exporter.Start(job));
    QVERIFY(finished.wait(kDocWaitMs));
    QCOMPARE(finished.at(0).at(0).toInt(), int(CLogExporter::kDone));
    QFile file(job.target);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().trimmed().split('\n');
    QCOMPARE(lines.size(), 1 + 4);  // the titles and the four records
    for (const QByteArray& line : lines) {
      QVERIFY(!line.contains(kTitle));
      QVERIFY(!line.contains(kTooFew));
    }
  }

  // A filter shows records alone; cleared, the other lines are back in their places.
  void FilterShowsRecordsAlone() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    f.view.FilterByCellText(0, QStringLiteral("3"), true);
    QCOMPARE(RowsSeen(f.view), QStringList({"#1", "#4", "#5"}));
    f.view.ClearFilter();
    QVERIFY(ShowsOtherLines(f.view));
    QCOMPARE(RowsSeen(f.view).size(), 9);
  }

  // A filter asked for while the other lines are still being made wins: they never show under it.
  void FilterWhileTheLinesAreMadeKeepsTheFilter() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    f.view.FilterByCellText(0, QStringLiteral("3"), true);
    QTRY_COMPARE_WITH_TIMEOUT(CBackgroundJob::RunningCount(), 0, kDocWaitMs);
    QCoreApplication::processEvents();
    QVERIFY(!f.view.GetOtherLines());
    QCOMPARE(RowsSeen(f.view), QStringList({"#1", "#4", "#5"}));
  }

  // Lines appended while following that are no records show in their places too.
  void AppendedOtherLinesShowInPlace() {
    RowsFixture f;
    OpenMixed(f);
    f.view.SetAllLines(true);
    QVERIFY(ShowsOtherLines(f.view));
    QSignalSpy appended(&f.doc, &CLedraDoc::rowsAppended);
    Append(f.doc.GetPathName(), "-- shift change --\r\n" + RowLine({6}));
    QVERIFY(appended.wait(kDocWaitMs));
    QTRY_COMPARE_WITH_TIMEOUT(RowsSeen(f.view).size(), 11, kDocWaitMs);
    QCOMPARE(RowsSeen(f.view).mid(7), QStringList({"#5", "\"\"", "\"-- shift change --\"", "#6"}));
  }
};

QTEST_MAIN(AllLinesTest)
#include "tst_AllLines.moc"
