// Docking, the bar menu, quick customisation and the Customize dialog.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeySequenceEdit>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include "MenuBar.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "ToolBarsCustomizeDialog.h"
#include "test_frame_support.h"

using C = CCommandTable;

namespace {

// Finds the bar list purely by position: the third frame menu, whose first entry must own a
// sub-menu. Emitting aboutToShow does what opening the menu would do, so anything refreshed on
// that signal is current before a caller reads an entry. Call it again for each new look at a
// check mark, as hidingViaBarMenuUnchecks does.
QMenu* BarListSubMenu(CMainFrame& frame) {
  QMenu* view = frame.GetFrameMenus().at(2);
  QMenu* bars = view->actions().first()->menu();
  emit bars->aboutToShow();
  return bars;
}

// Counts visible dialogs only, because a closed dialog can remain among the top-level widgets
// until it is deleted.
QList<CToolBarsCustomizeDialog*> OpenCustomizeDialogs() {
  QList<CToolBarsCustomizeDialog*> dialogs;
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<CToolBarsCustomizeDialog*>(widget);
        dialog && dialog->isVisible())
      dialogs.append(dialog);
  return dialogs;
}

// The search takes in nested children, and mnemonics are stripped so that a test can compare the
// words without knowing where the ampersand sits.
QStringList ButtonTexts(const QWidget* parent) {
  QStringList texts;
  for (const QPushButton* button : parent->findChildren<QPushButton*>())
    texts << CCommandTable::StripMnemonic(button->text());
  return texts;
}

}  // namespace

// Each test makes its own frame, so bars moved or keys changed in one frame object are not carried
// to the next test. A slot with a partner ending in _data runs once per row of that partner, and
// QFETCH reads the row's columns by name.
class TestFrameBars : public QObject {
  Q_OBJECT

 private slots:
  void firstStartLayout();
  void barsDockOnEverySide_data();
  void barsDockOnEverySide();
  void barMenu_data();
  void barMenu();
  void hidingViaBarMenuUnchecks();
  void customizeOpensOneModelessDialog();
  void toolbarsPageHasNoNewRenameDelete();
  void commandsPageAddsToToolbar();
  void keyboardPageAssignsAndRemovesKeys();
  void menuPageListsFrameAndContextMenus();
  void altClickDoesNotRunTheCommand();
  void altDragOffTheBarRemovesButton();
  void dropOnTheBarMovesButton();
};

void TestFrameBars::firstStartLayout() {
  auto frame = MakeFrame();
  frame->show();
  // Widget geometry is settled only once the window has been laid out and exposed, so the position
  // checks below have to wait for it.
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  CMenuBar* menuBar = frame->GetMenuBar();
  CToolBar* toolBar = frame->GetToolBar();
  QCOMPARE(frame->toolBarArea(menuBar), Qt::TopToolBarArea);
  QCOMPARE(frame->toolBarArea(toolBar), Qt::TopToolBarArea);
  // The menu bar in the top row, the toolbar in the row below, the view under both.
  QVERIFY(menuBar->geometry().bottom() < toolBar->geometry().top());
  // QRect::bottom() is top plus height minus one, so the strict comparison still accepts widgets
  // that touch: a bar at y 30 with height 26 has bottom 55, and the view may start at 56.
  QVERIFY(toolBar->geometry().bottom() < frame->centralWidget()->geometry().top());
  QVERIFY(frame->centralWidget()->geometry().bottom() < frame->GetStatusBar()->geometry().top());
}

// The top area has no row here, since firstStartLayout already checks both bars there.
void TestFrameBars::barsDockOnEverySide_data() {
  QTest::addColumn<int>("area");
  QTest::newRow("left") << int(Qt::LeftToolBarArea);
  QTest::newRow("right") << int(Qt::RightToolBarArea);
  QTest::newRow("bottom") << int(Qt::BottomToolBarArea);
}

void TestFrameBars::barsDockOnEverySide() {
  QFETCH(int, area);
  auto frame = MakeFrame();
  frame->show();
  for (QToolBar* bar :
       {static_cast<QToolBar*>(frame->GetMenuBar()), static_cast<QToolBar*>(frame->GetToolBar())}) {
    QVERIFY(bar->isAreaAllowed(Qt::ToolBarArea(area)));
    QVERIFY(bar->isFloatable());
    // Adding a bar that the window already holds moves it to the new area instead of duplicating
    // it.
    frame->addToolBar(Qt::ToolBarArea(area), bar);
    QCOMPARE(frame->toolBarArea(bar), Qt::ToolBarArea(area));
  }
  // Standing on a side, the menu bar still offers its four menus, as a column.
  QTRY_COMPARE(frame->GetMenuBar()->orientation(),
               area == Qt::BottomToolBarArea ? Qt::Horizontal : Qt::Vertical);
  // Counts only buttons that are both visible and carry a menu, so a button that exists but is
  // hidden does not count. The left and right rows expect 4, one for each frame menu; the bottom
  // row expects 0, because the bar is horizontal there.
  int shown = 0;
  for (QToolButton* button : frame->GetMenuBar()->findChildren<QToolButton*>())
    if (button->isVisible() && button->menu()) ++shown;
  QCOMPARE(shown, area == Qt::BottomToolBarArea ? 0 : 4);
}

