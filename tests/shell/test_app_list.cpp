// The log list as a person uses it: Copy and the row menu's commands with their clipboard texts,
// the header's column menu, columns that come back after a restart, the line inspector opened
// from a row, and the keyboard: the list has it at start and after every open, and Alt alone and
// F10 give it to the menu bar.
#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTimer>
#include <QtTest>
#include <memory>

#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "LedraApp.h"
#include "LedraView.h"
#include "LineInspector.h"
#include "ListColors.h"
#include "ListCommands.h"
#include "MainFrame.h"
#include "MenuBar.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "test_app_support.h"

using C = CCommandTable;

namespace {

// Upper bound for the waits in Start and Open. They end as soon as their condition holds, so only
// a failing run uses the full ten seconds.
constexpr int kWaitMs = 10000;
constexpr int kIndexColumn = 0;
// Positions counted from 0 in both RowTexts and Titles: entry 10 is memberName in the one and
// "Member Name" in the other.
constexpr int kMemberNameColumn = 10;

// The texts the list shows for a record of MakeRecordLine, column by column.
QStringList RowTexts(int index, const QString& memberName) {
  // The 28 entries stand in the order of Titles, and a new column has to be added to both. The
  // times agree with each other: 15:12:18 minus 14:07:09 is the 1:05:09 under Duration. Empty
  // entries keep their place, so Tabbed puts five tabs between f18 and the MAC address.
  return {QString::number(index),
          "2010/05/03-14:07:09",
          "2010/05/03-15:12:18",
          "7",
          "192.168.1.7",
          "0",
          "1:05:09",
          "31.00",
          "f37 (0)",
          "f12",
          memberName,
          "Male",
          "-",
          "0",
          "0",
          "-",
          "-",
          "f18",
          "",
          "",
          "",
          "",
          "00-1A-2B-3C-4D-5E",
          "0",
          "0",
          "0",
          "f25",
          "f26"};
}

QStringList Titles() {
  return {"Index",     "Start",    "End",       "Client",     "IP Address",  "Acc.",
          "Duration",  "Amount",   "Service",   "Member ID.", "Member Name", "Gender",
          "Foreign",   "Age",      "Type",      "Unl.",       "Timer",       "Card ID.",
          "Address",   "Zip Code", "Province",  "Country",    "MAC Address", "Monthly ID.",
          "Shift ID.", "Emp. ID.", "Emp. User", "Emp. Name"};
}

QString Tabbed(const QStringList& texts) {
  return texts.join(QLatin1Char('\t'));
}

// A menu as a person reads it: each item's text with its key, "-" for a separator.
QStringList MenuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    QString text = action->isSeparator() ? QStringLiteral("-") : action->text();
    // The shortcut is added just to texts that don't carry a key after a tab already; without that
    // check such an item would show its key twice.
    if (!action->isSeparator() && !text.contains('\t') && !action->shortcut().isEmpty())
      text += '\t' + action->shortcut().toString(QKeySequence::NativeText);
    texts << text;
  }
  return texts;
}

}  // namespace

// Qt Test runs each test slot between init and cleanup, and a slot ending in _data supplies the
// rows for the slot of the same name. Tests write a log with MakeLog and bring the program up with
// Start before they use View or Frame. Menus and dialogs that block are handled by a timer set
// beforehand.
class TestAppList : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void copy_needs_a_selected_row();
  void clipboard_texts_data();
  void clipboard_texts();
  void copied_text_follows_the_code_page_data();
  void copied_text_follows_the_code_page();
  void copy_leaves_hidden_columns_out();
  void row_menu_offers_the_row_commands();
  void header_menu_hides_and_shows_columns();
  void menu_key_opens_the_row_menu();
  void row_menu_column_is_chosen_from_the_keyboard();
  void sort_entries_show_the_sort_in_force_data();
  void sort_entries_show_the_sort_in_force();
  void sort_by_any_column_from_the_keyboard();
  void reset_columns_brings_back_the_first_widths();
  void reset_columns_keeps_the_sort_arrow_true_data();
  void reset_columns_keeps_the_sort_arrow_true();
  void columns_come_back_after_restart();
  void damaged_column_state_leaves_the_defaults();
  void enter_opens_the_inspector_on_the_row();
  void list_has_the_keyboard_at_start_and_after_open();
  void alt_alone_and_f10_activate_the_menu_bar();

 private:
  QString MakeLog(const QString& name, int count, const QByteArray& memberName = "Ann Lee");
  bool Start(const QString& log);
  bool Open(const QString& path);
  // Goes through m_app on each call, so it finds the new view after Restart. A pointer or
  // reference kept from before Restart belongs to the deleted application.
  CLedraView* View() const { return m_app->GetDocTemplate()->GetView(); }
  CMainFrame* Frame() const { return m_app->GetMainWnd(); }
  void SelectRow(int row, int column = 0);
  void Restart();

  // Declared before m_app and therefore destroyed after it, the same order that cleanup follows:
  // the folder holds the log the program may have open.
  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
};

