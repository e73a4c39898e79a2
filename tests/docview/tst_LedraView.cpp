/*
 * Runs a list view against a real document and compares what the view, its model or the painted
 * rows show with small logs written for the purpose. A test builds its own document and view,
 * writes a log into a scratch folder, opens it through the document and waits for the signal that
 * it has opened before it looks at rows. Shown rows and record positions are separate numbers: the
 * first is a place in the list, the second a place in the log, and they part once the view is
 * sorted. The last test follows one text through the copied row, the copied totals and an exported
 * file.
 */
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QtTest>
#include <memory>

#include "ImageList.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "LineBuilder.h"
#include "LogExporter.h"
#include "LogFixture.h"
#include "LogListModel.h"
#include "QtScratchFolder.h"
#include "TotalsView.h"

namespace {

// Members are destroyed in reverse order, so with doc declared first the view goes before the
// document it was given.
struct ViewFixture {
  CLedraDoc doc;
  CLedraView view;
  ViewFixture() {
    view.SetDocument(&doc);
    view.resize(900, 300);
    view.show();
  }
  void Open(const QString& path) {
    // The spy must exist before the open starts. Its wait() counts only an emission that comes
    // while it runs the event loop, so the open has to end there and not inside OnOpenDocument.
    QSignalSpy opened(&doc, &CLedraDoc::opened);
    QVERIFY(doc.OnOpenDocument(path));
    QVERIFY(opened.wait(10000));
  }
  QAbstractItemModel& Model() { return *view.GetListCtrl().model(); }
};

}  // namespace

class LedraViewTest : public QObject {
  Q_OBJECT

 private slots:
  // Qt Test runs this before each test function, so the rows.log of one test never meets the
  // rows.log of another.
  void init() {
    m_dir = std::make_unique<CScratchFolder>();
    QVERIFY(m_dir->isValid());
  }
  void cleanup() { m_dir.reset(); }  // kept when the function failed

  void ShowsTheColumnsWithTitlesFormatsAndWidths() {
    ViewFixture f;
    QCOMPARE(f.Model().columnCount(), 28);
    QCOMPARE(f.Model().rowCount(), 0);
    struct {
      int column;
      const char* title;
      Qt::Alignment format;
      int width;
    } const expected[] = {
        {0, "Index", Qt::AlignLeft, 70},       {3, "Client", Qt::AlignHCenter, 40},
        {5, "Acc.", Qt::AlignRight, 50},       {7, "Amount", Qt::AlignRight, 50},
        {9, "Member ID.", Qt::AlignLeft, 100}, {18, "Address", Qt::AlignLeft, 200},
        {27, "Emp. Name", Qt::AlignLeft, 120}};
    for (const auto& c : expected) {
      QCOMPARE(f.Model().headerData(c.column, Qt::Horizontal).toString(), QString(c.title));
      QCOMPARE(f.Model()
                   .headerData(c.column, Qt::Horizontal, Qt::TextAlignmentRole)
                   .value<Qt::Alignment>(),
               c.format);
      QCOMPARE(f.view.GetListCtrl().GetColumnWidth(c.column), c.width);
    }
    // The seven widths checked above make 630 of the 2230 pixels; the sum guards the other 21
    // columns, where a single changed width would show.
    int total = 0;
    for (int column = 0; column < 28; ++column)
      total += f.view.GetListCtrl().GetColumnWidth(column);
    QCOMPARE(total, 2230);
  }

  void RowsCarryIndexStatusAndTexts() {
    ViewFixture f;
    const QString path = m_dir->filePath("rows.log");
    // Four lines but three records: the junk line gives no row, and the rows keep the order of the
    // file, not of the Index.
    WriteFile(path, FixtureLine(7) + "junk|\n" + FixtureLine(3, 1) + FixtureLine(9, 2));
    f.Open(path);
    QCOMPARE(f.Model().rowCount(), 3);
    const int indexes[] = {7, 3, 9};
    for (int row = 0; row < 3; ++row) {
      QCOMPARE(f.Model().index(row, 0).data().toString(), QString::number(indexes[row]));
      QCOMPARE(f.Model().index(row, 0).data(CLogListModel::kDataValueRole).toUInt(),
               uint(indexes[row]));
      // The records were written with the statuses 0, 1 and 2 in turn, so the picture number
      // equals the row here, whatever the Index is.
      QCOMPARE(f.Model().index(row, 0).data(Qt::DecorationRole).toInt(), row);
    }
    QCOMPARE(f.Model().index(0, 6).data().toString(), QStringLiteral("1:05:09"));
    QCOMPARE(f.Model().index(0, 10).data().toString(), QStringLiteral("Ann Lee"));
    // Opening it again shows each record once.
    f.Open(path);
    QCOMPARE(f.Model().rowCount(), 3);
  }