void TestFrameBars::barMenu_data() {
  QTest::addColumn<bool>("fromView");
  QTest::newRow("right-click on the bar area") << false;
  QTest::newRow("View, Toolbars and Docking Windows") << true;
}

// Both rows share one expectation, so the right-click menu and the View sub-menu must list the
// same entries in the same order.
void TestFrameBars::barMenu() {
  QFETCH(bool, fromView);
  auto frame = MakeFrame();
  frame->show();
  std::unique_ptr<QMenu> popup;
  QMenu* menu = nullptr;
  if (fromView) {
    menu = BarListSubMenu(*frame);
  } else {
    // The caller owns the menu that createPopupMenu returns, so popup deletes it. The View
    // sub-menu belongs to the frame, which is why menu itself is a plain pointer that frees
    // nothing.
    popup.reset(frame->createPopupMenu());
    menu = popup.get();
  }
  // The menu bar and the status bar are not listed; the docking window "Problems" is.
  QCOMPARE(MenuTexts(menu), QStringList({"Standard", "Problems", "-", "Customize..."}));
  QVERIFY(menu->actions().first()->isCheckable());
  QVERIFY(menu->actions().first()->isChecked());
}

// Hides the bar through one menu, then reads the check mark in the other, so both must follow the
// state of the same bar. The frame has to be shown first, because isVisible() is false for any
// child of a hidden window and the last check could not pass.
void TestFrameBars::hidingViaBarMenuUnchecks() {
  auto frame = MakeFrame();
  frame->show();
  std::unique_ptr<QMenu> popup(frame->createPopupMenu());
  popup->actions().first()->trigger();
  QVERIFY(!frame->GetToolBar()->isVisible());
  QVERIFY(!BarListSubMenu(*frame)->actions().first()->isChecked());
  BarListSubMenu(*frame)->actions().first()->trigger();
  QVERIFY(frame->GetToolBar()->isVisible());
}

void TestFrameBars::customizeOpensOneModelessDialog() {
  auto frame = MakeFrame();
  frame->show();
  // From the toolbar's drop-down button, the bar menu and the View sub-menu.
  QMenu* dropDown = frame->GetToolBar()->GetCustomizeButton()->menu();
  // Kept alive to the end of the test, because entries holds a bare pointer to one of this menu's
  // actions.
  std::unique_ptr<QMenu> barMenu(frame->createPopupMenu());
  const QList<QAction*> entries = {dropDown->actions().last(), barMenu->actions().last(),
                                   BarListSubMenu(*frame)->actions().last()};
  // The dialog stays open between rounds, so a count of 1 after the second and third trigger shows
  // that the open dialog is used again.
  for (QAction* entry : entries) {
    QCOMPARE(entry->text(), QString("Customize..."));
    entry->trigger();
    QCOMPARE(OpenCustomizeDialogs().size(), 1);
  }
  CToolBarsCustomizeDialog* dialog = OpenCustomizeDialogs().first();
  QVERIFY(!dialog->isModal());
  QCOMPARE(dialog, frame->GetCustomizeDialog());
  // The tab order matters beyond this test: the page tests below fetch Commands, Toolbars,
  // Keyboard and Menu as widgets 0, 1, 2 and 3.
  QStringList pages;
  for (int i = 0; i < dialog->GetPages()->count(); ++i) pages << dialog->GetPages()->tabText(i);
  QCOMPARE(pages, QStringList({"Commands", "Toolbars", "Keyboard", "Menu"}));
  dialog->close();
  // The pointer may be cleared only after close() has returned, so this check keeps the event loop
  // running until it is null.
  QTRY_VERIFY(!frame->GetCustomizeDialog());
}