void TestAppList::init() {
  // Stored column widths, hidden columns and sort would carry over from the test before, so they
  // go before the application object is made.
  QSettings().clear();
  // An empty clipboard lets a test tell "nothing was copied" from text left by an earlier one.
  QApplication::clipboard()->clear();
  m_folder = std::make_unique<CScratchFolder>();
  m_app = std::make_unique<CLedraApp>();
}

void TestAppList::cleanup() {
  // A test can fail before Start has made a window, hence the check. The window closes first, then
  // ExitInstance runs, then the object goes.
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
  m_folder.reset();
}

QString TestAppList::MakeLog(const QString& name, int count, const QByteArray& memberName) {
  const QString path = m_folder->filePath(name);
  // An empty result means the log could not be written. Start takes an empty name as "no file".
  return WriteLog(path, count, memberName) ? path : QString();
}

bool TestAppList::Start(const QString& log) {
  CCommandLineInfo info;
  // The first argument takes the place of the program name; the log's path follows it just as on a
  // real command line.
  if (!info.ParseCommandLine(log.isEmpty() ? QStringList{"ledra"} : QStringList{"ledra", log}))
    return false;
  if (!m_app->InitInstance(info) || !QTest::qWaitForWindowActive(Frame())) return false;
  // The wait runs the event loop until the first rows are in the model. A log without records
  // would run into the timeout and make Start return false.
  return log.isEmpty() ||
         QTest::qWaitFor([this] { return View()->GetListCtrl().model()->rowCount() > 0; }, kWaitMs);
}

bool TestAppList::Open(const QString& path) {
  // The spy has to exist before the open begins. Its wait counts signals that arrive after wait is
  // called, so Open relies on documentOpened coming later through the event loop, not from inside
  // OpenDocumentFile.
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  return m_app->OpenDocumentFile(path) && opened.wait(kWaitMs);
}