  void RowImagesFollowTheStatus() {
    ViewFixture f;
    const QString path = m_dir->filePath("images.log");
    WriteFile(path, FixtureLine(1, 0) + FixtureLine(2, 1) + FixtureLine(3, 2));
    f.Open(path);
    QTRY_VERIFY(f.doc.IsIdle());  // what the open started has ended
    CKListCtrl& list = f.view.GetListCtrl();
    // The viewport is grabbed, not the whole list, because visualRect gives its rectangles in
    // viewport coordinates.
    const QImage grab = list.viewport()->grab().toImage();
    const QImage strip(QStringLiteral(":/ledra/rows.png"));
    QVERIFY(!strip.isNull());
    for (int row = 0; row < 3; ++row) {
      const QRect cell = list.visualRect(f.Model().index(row, 0));
      // The centre of each picture is opaque: it shows as drawn.
      QCOMPARE(grab.pixelColor(cell.left() + 8, cell.top() + 8), strip.pixelColor(row * 16 + 8, 8));
    }
  }

  void CodePageDecodesTheBytes() {
    ViewFixture f;
    const QString path = m_dir->filePath("bytes.log");
    // The space after \xe9 also ends the escape; a hex digit in its place would be read as part of
    // it.
    WriteFile(path, FixtureLine(1, 0, "Jos\xe9 L\x81"));
    f.Open(path);
    // Byte 0x81 has no character in the code page the view starts with and shows as U+FFFD. CP1251
    // has one for it and reads 0xE9 as another letter, so both bytes change without opening the
    // file again.
    QCOMPARE(f.Model().index(0, 10).data().toString(), QStringLiteral(u"José L\uFFFD"));
    f.view.SetCodePage(*CKCodePage::Find("CP1251"));
    QCOMPARE(f.Model().index(0, 10).data().toString(), QStringLiteral(u"Josй LЃ"));
  }

  void WholeStampFitsItsColumn() {
    ViewFixture f;
    CKListCtrl& list = f.view.GetListCtrl();
    // Starts as true, so the test also fails if FitCellText never sets it.
    bool shortened = true;
    CKListCtrl::FitCellText(QFontMetrics(list.font()), QStringLiteral("2010/05/03-14:07:09"),
                            list.GetColumnWidth(1), &shortened);
    QVERIFY(!shortened);
  }

  void ListCoversTheViewAndScrollsItself() {
    ViewFixture f;
    f.view.resize(640, 240);
    CKListCtrl& list = f.view.GetListCtrl();
    // Each size is applied once the view has laid itself out again.
    QTRY_COMPARE(list.geometry(), f.view.viewport()->rect());
    QVERIFY(list.horizontalScrollBar()->isVisible());  // 2230 pixels of columns
    QVERIFY(!f.view.horizontalScrollBar()->isVisible());
    f.view.resize(1200, 400);
    QTRY_COMPARE(list.geometry(), f.view.viewport()->rect());
    f.view.resize(80, 80);  // below 100 x 100 the view's own bars appear
    QTRY_VERIFY(f.view.horizontalScrollBar()->isVisible());
  }

  void FileGoneBeforeTheLoadGivesAnEmptyList() {
    ViewFixture f;
    const QString first = m_dir->filePath("first.log");
    WriteFile(first, FixtureLine(1));
    f.Open(first);
    const QString gone = m_dir->filePath("gone.log");
    WriteFile(gone, FixtureLine(2));
    // The file still passes the check here; it vanishes between the check and the load.
    QVERIFY(CDocument::ReadProblem(gone).isEmpty());
    QFile::remove(gone);
    CKRLog loaded;
    QCOMPARE(loaded.Load(QFile::encodeName(gone).constData()), int{kLoadCannotOpen});
    // ReplaceLog sends no update of its own, so the views are told last, once both the empty log
    // and the new name are in place.
    f.doc.ReplaceLog(loaded);
    f.doc.SetPathName(gone);
    f.doc.UpdateAllViews();
    QCOMPARE(f.Model().rowCount(), 0);
    QCOMPARE(f.doc.GetTitle(), QStringLiteral("gone.log"));
  }

