// The status bar and the toolbar's tooltips, as a person sees them.
#include <QHelpEvent>
#include <QMenuBar>
#include <QStatusBar>

#include "MenuBar.h"
#include "OfficeStyle.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "ToolTipCtrl.h"
#include "test_frame_support.h"

using C = CCommandTable;

// Drives a shown frame with mouse moves, triggered actions and hand-made events, then reads back
// what the status bar panes and the tooltip hold. Each test builds its own frame with MakeFrame
// and does not load a workspace, so the bars start in their default state. Prompts are awaited
// with QTRY_COMPARE because they follow from mouse events, while direct calls such as
// SetMessageText are checked at once.
class TestFrameStatus : public QObject {
  Q_OBJECT

 private slots:
  void readyWhenIdle();
  void menuItemPrompt_data();
  void menuItemPrompt();
  void toolbarButtonPrompt();
  void stickyMessageReplacesReady();
  void lockIndicatorsOffWithoutAKeyboard();
  void statusBarCommandHidesAndShows();
  void toolTip_data();
  void toolTip();
  void toolTipDescriptionWrapsAt200Pixels();
};

void TestFrameStatus::readyWhenIdle() {
  auto frame = MakeFrame();
  frame->show();
  CStatusBar* statusBar = frame->GetStatusBar();
  // Pane 0 holds the message, panes 1 to 3 the lock indicators.
  QCOMPARE(statusBar->GetCount(), 4);
  QCOMPARE(statusBar->GetPaneText(0), QString("Ready"));
}

void TestFrameStatus::menuItemPrompt_data() {
  // An index into GetFrameMenus: 0 is File, 1 Edit, 2 View and 3 Help.
  QTest::addColumn<int>("menuIndex");
  QTest::addColumn<int>("command");
  QTest::addColumn<QString>("prompt");
  QTest::newRow("File, Open") << 0 << int(C::ID_FILE_OPEN) << "Open an existing document";
  // MakeFrame sets no handler for Print, which makes this the row for an item that cannot be
  // chosen but must still explain itself.
  QTest::newRow("File, Print, though disabled")
      << 0 << int(C::ID_FILE_PRINT) << "Print the active document";
  QTest::newRow("File, Exit") << 0 << int(C::ID_APP_EXIT)
                              << "Quit the application; prompts to save documents";
  QTest::newRow("Edit, Paste") << 1 << int(C::ID_EDIT_PASTE) << "Insert Clipboard contents";
  QTest::newRow("View, Status Bar")
      << 2 << int(C::ID_VIEW_STATUS_BAR) << "Show or hide the status bar";
  QTest::newRow("Help, About") << 3 << int(C::ID_APP_ABOUT)
                               << "Display program information, version number and copyright";
}

void TestFrameStatus::menuItemPrompt() {
  QFETCH(int, menuIndex);
  QFETCH(int, command);
  QFETCH(QString, prompt);
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  QMenuBar* menuBar = frame->GetMenuBar()->GetMenuBar();
  QMenu* menu = frame->GetFrameMenus().at(menuIndex);
  // Opens the menu without a click. The mouse move below aims at a rectangle in the popup's own
  // coordinates, so the popup has to be on the screen first.
  menuBar->setActiveAction(menu->menuAction());
  QVERIFY(QTest::qWaitForWindowExposed(menu));
  QAction* item = frame->GetAction(command);
  QTest::mouseMove(menu, menu->actionGeometry(item).center());
  QTRY_COMPARE(frame->GetStatusBar()->GetPaneText(0), prompt);
  menu->close();
  QTRY_COMPARE(frame->GetStatusBar()->GetPaneText(0), QString("Ready"));
}

void TestFrameStatus::toolbarButtonPrompt() {
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  // Button indexes count separators too: 0 is Open, 1 the separator, 2 Cut and 3 Copy. A change to
  // the default button list shifts the indexes used here and in toolTip_data.
  QWidget* cut = frame->GetToolBar()->ButtonWidget(2);
  QTest::mouseMove(cut);
  QTRY_COMPARE(frame->GetStatusBar()->GetPaneText(0),
               QString("Cut the selection and put it on the Clipboard"));
  QTest::mouseMove(frame->centralWidget());
  QTRY_COMPARE(frame->GetStatusBar()->GetPaneText(0), QString("Ready"));
}

void TestFrameStatus::stickyMessageReplacesReady() {
  auto frame = MakeFrame();
  frame->show();
  frame->SetMessageText("Loading... 40%");
  QCOMPARE(frame->GetStatusBar()->GetPaneText(0), QString("Loading... 40%"));
  // An empty text ends the sticky message and brings the idle text back.
  frame->SetMessageText({});
  QCOMPARE(frame->GetStatusBar()->GetPaneText(0), QString("Ready"));
}