void TestAppList::SelectRow(int row, int column) {
  CKListCtrl& list = View()->GetListCtrl();
  // Replaces the selection with the whole row, while the current index keeps the given column;
  // Copy Cell and the sort commands go by that column. Rows count from 0 and Index from 1, so in
  // file order SelectRow(1) picks the record with Index 2.
  list.selectionModel()->setCurrentIndex(
      list.model()->index(row, column),
      QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Leaves the settings and the scratch folder alone, which is what lets a test see what was kept.
// The new application has no window until the test calls Start again.
void TestAppList::Restart() {
  m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app = std::make_unique<CLedraApp>();
}

void TestAppList::copy_needs_a_selected_row() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  QAction* copy = Frame()->GetAction(C::ID_EDIT_COPY);
  QVERIFY(!copy->isEnabled());
  CKListCtrl& list = View()->GetListCtrl();
  QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
  // init emptied the clipboard, so an empty text shows that Ctrl+C did nothing while no row was
  // selected.
  QCOMPARE(QApplication::clipboard()->text(), QString());

  SelectRow(1);
  QVERIFY(copy->isEnabled());
  QTest::keyClick(&list, Qt::Key_C, Qt::ControlModifier);
  QCOMPARE(QApplication::clipboard()->text(), Tabbed(RowTexts(2, "Ann Lee")));
  // Selection stays single.
  QTest::keyClick(&list, Qt::Key_Down, Qt::ShiftModifier);
  // In a list with extended selection, Shift+Down would add the next row and give 2 here.
  QCOMPARE(list.selectionModel()->selectedRows().size(), 1);
}

void TestAppList::clipboard_texts_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<int>("column");
  QTest::addColumn<QString>("text");
  const QString row = Tabbed(RowTexts(2, "Ann Lee"));
  QTest::newRow("row: shown texts, tab-separated") << int(C::ID_EDIT_COPY_ROW) << 0 << row;
  // Title line and row are joined by a single line feed, with none after the row.
  QTest::newRow("row with titles: a title line first")
      << int(C::ID_EDIT_COPY_ROW_TITLES) << 0 << Tabbed(Titles()) + "\n" + row;
  // The one case where the column matters: Copy Cell takes the current cell, so the column goes to
  // SelectRow. The other commands act on the row and pass 0.
  QTest::newRow("cell of the current column")
      << int(C::ID_EDIT_COPY_CELL) << kMemberNameColumn << QString("Ann Lee");
  QByteArray line = MakeRecordLine(2);
  // Two bytes end each line of MakeRecordLine; the raw line on the clipboard stops just before
  // them.
  line.chop(2);  // the line end stays behind
  QTest::newRow("raw line as read, without its line end")
      << int(C::ID_EDIT_COPY_RAW_LINE) << 0 << QString::fromLatin1(line);
}

void TestAppList::clipboard_texts() {
  QFETCH(int, command);
  QFETCH(int, column);
  QFETCH(QString, text);
  QVERIFY(Start(MakeLog("list.log", 3)));
  // Row 1 is the record with Index 2, which is why the expected texts are built from RowTexts(2,
  // ...) and MakeRecordLine(2).
  SelectRow(1, column);
  QAction* action = Frame()->GetAction(command);
  QVERIFY(action->isEnabled());
  action->trigger();
  QCOMPARE(QApplication::clipboard()->text(), text);
}

void TestAppList::copied_text_follows_the_code_page_data() {
  QTest::addColumn<QString>("codePage");
  QTest::addColumn<QString>("name");
  // Both rows read the same byte E9 from the log: CP1252 makes it U+00E9 and CP1251 makes it
  // U+0439. The expected names differ although the file does not.
  QTest::newRow("Western: e acute") << "CP1252" << QStringLiteral("Ren\u00e9 Roy");
  QTest::newRow("Cyrillic: short i") << "CP1251" << QStringLiteral("Ren\u0439 Roy");
}

void TestAppList::copied_text_follows_the_code_page() {
  QFETCH(QString, codePage);
  QFETCH(QString, name);
  // The space after \xe9 ends the hex escape. A letter from a to f or a digit right behind it
  // would be taken into the number.
  QVERIFY(Start(MakeLog("names.log", 1, "Ren\xe9 Roy")));
  // Set after the log has loaded, so rows already in the list have to give their texts in the new
  // code page.
  QVERIFY(m_app->GetDocTemplate()->SetCodePage(codePage));
  SelectRow(0, kMemberNameColumn);
  Frame()->GetAction(C::ID_EDIT_COPY)->trigger();
  QCOMPARE(QApplication::clipboard()->text(), Tabbed(RowTexts(1, name)));
  Frame()->GetAction(C::ID_EDIT_COPY_CELL)->trigger();
  QCOMPARE(QApplication::clipboard()->text(), name);
  // The clipboard holds UTF-8 text.
  QCOMPARE(QApplication::clipboard()->mimeData()->data("text/plain"), name.toUtf8());
}

void TestAppList::copy_leaves_hidden_columns_out() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  // Starts at 1 so that Index stays; with Member Name skipped as well, columns 0 and 10 are left.
  // Both the title line and the row must then shrink to two texts, with no empty places for the
  // hidden ones.
  for (int column = 1; column < kColumnCount; ++column)
    if (column != kMemberNameColumn) View()->ShowColumn(column, false);
  SelectRow(2);
  Frame()->GetAction(C::ID_EDIT_COPY_ROW_TITLES)->trigger();
  QCOMPARE(QApplication::clipboard()->text(), QString("Index\tMember Name\n3\tAnn Lee"));
}