  // The row signals name the shown row, not the record, and carry it as its own type through a
  // direct and a queued connection alike.
  void RowSignalsCarryTheShownRow() {
    ViewFixture f;
    const QString path = m_dir->filePath("rows.log");
    WriteFile(path, FixtureLine(7) + FixtureLine(3) + FixtureLine(9));
    f.Open(path);
    f.view.SortBy(0, 2);  // Index descending: the rows show records 2, 0, 1
    QCOMPARE(f.view.RecordOfRow(ShownRow(1)).value(), 0);
    QCOMPARE(f.view.RowOfRecord(RecordPos(0)).value(), 1);
    // Record 0 now stands in row 1, so a signal that carried the record by mistake would give 0
    // and fail below.
    QVERIFY(f.view.SelectRecord(RecordPos(0)));
    QCOMPARE(f.view.GetSelectedRow().value(), 1);

    QSignalSpy activated(&f.view, &CLedraView::rowActivated);
    QSignalSpy menu(&f.view, &CLedraView::rowMenuRequested);
    QObject receiver;
    QList<ShownRow> queued;
    // A queued call copies its argument through Qt's meta-type system, which a direct call does
    // not need; both ways are therefore tried.
    connect(
        &f.view, &CLedraView::rowActivated, &receiver,
        [&queued](ShownRow row) { queued.append(row); }, Qt::QueuedConnection);
    CKListCtrl& list = f.view.GetListCtrl();
    list.setFocus();
    QTest::keyClick(&list, Qt::Key_Return);
    QCOMPARE(activated.count(), 1);
    QCOMPARE(activated.at(0).at(0).value<ShownRow>(), ShownRow(1));
    // The queued call still waits in the event loop; the next check runs the loop and lets it
    // arrive.
    QVERIFY(queued.isEmpty());
    QTRY_COMPARE(queued.size(), 1);
    QCOMPARE(queued.constFirst().value(), 1);

    QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
    QCOMPARE(menu.count(), 1);
    // The row is the second argument of this signal, but the first of rowActivated.
    QCOMPARE(menu.at(0).at(1).value<ShownRow>(), ShownRow(1));
    QCOMPARE(f.view.RecordOfRow(menu.at(0).at(1).value<ShownRow>()), RecordPos(0));
  }

  // A tab in a text is written as the export writes it wherever the text leaves as
  // tab-separated text: the copied row, the copied totals and the exported file.
  void TabInATextIsEscapedAlikeInCopiesAndExports() {
    auto values = PlainValues();
    values[25 - 1] = "anna";
    values[26 - 1] = "Anna\tBerg\\";  // Emp. Name, the last column
    const QString path = m_dir->filePath("tab.log");
    WriteFile(path, MakeLine(values) + "\n");
    ViewFixture f;
    f.Open(path);
    // The tab becomes a backslash and a t, and the backslash is doubled, so the two stay distinct
    // when read back.
    const QString escaped = QStringLiteral("Anna\\tBerg\\\\");

    const QStringList row = f.view.GetRowText(ShownRow(0), false).split(QLatin1Char('\t'));
    // A raw tab in the name would split it and give 29 pieces.
    QCOMPARE(row.size(), 28);
    QCOMPARE(row.last(), escaped);

    CTotalsView totals;
    totals.SetKey(TotalsKey::kEmployee);
    // The totals arrive by signal, so the spy is set before SetRecords hands over the source of
    // the records.
    QSignalSpy shown(&totals, &CTotalsView::totalsShown);
    totals.show();
    totals.SetRecords([&f] { return CTotalsView::Shown{f.doc.GetLogShared(), std::nullopt, {}}; });
    QVERIFY(shown.wait(10000));
    totals.Copy();
    const QStringList group =
        QApplication::clipboard()->text().split(QLatin1Char('\n')).at(1).split(QLatin1Char('\t'));
    // The label joins the ID and the name; only the name's part is escaped here, as "anna" holds
    // neither a tab nor a backslash.
    QCOMPARE(group.at(CTotalsModel::kLabel), QStringLiteral("anna (") + escaped + ")");
    totals.SetRecords({});

    CLogExporter exporter;
    QSignalSpy finished(&exporter, &CLogExporter::finished);
    CLogExporter::Job job;
    job.log = f.doc.GetLogShared();
    // Records are named by their position in the log; 0 is the only one.
    job.records = {0};
    job.format = ExportFormat::kColumnsTsv;
    job.logPath = path;
    job.target = m_dir->filePath("tab.tsv");
    QVERIFY(exporter.Start(job));
    QVERIFY(finished.wait(10000));
    QCOMPARE(finished.at(0).at(0).toInt(), int(CLogExporter::kDone));
    QFile exported(job.target);
    QVERIFY(exported.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = exported.readAll().split('\n');
    QCOMPARE(lines.at(1).split('\t').last(), escaped.toUtf8());
  }

 private:
  std::unique_ptr<CScratchFolder> m_dir;
};

// Makes the main function with the application object that widgets need. The .moc include after it
// is required because a class with Q_OBJECT is defined in this source file.
QTEST_MAIN(LedraViewTest)
#include "tst_LedraView.moc"