void TestFrameBars::toolbarsPageHasNoNewRenameDelete() {
  auto frame = MakeFrame();
  frame->show();
  frame->GetAction(C::ID_VIEW_CUSTOMIZE)->trigger();
  QWidget* page = frame->GetCustomizeDialog()->GetPages()->widget(1);
  const QStringList buttons = ButtonTexts(page);
  // Comparing the whole list, not just looking for Reset, makes any additional button on the page
  // fail the test.
  QCOMPARE(buttons, QStringList({"Reset"}));
  auto* list = page->findChild<QListWidget*>("toolbars");
  QCOMPARE(list->count(), 1);
  QCOMPARE(list->item(0)->text(), QString("Standard"));
  QCOMPARE(list->item(0)->checkState(), Qt::Checked);
  // Unchecking the item must act on the real bar at once, with no Apply step between.
  list->item(0)->setCheckState(Qt::Unchecked);
  QVERIFY(frame->GetToolBar()->isHidden());
  // Takes Open off the bar so that Reset has something to restore; without this the final
  // comparison would hold even if the button did nothing.
  frame->GetToolBar()->RemoveButton(0);
  page->findChild<QPushButton*>("resetButton")->click();
  QCOMPARE(frame->GetToolBar()->GetButtons(), C::DefaultToolBarButtons());
}

void TestFrameBars::commandsPageAddsToToolbar() {
  auto frame = MakeFrame();
  frame->show();
  frame->GetAction(C::ID_VIEW_CUSTOMIZE)->trigger();
  QWidget* page = frame->GetCustomizeDialog()->GetPages()->widget(0);
  auto* categories = page->findChild<QListWidget*>("categories");
  QStringList names;
  for (int i = 0; i < categories->count(); ++i) names << categories->item(i)->text();
  QCOMPARE(names, QStringList({"File", "Edit", "View", "Help", "All Commands"}));
  // Row 0 is File, as the names above confirm, and it must contain Exit exactly once.
  categories->setCurrentRow(0);
  auto* commands = page->findChild<QListWidget*>("commands");
  const QList<QListWidgetItem*> exit = commands->findItems("Exit", Qt::MatchExactly);
  QCOMPARE(exit.size(), 1);
  commands->setCurrentItem(exit.first());
  page->findChild<QPushButton*>("addButton")->click();
  QCOMPARE(frame->GetToolBar()->GetButtons().last(), int(C::ID_APP_EXIT));
  // The list hands commands out for dropping on the toolbar.
  std::unique_ptr<QMimeData> dragged(commands->model()->mimeData({commands->currentIndex()}));
  QVERIFY(dragged);
  // The payload is the command id written as decimal digits, so an id of 123 would travel as the
  // three characters 123. The format name comes from CToolBar, which keeps both ends of the drag
  // on one constant.
  QCOMPARE(dragged->data(CToolBar::kCommandMimeType), QByteArray::number(C::ID_APP_EXIT));
}

void TestFrameBars::keyboardPageAssignsAndRemovesKeys() {
  auto frame = MakeFrame();
  frame->show();
  frame->GetAction(C::ID_VIEW_CUSTOMIZE)->trigger();
  QWidget* page = frame->GetCustomizeDialog()->GetPages()->widget(2);
  auto* commands = page->findChild<QListWidget*>("commands");
  commands->setCurrentItem(commands->findItems("Open", Qt::MatchExactly).first());
  auto* newKey = page->findChild<QKeySequenceEdit*>("newKey");
  // Assigning adds to the command's keys and replaces none: the new key comes after Ctrl+O in the
  // list.
  newKey->setKeySequence(QKeySequence(Qt::CTRL | Qt::Key_F12));
  page->findChild<QPushButton*>("assignButton")->click();
  QCOMPARE(frame->GetCommandKeys(C::ID_FILE_OPEN),
           QList<QKeySequence>(
               {QKeySequence(Qt::CTRL | Qt::Key_O), QKeySequence(Qt::CTRL | Qt::Key_F12)}));
  auto* current = page->findChild<QListWidget*>("currentKeys");
  QCOMPARE(current->count(), 2);
  // Rows follow the order of the command's keys, so row 0 is Ctrl+O and removing it leaves only
  // Ctrl+F12.
  current->setCurrentRow(0);
  page->findChild<QPushButton*>("removeButton")->click();
  QCOMPARE(frame->GetCommandKeys(C::ID_FILE_OPEN),
           QList<QKeySequence>{QKeySequence(Qt::CTRL | Qt::Key_F12)});
  // The menu names the key the command now has.
  QCOMPARE(ShownText(frame->GetAction(C::ID_FILE_OPEN)),
           "&Open...\t" + QKeySequence(Qt::CTRL | Qt::Key_F12).toString(QKeySequence::NativeText));
  page->findChild<QPushButton*>("resetAllButton")->click();
  QCOMPARE(ShownText(frame->GetAction(C::ID_FILE_OPEN)), QString("&Open...\tCtrl+O"));
}