void TestAppList::row_menu_offers_the_row_commands() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  QMenu* menu = Frame()->GetContextMenu("List");
  QVERIFY(menu);
  QCOMPARE(MenuTexts(menu),
           QStringList({"Copy &Row", "Copy Row with &Titles", "Copy C&ell", "Copy Ra&w Line", "-",
                        "&Inspect Line\tCtrl+I", "-", "Show &Only Rows With This Value",
                        "E&xclude Rows With This Value"}));

  // A right click selects the row under it and opens the menu there; Copy Cell takes its column.
  CKListCtrl& list = View()->GetListCtrl();
  const QRect cell = list.visualRect(list.model()->index(2, kMemberNameColumn));
  QMenu* shown = nullptr;
  // The timer is set before the event is sent because the checks right after sendEvent count on
  // the menu having been shown and closed by then. It fires while the menu is open.
  QTimer::singleShot(0, this, [&shown, menu] {
    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    // Separators count as entries, but the first one comes after the fourth command, so index 2 is
    // Copy Cell. It is triggered only in the expected menu; whatever popup is open gets closed, or
    // the test would hang on it.
    if (shown == menu) menu->actions().at(2)->trigger();
    if (shown) shown->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, cell.center(),
                          list.viewport()->mapToGlobal(cell.center()));
  // Sent to the viewport because visualRect gives viewport coordinates.
  QApplication::sendEvent(list.viewport(), &click);
  QCOMPARE(shown, menu);
  // No row was selected before the click, so row 2 can only come from the click itself.
  QCOMPARE(View()->GetSelectedRow().value(), 2);
  QCOMPARE(QApplication::clipboard()->text(), QString("Ann Lee"));

  // Shift+F10 opens it for the current row.
  shown = nullptr;
  QTimer::singleShot(0, this, [&shown] {
    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (shown) shown->close();
  });
  QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier);
  QCOMPARE(shown, menu);
}

void TestAppList::header_menu_hides_and_shows_columns() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  CXHeaderCtrl& header = View()->GetListCtrl().GetHeaderCtrl();
  // Five pixels in from the section's left edge and from the top, well inside the Member Name
  // header.
  const QPoint onMemberName(header.sectionViewportPosition(kMemberNameColumn) + 5, 5);
  QStringList texts;
  QTimer::singleShot(0, this, [&texts] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // The texts are taken before the entry is triggered, while the column is still shown. They
    // serve below as the expected content of the Columns menu too.
    texts = MenuTexts(menu);
    for (QAction* action : menu->actions())
      if (action->text() == "Member Name") action->trigger();
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, onMemberName,
                          header.viewport()->mapToGlobal(onMemberName));
  QApplication::sendEvent(header.viewport(), &click);
  // The menu is checked in three pieces: entries 0 to 4 are the sort commands with their
  // separator, the next 28 are the column titles in list order, and from 33 on come a separator
  // and Reset Columns.
  QCOMPARE(texts.mid(0, 5),
           QStringList({"Sort &Ascending", "Sort &Descending", "&File Order", "Sort &By...", "-"}));
  QCOMPARE(texts.mid(5, kColumnCount), Titles());
  QCOMPARE(texts.mid(5 + kColumnCount), QStringList({"-", "&Reset Columns"}));
  QVERIFY(!View()->IsColumnShown(kMemberNameColumn));
  QVERIFY(header.isSectionHidden(kMemberNameColumn));

  // View > Columns holds the same entries, for the keyboard.
  QMenu* columns = Frame()->GetColumnsMenu();
  // The menu is not opened here, so the signal it sends on opening is sent by hand before its
  // entries are read.
  emit columns->aboutToShow();
  QCOMPARE(MenuTexts(columns), texts);
  for (QAction* action : columns->actions()) {
    if (action->text() == "Member Name") {
      // The check mark stands for "shown": it must be off after the header menu hid the column,
      // and triggering the entry brings the column back.
      QVERIFY(!action->isChecked());
      action->trigger();
    }
  }
  QVERIFY(View()->IsColumnShown(kMemberNameColumn));
  // A hidden header section has size 0 in Qt, so the width must be remembered apart from the
  // header for 120 to return.
  QCOMPARE(View()->GetColumnWidth(kMemberNameColumn), 120);
}

