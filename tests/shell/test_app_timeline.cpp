// The Timeline as a person uses it on the sample log: Ctrl+L shows it, the bad lines stand out in
// red, a click selects a row, a drag sets the filter's days, and it follows a growing log.
#include <QApplication>
#include <QFile>
#include <QSignalSpy>
#include <QToolTip>
#include <QtTest>
#include <algorithm>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "TextContrast.h"
#include "TimelineBar.h"
#include "TimelineView.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
constexpr int kWaitMs = 10000;
constexpr QRgb kMark = 0xd00000;

// Pixels of the mark colour in the band below the bars.
int MarkPixels(QWidget& widget) {
  // grab() renders the widget itself, so windows lying over it do not disturb the count.
  const QImage image = widget.grab().toImage();
  int count = 0;
  // Starts two thirds of the way down: in an image 300 pixels high, rows 200 to 299 are counted.
  // The mask below drops the alpha byte, which kMark does not have.
  for (int y = image.height() * 2 / 3; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xffffff) == kMark) ++count;
  return count;
}

}  // namespace

class TestAppTimeline : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    QSettings().clear();
    m_folder = std::make_unique<CScratchFolder>();
    m_log = m_folder->filePath("shop.log");
    QVERIFY(QFile::copy(QStringLiteral(LEDRA_SAMPLE_LOG), m_log));
    m_app = std::make_unique<CLedraApp>();
    QVERIFY(m_app->InitInstance(CCommandLineInfo()));
    QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
    QVERIFY(m_app->OpenDocumentFile(m_log));
    QVERIFY(opened.wait(kWaitMs));
  }
  void cleanup() {
    if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
    m_app->ExitInstance();
    m_app.reset();
    m_folder.reset();
  }

  void showsTheLogWithItsBadLinesMarked() {
    CTimelineView& timeline = ShowTimeline();
    // The sample's 300 records, one day from 08:00 to 20:00, 13 of them bad.
    const std::vector<CKTimeline::Hour> hours = timeline.GetTimeline().Hours();
    QCOMPARE(timeline.GetTimeline().RecordCount(), uint64_t{300});
    // Both end hours count: 8 to 20 makes 20 - 8 + 1 = 13 entries. That the bad lines also number
    // 13 is a coincidence.
    QCOMPARE(hours.size(), size_t{13});
    uint64_t bad = 0;
    for (const CKTimeline::Hour& hour : hours) bad += hour.bad;
    QCOMPARE(bad, uint64_t{13});
    // The sample's three shifts each work the whole day.
    const std::vector<CKTimeline::ShiftRun> shifts = timeline.GetTimeline().Shifts();
    // A failed QCOMPARE returns from the test, so the indexing below is reached with exactly three
    // entries.
    QCOMPARE(shifts.size(), size_t{3});
    QCOMPARE(shifts[0].records + shifts[1].records + shifts[2].records, uint64_t{300});
    QVERIFY(MarkPixels(timeline) > 0);
    QVERIFY(m_app->GetMainWnd()->GetAction(C::ID_VIEW_TIMELINE)->isChecked());
  }

  void clickSelectsARowAndDragSetsTheDays() {
    CTimelineView& timeline = ShowTimeline();
    CLedraView* view = m_app->GetDocTemplate()->GetView();
    const QPoint middle(timeline.width() / 2, timeline.height() / 2);
    QTest::mouseClick(&timeline, Qt::LeftButton, {}, middle);
    QVERIFY(view->GetSelectedRecord().value() > 0);
    // The drag runs from 10 pixels inside the left edge to 10 pixels inside the right. The log
    // covers a single day, so both ends give the same date.
    QTest::mousePress(&timeline, Qt::LeftButton, {}, QPoint(10, middle.y()));
    QTest::mouseMove(&timeline, QPoint(timeline.width() - 10, middle.y()));
    QTest::mouseRelease(&timeline, Qt::LeftButton, {}, QPoint(timeline.width() - 10, middle.y()));
    QCOMPARE(view->GetFilterSpec().startFrom, QDate(2010, 5, 3));
    QCOMPARE(view->GetFilterSpec().startTo, QDate(2010, 5, 3));
  }

  void followsTheGrowingLog() {
    CTimelineView& timeline = ShowTimeline();
    const std::vector<CKTimeline::Hour> before = timeline.GetTimeline().Hours();
    QFile file(m_log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // readLine() keeps the newline, so what is appended later is a complete line.
    const QByteArray firstLine = file.readLine();
    file.close();
    QSignalSpy appended(m_app->GetDocTemplate()->GetDocument(), &CLedraDoc::rowsAppended);
    QVERIFY(file.open(QIODevice::Append));
    file.write(firstLine);  // one more session in the first hour
    // Closing flushes QFile's buffer; until then the app may find nothing new in the file.
    file.close();
    QVERIFY(appended.wait(kWaitMs));
    // The document's signal does not promise that the timeline has caught up, so the count is
    // polled: 300 + 1 = 301.
    QTRY_COMPARE_WITH_TIMEOUT(timeline.GetTimeline().RecordCount(), uint64_t{301}, kWaitMs);
  }

  // Under a dark palette the money line still stands out from the chart's base: its green
  // strokes contrast with it as a line must (3:1).
  void moneyLineReadsOnADarkPalette() {
    QPalette dark;
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
      dark.setColor(group, QPalette::Base, QColor(35, 38, 41));
      dark.setColor(group, QPalette::Window, QColor(49, 54, 59));
      dark.setColor(group, QPalette::Text, QColor(239, 240, 241));
      dark.setColor(group, QPalette::WindowText, QColor(239, 240, 241));
    }
    QApplication::setPalette(dark);
    CTimelineView& timeline = ShowTimeline();
    QVERIFY(timeline.GetTimeline().RecordCount() > 0);
    const QImage image = timeline.grab().toImage();
    const QColor base = timeline.palette().color(QPalette::Base);
    QApplication::setPalette(QPalette());
    double best = 1.0;
    int green = 0;
    // The plot only: the shift lanes above it, the marks below and the money scale beside it
    // are coloured too.
    const QRect plot = timeline.PlotArea();
    for (int y = plot.top(); y <= plot.bottom(); ++y) {
      for (int x = plot.left(); x <= plot.right(); ++x) {
        const QColor pixel(image.pixel(x, y));
        if (pixel.green() < pixel.red() + 40 || pixel.green() < pixel.blue() + 40) continue;
        ++green;
        best = std::max(best, TextContrast::Ratio(pixel, base));
      }
    }
    QVERIFY(green > 20);
    QVERIFY2(best >= 3.0, qPrintable(QString::number(best)));
  }

  // Around the chart: the lanes named by their shifts, the hours of the day with its date under
  // them, the sessions scale from 0 to the busiest hour's 47 and the money scale from 0.00.
  void labelsTheLanesTheAxisAndTheScales() {
    CTimelineView& timeline = ShowTimeline();
    const QStringList labels = timeline.LabelTexts();
    for (const CKTimeline::ShiftRun& run : timeline.GetTimeline().Shifts())
      QVERIFY2(labels.contains(QStringLiteral("Shift %1").arg(run.shiftId)),
               qPrintable(labels.join(u'|')));
    for (const char* text :
         {"08:00", "2010-05-03", "0", "47", "0.00", "sessions and money per hour"})
      QVERIFY2(labels.contains(QLatin1String(text)), qPrintable(text + (": " + labels.join(u'|'))));
    // The hours stand in order, up to the last bar's (every hour or every few, as room allows).
    QStringList hours;
    for (const QString& label : labels)
      if (label.size() == 5 && label[2] == u':') hours << label;
    QVERIFY(hours.size() >= 4);
    QStringList sorted = hours;
    sorted.sort();
    QCOMPARE(hours, sorted);
    QVERIFY2(hours.back() >= QStringLiteral("20:00"), qPrintable(hours.join(u'|')));
  }

  // A bar's tooltip tells its hour and figures; off the bars there is none.
  void tooltipTellsTheFiguresOfTheBar() {
    CTimelineView& timeline = ShowTimeline();
    // The sample's hours 08:00 to 20:00 share the plot's width: the middle of the fourth.
    const QRect plot = timeline.PlotArea();
    const QPoint at(plot.left() + int(plot.width() * 3.5 / 13), plot.center().y());
    const QString expected = QStringLiteral(
        "2010-05-03 11:00 to 12:00\n25 sessions\nAmount of good records: 787.50\n1 bad line");
    QCOMPARE(timeline.ToolTipAt(at), expected);
    QHelpEvent help(QEvent::ToolTip, at, timeline.mapToGlobal(at));
    QApplication::sendEvent(&timeline, &help);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), kWaitMs);
    QCOMPARE(QToolTip::text(), expected);
    QVERIFY(timeline.ToolTipAt(QPoint(plot.left() - 2, plot.center().y())).isEmpty());
  }

  // + zooms in on the middle, the arrows move along, Home shows it all again.
  void keysZoomAndMoveAlong() {
    CTimelineView& timeline = ShowTimeline();
    const auto firstHour = [&timeline] {
      for (const QString& label : timeline.LabelTexts())
        if (label.size() == 5 && label[2] == u':') return label;
      return QString();
    };
    QCOMPARE(firstHour(), QStringLiteral("08:00"));
    QTest::keyClick(&timeline, Qt::Key_Plus);
    QVERIFY(timeline.IsZoomed());
    const QString zoomed = firstHour();
    QVERIFY(zoomed > QStringLiteral("08:00"));
    QTest::keyClick(&timeline, Qt::Key_Left);
    QVERIFY(firstHour() < zoomed);
    QTest::keyClick(&timeline, Qt::Key_Home);
    QVERIFY(!timeline.IsZoomed());
    QCOMPARE(firstHour(), QStringLiteral("08:00"));
  }

  // Over weeks the bars are days: the axis tells the dates, a bar's tooltip its day.
  void aLogOfWeeksHasADayAxis() {
    QFile sample(m_log);
    QVERIFY(sample.open(QIODevice::ReadOnly));
    QByteArray lines;
    for (const char* day : {"2010/05/03", "2010/05/13", "2010/05/23"})
      lines += sample.readLine().replace("2010/05/03", day);
    sample.close();
    const QString weeks = m_folder->filePath("weeks.log");
    QFile file(weeks);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(lines);
    file.close();
    CTimelineView& timeline = ShowTimeline();
    QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
    QSignalSpy built(&timeline, &CTimelineView::built);
    QVERIFY(m_app->OpenDocumentFile(weeks));
    QVERIFY(opened.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!built.isEmpty() && !timeline.IsBuilding(), kWaitMs);
    QCOMPARE(timeline.GetTimeline().RecordCount(), uint64_t{3});
    const QStringList labels = timeline.LabelTexts();
    for (const char* text : {"2010-05-03", "sessions and money per day"})
      QVERIFY2(labels.contains(QLatin1String(text)), qPrintable(text + (": " + labels.join(u'|'))));
    const QRect plot = timeline.PlotArea();
    QVERIFY(timeline.ToolTipAt(QPoint(plot.left() + 1, plot.center().y()))
                .startsWith(QStringLiteral("2010-05-03\n1 session\n")));
    QVERIFY(timeline.ToolTipAt(QPoint(plot.right(), plot.center().y()))
                .startsWith(QStringLiteral("2010-05-23\n1 session\n")));
  }

  // A zoom is of one log: the next file opened shows all its hours.
  void aNewFileShowsAllItsHours() {
    CTimelineView& timeline = ShowTimeline();
    QTest::keyClick(&timeline, Qt::Key_Plus);
    QTest::keyClick(&timeline, Qt::Key_Plus);
    QVERIFY(timeline.IsZoomed());
    const QString other = m_folder->filePath("other.log");
    QVERIFY(QFile::copy(m_log, other));
    QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
    QSignalSpy built(&timeline, &CTimelineView::built);
    QVERIFY(m_app->OpenDocumentFile(other));
    QVERIFY(opened.wait(kWaitMs));
    QTRY_VERIFY_WITH_TIMEOUT(!built.isEmpty() && !timeline.IsBuilding(), kWaitMs);
    QVERIFY(!timeline.IsZoomed());
    QVERIFY(timeline.LabelTexts().contains(QStringLiteral("08:00")));
    QVERIFY(timeline.LabelTexts().contains(QStringLiteral("20:00")));
  }

 private:
  // Sends Ctrl+L, a toggle, so call it once per test while the timeline is hidden.
  CTimelineView& ShowTimeline() {
    CTimelineBar* bar = m_app->GetDocTemplate()->GetTimelineBar();
    CTimelineView& timeline = bar->GetTimelineView();
    QSignalSpy built(&timeline, &CTimelineView::built);
    QTest::keyClick(m_app->GetDocTemplate()->GetView(), Qt::Key_L, Qt::ControlModifier);
    // On failure QVERIFY does a bare return, which a function returning a reference cannot
    // contain. The lambda gives it a void body; a failure is recorded, but this function carries
    // on.
    [&] { QVERIFY(bar->isVisible()); }();
    // Skips the wait if the build already finished during the key press. A timeout is not reported
    // here; the caller's own checks then fail.
    if (timeline.IsBuilding() || built.isEmpty()) built.wait(kWaitMs);
    return timeline;
  }

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
  QString m_log;
};

LEDRA_APP_TEST_MAIN(TestAppTimeline)
#include "test_app_timeline.moc"