void TestFrameStatus::lockIndicatorsOffWithoutAKeyboard() {
  auto frame = MakeFrame();
  frame->show();
  // The offscreen platform has no keyboard state: every lock reads as off, and its pane is blank.
  for (int pane = 1; pane < 4; ++pane)
    QCOMPARE(frame->GetStatusBar()->GetPaneText(pane), QString());
}

void TestFrameStatus::statusBarCommandHidesAndShows() {
  auto frame = MakeFrame();
  frame->show();
  QAction* toggle = frame->GetAction(C::ID_VIEW_STATUS_BAR);
  QVERIFY(toggle->isCheckable());
  QVERIFY(toggle->isChecked());
  // Nothing waits after trigger, so the bar and the check mark must both have changed by the time
  // it returns.
  toggle->trigger();
  QVERIFY(!frame->GetStatusBar()->isVisible());
  QVERIFY(!toggle->isChecked());
  toggle->trigger();
  QVERIFY(frame->GetStatusBar()->isVisible());
  QVERIFY(toggle->isChecked());
}

void TestFrameStatus::toolTip_data() {
  QTest::addColumn<int>("button");
  QTest::addColumn<QString>("label");
  QTest::addColumn<QString>("description");
  QTest::newRow("Open") << 0 << "Open"
                        << "Open an existing document";
  QTest::newRow("Copy, though disabled") << 3 << "Copy"
                                         << "Copy the selection and put it on the Clipboard";
  QTest::newRow("About") << 7 << "About"
                         << "Display program information, version number and copyright";
}

void TestFrameStatus::toolTip() {
  QFETCH(int, button);
  QFETCH(QString, label);
  QFETCH(QString, description);
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  QWidget* widget = frame->GetToolBar()->ButtonWidget(button);
  const QPoint center = widget->rect().center();
  // Sending the ToolTip event directly spares the test the delay that a resting mouse would need.
  QHelpEvent rest(QEvent::ToolTip, center, widget->mapToGlobal(center));
  QApplication::sendEvent(widget, &rest);
  auto* tip = frame->GetToolBar()->findChild<CToolTipCtrl*>();
  QVERIFY(tip);
  QVERIFY(tip->isVisible());
  QCOMPARE(tip->GetLabel(), label);
  QCOMPARE(tip->GetDescription(), description);
  // A dark line over a light one parts the label from the description.
  const QImage image = tip->grab().toImage();
  // Walks down the middle column and stops at the first dark pixel with a light one directly below
  // it. The bound y + 1 < height keeps the lower pixel of the pair inside the image.
  bool separator = false;
  for (int y = 0; y + 1 < image.height() && !separator; ++y)
    separator = image.pixel(image.width() / 2, y) == COfficeStyle::kTipSeparatorDark &&
                image.pixel(image.width() / 2, y + 1) == COfficeStyle::kTipSeparatorLight;
  QVERIFY(separator);
  QTest::mouseMove(frame->centralWidget());
  // Sent by hand so that the tip must be gone at once, without waiting for the platform to report
  // that the mouse left.
  QEvent leave(QEvent::Leave);
  QApplication::sendEvent(widget, &leave);
  QVERIFY(!tip->isVisible());
}

void TestFrameStatus::toolTipDescriptionWrapsAt200Pixels() {
  auto frame = MakeFrame();
  // Index -1 appends, which is why the button is fetched below at the size of the list minus one.
  frame->GetToolBar()->InsertButton(-1, C::ID_APP_EXIT);
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  QWidget* exit = frame->GetToolBar()->ButtonWidget(frame->GetToolBar()->GetButtons().size() - 1);
  QHelpEvent rest(QEvent::ToolTip, QPoint(2, 2), exit->mapToGlobal(QPoint(2, 2)));
  QApplication::sendEvent(exit, &rest);
  auto* tip = frame->GetToolBar()->findChild<CToolTipCtrl*>();
  QCOMPARE(tip->GetLabel(), QString("Exit"));
  const int margins = 2 * COfficeStyle::kTipMargin;
  QVERIFY(tip->width() <= COfficeStyle::kTipMaxDescriptionWidth + margins);
  // The prompt is wider than 200 pixels in one line, so it takes more lines than the label.
  const QFontMetrics metrics(tip->font());
  // Guards the test itself: a description that fitted on one line would need no wrapping, and the
  // width check would prove nothing.
  QVERIFY(metrics.horizontalAdvance(tip->GetDescription()) > COfficeStyle::kTipMaxDescriptionWidth);
  // Three lines are one for the label and at least two for the description; the height must exceed
  // them plus the margins, as the separator needs room as well.
  QVERIFY(tip->height() > margins + 3 * metrics.height());
}

LEDRA_FRAME_TEST_MAIN(TestFrameStatus)
#include "test_frame_status.moc"