void TestAppList::menu_key_opens_the_row_menu() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  QMenu* menu = Frame()->GetContextMenu(C::String(C::IDS_LIST_MENU));
  QVERIFY(menu);
  SelectRow(1);
  CKListCtrl& list = View()->GetListCtrl();
  list.setFocus();
  QMenu* shown = nullptr;
  QTimer::singleShot(0, this, [&shown] {
    shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (shown) shown->close();
  });
  // The window system turns the Menu key into a keyboard context menu event for the window,
  // which hands it to the widget with the focus.
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
  QApplication::sendEvent(Frame()->windowHandle(), &menuKey);
  // Retries while the event loop runs, since the menu need not have come and gone when sendEvent
  // returns.
  QTRY_COMPARE(shown, menu);
  // Opened from the keyboard, the menu has no place under a pointer and must leave the selection
  // where it was.
  QCOMPARE(View()->GetSelectedRow().value(), 1);
}

// Without a mouse: Ctrl+Right walks the current cell to the Member Name column, and the row
// menu opened with the Menu key takes that column for Show Only, Exclude and Copy Cell.
void TestAppList::row_menu_column_is_chosen_from_the_keyboard() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  // Hides columns 2, 4, 6 and 8, so the walk has gaps to cross. With one shown column per key
  // press it goes 0, 1, 3, 5, 7, 9, 10.
  for (int column = 1; column < kMemberNameColumn; ++column)
    if (column % 2 == 0) View()->ShowColumn(column, false);
  CKListCtrl& list = View()->GetListCtrl();
  list.setFocus();
  SelectRow(0);
  while (list.currentIndex().column() != kMemberNameColumn) {
    const int before = list.currentIndex().column();
    QTest::keyClick(&list, Qt::Key_Right, Qt::ControlModifier);
    // Each press has to move right; a key that did nothing would otherwise keep the loop going
    // forever.
    QVERIFY(list.currentIndex().column() > before);
    QVERIFY(View()->IsColumnShown(list.currentIndex().column()));
  }
  QCOMPARE(View()->GetSelectedRow().value(), 0);
  QMenu* menu = Frame()->GetContextMenu(C::String(C::IDS_LIST_MENU));
  QVERIFY(menu);
  QStringList texts;
  QTimer::singleShot(0, this, [&] {
    auto* shown = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!shown) return;
    // All texts are gathered before Copy Cell is triggered, and a filled list is also the sign for
    // QTRY_VERIFY below that the menu was up.
    for (const QAction* action : shown->actions()) texts << action->text();
    for (QAction* action : shown->actions())
      if (action == Frame()->GetAction(C::ID_EDIT_COPY_CELL)) action->trigger();
    shown->close();
  });
  QContextMenuEvent menuKey(QContextMenuEvent::Keyboard, QPoint(), QPoint());
  QApplication::sendEvent(Frame()->windowHandle(), &menuKey);
  QTRY_VERIFY(!texts.isEmpty());
  // For the opened menu the general text "Show &Only Rows With This Value" has given way to one
  // naming the current cell's column and value.
  QVERIFY(texts.contains(QStringLiteral("Show &Only Member Name = Ann Lee")));
  QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("Ann Lee"));
}