void TestFrameBars::menuPageListsFrameAndContextMenus() {
  auto frame = MakeFrame();
  frame->show();
  frame->GetAction(C::ID_VIEW_CUSTOMIZE)->trigger();
  QWidget* page = frame->GetCustomizeDialog()->GetPages()->widget(3);
  auto* contextMenus = page->findChild<QComboBox*>("contextMenus");
  QCOMPARE(contextMenus->count(), 3);
  QCOMPARE(contextMenus->itemText(0), QString("Edit"));
  QCOMPARE(contextMenus->itemText(1), QString("Explorer"));
  QCOMPARE(contextMenus->itemText(2), QString("List"));
  auto* preview = page->findChild<QTreeWidget*>("preview");
  QCOMPARE(preview->topLevelItemCount(), 4);
  QCOMPARE(preview->topLevelItem(0)->text(0), QString("File"));
  // Until now the tree shows the four frame menus; choosing a context menu replaces them with one
  // root that bears its name.
  contextMenus->setCurrentIndex(1);
  QCOMPARE(preview->topLevelItemCount(), 1);
  QTreeWidgetItem* explorer = preview->topLevelItem(0);
  QCOMPARE(explorer->text(0), QString("Explorer"));
  // Separators count as children: seven commands and three separators make 10. That puts Cut at
  // index 5, whose second column holds its key.
  QCOMPARE(explorer->childCount(), 10);
  QCOMPARE(explorer->child(1)->text(0), QString("Open With...."));
  QCOMPARE(explorer->child(5)->text(1), QString("Ctrl+X"));
}

void TestFrameBars::altClickDoesNotRunTheCommand() {
  auto frame = MakeFrame();
  int opened = 0;
  frame->SetHandler(C::ID_FILE_OPEN, [&opened] { ++opened; });
  frame->show();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  QWidget* open = frame->GetToolBar()->ButtonWidget(0);
  QTest::mouseClick(open, Qt::LeftButton, Qt::AltModifier);
  QCOMPARE(opened, 0);
  // The plain click proves that the handler is connected and the button works, so the zero above
  // is due to Alt alone.
  QTest::mouseClick(open, Qt::LeftButton);
  QCOMPARE(opened, 1);
}

void TestFrameBars::altDragOffTheBarRemovesButton() {
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  CToolBar* toolBar = frame->GetToolBar();
  // Positions include separators, stored as 0: Open 0, separator 1, Cut 2, Copy 3, Paste 4,
  // separator 5, Print 6, About 7.
  QWidget* print = toolBar->ButtonWidget(6);
  // The drag runs its own event loop: the mouse goes on from inside it, to the view, and lets go.
  const QPoint overView = frame->centralWidget()->geometry().center();
  // Must be queued before the press, because the move that starts the drag may not return until
  // the drag is over. The zero timer then fires inside the drag's own loop.
  QTimer::singleShot(0, frame.get(), [&frame, overView] {
    QTest::mouseMove(frame.get(), overView);
    QTest::mouseRelease(frame.get(), Qt::LeftButton, Qt::AltModifier, overView);
  });
  QTest::mousePress(print, Qt::LeftButton, Qt::AltModifier, QPoint(4, 4));
  // The move has to exceed the start distance to count as a drag. With a distance of 10, x goes
  // from 4 to 24, twice what is needed.
  QTest::mouseMove(print, QPoint(4 + 2 * QApplication::startDragDistance(), 30));
  QTRY_VERIFY(!toolBar->GetButtons().contains(C::ID_FILE_PRINT));
  // Only Print goes; the separator before it stays and now stands in front of About.
  QCOMPARE(toolBar->GetButtons(), QList<int>({C::ID_FILE_OPEN, 0, C::ID_EDIT_CUT, C::ID_EDIT_COPY,
                                              C::ID_EDIT_PASTE, 0, C::ID_APP_ABOUT}));
}

void TestFrameBars::dropOnTheBarMovesButton() {
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  CToolBar* toolBar = frame->GetToolBar();
  // About dropped before Open's middle goes first; Open dropped past About's middle goes last.
  toolBar->MoveButton(7, toolBar->DropIndexAt(toolBar->ButtonWidget(0)->geometry().topLeft()));
  QCOMPARE(toolBar->GetButtons().first(), int(C::ID_APP_ABOUT));
  QApplication::processEvents();  // the bar lays its buttons out again
  // After the first move the order is About, Open, separator, Cut, Copy, Paste, separator, Print,
  // so this is Print's rectangle and Open sits at index 1 for the next move.
  const QRect last = toolBar->ButtonWidget(toolBar->GetButtons().size() - 1)->geometry();
  toolBar->MoveButton(1, toolBar->DropIndexAt(last.bottomRight()));
  QCOMPARE(toolBar->GetButtons(),
           QList<int>({C::ID_APP_ABOUT, 0, C::ID_EDIT_CUT, C::ID_EDIT_COPY, C::ID_EDIT_PASTE, 0,
                       C::ID_FILE_PRINT, C::ID_FILE_OPEN}));
}

LEDRA_FRAME_TEST_MAIN(TestFrameBars)
#include "test_frame_bars.moc"