void TestAppList::sort_entries_show_the_sort_in_force_data() {
  QTest::addColumn<int>("sortColumn");
  // The order codes used throughout: 0 is file order, 1 ascending, 2 descending.
  QTest::addColumn<int>("order");
  QTest::addColumn<int>("menuColumn");
  QTest::addColumn<QList<bool>>("checks");  // Sort Ascending, Sort Descending, File Order
  QTest::newRow("ascending on its column")
      << kMemberNameColumn << 1 << kMemberNameColumn << QList<bool>{true, false, false};
  QTest::newRow("descending on its column")
      << kIndexColumn << 2 << kIndexColumn << QList<bool>{false, true, false};
  // None of the three entries is checked here: the clicked column isn't sorted, yet the list is
  // not in file order either.
  QTest::newRow("another column is not sorted")
      << kIndexColumn << 2 << kMemberNameColumn << QList<bool>{false, false, false};
  QTest::newRow("file order") << kIndexColumn << 0 << kMemberNameColumn
                              << QList<bool>{false, false, true};
}

void TestAppList::sort_entries_show_the_sort_in_force() {
  QFETCH(int, sortColumn);
  QFETCH(int, order);
  QFETCH(int, menuColumn);
  QFETCH(QList<bool>, checks);
  QVERIFY(Start(MakeLog("list.log", 3)));
  View()->SortBy(sortColumn, order);
  CXHeaderCtrl& header = View()->GetListCtrl().GetHeaderCtrl();
  // The sorted column's header shows the order.
  QCOMPARE(header.isSortIndicatorShown(), order != 0);
  if (order != 0) {
    QCOMPARE(header.sortIndicatorSection(), sortColumn);
    QCOMPARE(header.sortIndicatorOrder(), order == 1 ? Qt::AscendingOrder : Qt::DescendingOrder);
  }
  const QPoint on(header.sectionViewportPosition(menuColumn) + 5, 5);
  QList<bool> checked;
  QList<bool> checkable;
  QTimer::singleShot(0, this, [&] {
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (!menu) return;
    // The first three entries are Sort Ascending, Sort Descending and File Order, in the order of
    // the expected checks.
    for (QAction* action : menu->actions().mid(0, 3)) {
      checked << action->isChecked();
      checkable << action->isCheckable();
    }
    menu->close();
  });
  QContextMenuEvent click(QContextMenuEvent::Mouse, on, header.viewport()->mapToGlobal(on));
  QApplication::sendEvent(header.viewport(), &click);
  // The extra parentheses keep the commas in the braces from being read by the macro as further
  // arguments.
  QCOMPARE(checkable, (QList<bool>{true, true, true}));
  QCOMPARE(checked, checks);
}

void TestAppList::sort_by_any_column_from_the_keyboard() {
  QVERIFY(Start(MakeLog("list.log", 4)));
  SelectRow(1, kMemberNameColumn);  // the current cell is in another column
  QString title;
  // The dialog is modal and trigger comes back after it has closed, so the keys have to be queued
  // before the command runs.
  QTimer::singleShot(0, this, [&title] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog) return;
    title = dialog->windowTitle();
    // Keys with Alt reach their buttons once the dialog is the active window.
    if (!QTest::qWaitForWindowActive(dialog)) return;
    QWidget* focus = dialog->focusWidget();
    // Type the title's first letters, go on to the orders, choose Descending, confirm.
    QTest::keyClick(focus, Qt::Key_Home);
    QTest::keyClicks(focus, "Ind");
    // Keys from here on go to the window, which passes them to the widget with the focus at that
    // moment. Sent to the old focus widget, Right and Return would miss the orders that Tab moved
    // to.
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Tab);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Right);
    QTest::keyClick(dialog->windowHandle(), Qt::Key_Return);
  });
  Frame()->GetAction(C::ID_VIEW_SORT_BY)->trigger();
  QCOMPARE(title, QString("Sort By"));
  QCOMPARE(View()->GetSortColumn(), kIndexColumn);
  QCOMPARE(View()->GetSortOrder(), 2);
  const QAbstractItemModel& model = *View()->GetListCtrl().model();
  QStringList indexes;
  for (int row = 0; row < model.rowCount(); ++row) indexes << model.index(row, 0).data().toString();
  QCOMPARE(indexes, QStringList({"4", "3", "2", "1"}));
  // The selection stays with the record, not with the row: record 1, counted from 0, has Index 2
  // and now stands in row 2 of 4, 3, 2, 1.
  QCOMPARE(View()->GetSelectedRecord().value(), 1);
}

void TestAppList::reset_columns_brings_back_the_first_widths() {
  // No log is opened; columns can be hidden, sized and reset without one.
  QVERIFY(Start(QString()));
  View()->ShowColumn(3, false);
  View()->SetColumnWidth(0, 300);
  Frame()->GetAction(C::ID_VIEW_RESET_COLUMNS)->trigger();
  QVERIFY(View()->IsColumnShown(3));
  // 70 is the Index column's first width, the same one that damaged settings fall back to.
  QCOMPARE(View()->GetColumnWidth(0), 70);
}

void TestAppList::reset_columns_keeps_the_sort_arrow_true_data() {
  QTest::addColumn<int>("order");
  QTest::addColumn<bool>("hideSorted");  // the sorted column hidden before the reset
  QTest::newRow("descending") << 2 << false;
  QTest::newRow("ascending, its column hidden") << 1 << true;
  QTest::newRow("file order") << 0 << false;
}

void TestAppList::reset_columns_keeps_the_sort_arrow_true() {
  QFETCH(int, order);
  QFETCH(bool, hideSorted);
  // The painted header is examined below, so the sorted column has to lie inside the visible part.
  constexpr int kEndColumn = 2;  // in view whatever the window's width
  QVERIFY(Start(MakeLog("list.log", 3)));
  View()->SortBy(kEndColumn, order);
  if (hideSorted) View()->ShowColumn(kEndColumn, false);
  Frame()->GetAction(C::ID_VIEW_RESET_COLUMNS)->trigger();
  QCOMPARE(View()->GetSortOrder(), order);
  CXHeaderCtrl& header = View()->GetListCtrl().GetHeaderCtrl();
  QCOMPARE(header.isSortIndicatorShown(), order != 0);
  if (order != 0) QCOMPARE(header.sortIndicatorSection(), kEndColumn);
  // What the header paints: an arrow at the sorted column's right end, or none.
  const QImage shown = header.grab().toImage().convertToFormat(QImage::Format_RGB32);
  // Stops 3 pixels short of the section's end to leave out its border. For a section at 200 with
  // width 120, right is 317 and the loop reads x from 307 to 316. A title reaching into that strip
  // would count as ink, so it must end before it.
  const int right = header.sectionViewportPosition(kEndColumn) + header.sectionSize(kEndColumn) - 3;
  int ink = 0;
  for (int x = right - 10; x < right; ++x)
    for (int y = 3; y < header.height() - 3; ++y)
      if (shown.pixel(x, y) != QColor(ListColors::kHeaderBack).rgb()) ++ink;
  QCOMPARE(ink > 0, order != 0);
}

void TestAppList::columns_come_back_after_restart() {
  const QString log = MakeLog("list.log", 3);
  QVERIFY(Start(log));
  View()->SetColumnWidth(kIndexColumn, 155);
  // The width is set before the column is hidden, so the restart must keep a width that is not on
  // screen; the last check shows the column again to read it.
  View()->SetColumnWidth(13, 77);
  View()->ShowColumn(13, false);
  View()->ShowColumn(kMemberNameColumn, false);
  // Column 9 becomes the current column, and Sort Descending sorts by it without being told a
  // column.
  SelectRow(0, 9);
  Frame()->GetAction(C::ID_VIEW_SORT_DESCENDING)->trigger();
  QCOMPARE(View()->GetSortColumn(), 9);
  QCOMPARE(View()->GetSortOrder(), 2);
  Restart();

  QVERIFY(Start(log));
  QCOMPARE(View()->GetColumnWidth(kIndexColumn), 155);
  QVERIFY(!View()->IsColumnShown(13));
  QVERIFY(!View()->IsColumnShown(kMemberNameColumn));
  QVERIFY(View()->IsColumnShown(9));
  QCOMPARE(View()->GetSortColumn(), 9);
  QCOMPARE(View()->GetSortOrder(), 2);
  View()->ShowColumn(13, true);
  QCOMPARE(View()->GetColumnWidth(13), 77);
}

void TestAppList::damaged_column_state_leaves_the_defaults() {
  {
    // The inner block destroys the QSettings object, which writes its values out before Start
    // makes the program read them.
    QSettings settings;
    settings.setValue("Workspace/ListColumns/Widths", "wide,narrow");
    // One entry that isn't a number, one past the last column (27) and one below 0: none of them
    // may hide a column or stop the start.
    settings.setValue("Workspace/ListColumns/Hidden", "x,99,-1");
    settings.setValue("Workspace/ListColumns/SortColumn", "Index");
  }
  QVERIFY(Start(QString()));
  for (int column = 0; column < kColumnCount; ++column) QVERIFY(View()->IsColumnShown(column));
  QCOMPARE(View()->GetColumnWidth(kIndexColumn), 70);
  QCOMPARE(View()->GetSortOrder(), 0);
}

void TestAppList::enter_opens_the_inspector_on_the_row() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  QDockWidget* dock = m_app->GetDocTemplate()->GetListCommands()->GetInspectorDock();
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  QVERIFY(!dock->isVisible());
  CKListCtrl& list = View()->GetListCtrl();
  SelectRow(1);
  QTest::keyClick(&list, Qt::Key_Return);
  QVERIFY(dock->isVisible());
  QCOMPARE(inspector->GetPlaceLabel()->text(), QString("list.log, line 2"));
  // It follows the selection, and the list keeps the keyboard.
  QTest::keyClick(&list, Qt::Key_Down);
  QCOMPARE(inspector->GetPlaceLabel()->text(), QString("list.log, line 3"));
  QCOMPARE(QApplication::focusWidget(), &list);
}

void TestAppList::list_has_the_keyboard_at_start_and_after_open() {
  QVERIFY(Start(MakeLog("first.log", 3)));
  CKListCtrl& list = View()->GetListCtrl();
  // The focus can arrive a little after the window becomes active, hence the retry.
  QTRY_COMPARE(QApplication::focusWidget(), &list);
  Frame()->GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  CLineInspector* inspector = m_app->GetDocTemplate()->GetListCommands()->GetInspector();
  // Moves the keyboard away from the list first; otherwise the last check would hold even if
  // opening a file did nothing about the focus.
  inspector->GetFieldTable()->setFocus();
  QTRY_VERIFY(QApplication::focusWidget() != &list);
  QVERIFY(Open(MakeLog("second.log", 2)));
  // Compared once, with no retry: the list must have the keyboard by the time Open returns.
  QCOMPARE(QApplication::focusWidget(), &list);
}

void TestAppList::alt_alone_and_f10_activate_the_menu_bar() {
  QVERIFY(Start(MakeLog("list.log", 3)));
  CKListCtrl& list = View()->GetListCtrl();
  QTRY_COMPARE(QApplication::focusWidget(), &list);
  QMenuBar* bar = Frame()->GetMenuBar()->GetMenuBar();
  // Alt pressed and released alone marks the first menu; the arrows walk the menus.
  QTest::keyClick(&list, Qt::Key_Alt);
  // Marking a menu this way gives the bar the focus without opening a popup, so the next keys are
  // sent to the bar.
  QTRY_COMPARE(QApplication::focusWidget(), bar);
  QCOMPARE(bar->activeAction(), bar->actions().constFirst());
  QTest::keyClick(bar, Qt::Key_Right);
  QCOMPARE(bar->activeAction(), bar->actions().at(1));
  QTest::keyClick(bar, Qt::Key_Escape);
  // Escape must hand the keyboard back to the list, where the F10 press below is sent.
  QTRY_COMPARE(QApplication::focusWidget(), &list);

  // F10 opens the first menu.
  QTest::keyClick(&list, Qt::Key_F10);
  QTRY_VERIFY(QApplication::activePopupWidget() != nullptr);
  QCOMPARE(QApplication::activePopupWidget(), Frame()->GetFrameMenus().constFirst());
  // An open popup would take the input of whatever test runs next.
  QApplication::activePopupWidget()->close();
}

// The class with Q_OBJECT is defined in a .cpp file, so its moc output has to be included after
// it.
LEDRA_APP_TEST_MAIN(TestAppList)
#include "test_app_list.moc"
