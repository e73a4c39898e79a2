// The frame's commands as a person meets them: menus, toolbar, keys, enabled states, title.
#include <QAccessible>
#include <QKeyEvent>
#include <QMenuBar>
#include <QToolButton>

#include "LedraVersion.h"
#include "MenuBar.h"
#include "ToolBar.h"
#include "test_frame_support.h"

using C = CCommandTable;

namespace {

// Stands in for the view: remembers the keys that reach it.
class KeyProbe : public QWidget {
 public:
  // StrongFocus lets the probe take focus by tab or click; a plain QWidget has no focus policy.
  KeyProbe() { setFocusPolicy(Qt::StrongFocus); }
  QList<QKeyCombination> m_keys;

 protected:
  // The base class is not called, so the event stays accepted and a key that arrives here goes no
  // further up to the frame.
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    // QTest::keyClick sends the modifiers as presses of their own before the key. Without this
    // filter, Ctrl+P getting through would be recorded as two entries, Control and then P.
    if (key != Qt::Key_Control && key != Qt::Key_Shift && key != Qt::Key_Alt)
      m_keys.append(event->keyCombination());
  }
};

}  // namespace

// Each slot builds its own frame with MakeFrame, so no slot depends on what another did to a menu
// or a bar. A slot ending in _data fills the table for the slot of the same name, which then runs
// once per row.
class TestFrameCommands : public QObject {
  Q_OBJECT

 private slots:
  void menuBarShowsTheFourMenus();
  void menuItems_data();
  void menuItems();
  void accessKeysDifferWithinEachMenu();
  void menuItemNamesForAssistiveTechnology_data();
  void menuItemNamesForAssistiveTechnology();
  void toolbarImagesHaveTwiceThePixelsForHiDpi();
  void contextMenus_data();
  void contextMenus();
  void toolbarButtonsInOrder();
  void customizeButtonOffersAddRemoveAndCustomize();
  void keysRunTheirCommand_data();
  void keysRunTheirCommand();
  void keysOfUnhandledCommandsDoNothing_data();
  void keysOfUnhandledCommandsDoNothing();
  void enabledStates_data();
  void enabledStates();
  void handlerRemovedDisablesCommand();
  void windowTitle_data();
  void windowTitle();
};

void TestFrameCommands::menuBarShowsTheFourMenus() {
  auto frame = MakeFrame();
  // MakeFrame returns null when OnCreate fails, so this turns a failed creation into a test
  // failure before the pointer is used.
  QVERIFY(frame);
  QStringList titles;
  for (const QAction* action : frame->GetMenuBar()->GetMenuBar()->actions())
    titles << action->text();
  // The raw action text is compared, ampersands included, so this fixes the access keys of the
  // titles as well as their order and number.
  QCOMPARE(titles, QStringList({"&File", "&Edit", "&View", "&Help"}));
}

// menuIndex is the position in GetFrameMenus(): 0 File, 1 Edit, 2 View, 3 Help. The items are
// written as MenuTexts renders them, so "&Open...\tCtrl+O" matches whether the tab and key are
// part of the action's text or come from its shortcut. Hidden actions are left out by MenuTexts
// and must not be listed here.
void TestFrameCommands::menuItems_data() {
  QTest::addColumn<int>("menuIndex");
  QTest::addColumn<QStringList>("items");
  // "Recent File" is the single entry an empty list shows; enabledStates expects it to be
  // disabled.
  QTest::newRow("File: open, reload, export, seal and copy, print group, recent file, exit")
      << 0
      << QStringList{"&Open...\tCtrl+O",
                     "Re&load\tF5",
                     "&Export...",
                     "&Audit Report...",
                     "-",
                     "Verify With &Seal...",
                     "&Compare With...",
                     "Add &Trusted Key...",
                     "-",
                     "&Print...\tCtrl+P",
                     "Print Pre&view",
                     "P&rint Setup...",
                     "-",
                     "Recent File",
                     "-",
                     "E&xit"};
  QTest::newRow("Edit: undo, the clipboard commands, find and go to, then forget this log")
      << 1
      << QStringList{"&Undo\tCtrl+Z",
                     "-",
                     "Cu&t\tCtrl+X",
                     "&Copy\tCtrl+C",
                     "&Paste\tCtrl+V",
                     "-",
                     "&Find...\tCtrl+F",
                     "Find &Next\tF3",
                     "Find Pre&vious\tShift+F3",
                     "&Go To...\tCtrl+G",
                     "-",
                     "Forget This &Log"};
  QTest::newRow(
      "View: bar list, status bar, encoding, then problems, totals, follow log, remember logs, "
      "filter, all lines, next problem, inspector and columns")
      << 2
      << QStringList{"&Toolbars and Docking Windows >",
                     "&Status Bar",
                     "&Encoding >",
                     "&Problems",
                     "T&otals\tCtrl+T",
                     "Ti&meline\tCtrl+L",
                     "Follo&w Log",
                     "&Remember Logs Seen",
                     "-",
                     "&Filter...\tCtrl+Shift+F",
                     "C&lear Filter",
                     "&All Lines",
                     "-",
                     "&Next Problem\tF8",
                     "Pre&vious Problem\tShift+F8",
                     "-",
                     "&Inspect Line\tCtrl+I",
                     "&Columns >"};
  QTest::newRow("Help: about") << 3 << QStringList{"&About Ledra..."};
}

void TestFrameCommands::menuItems() {
  QFETCH(int, menuIndex);
  QFETCH(QStringList, items);
  auto frame = MakeFrame();
  // ShownText writes shortcuts in the platform's native form, so the rows hold where that form
  // reads like "Ctrl+O".
  QCOMPARE(MenuTexts(frame->GetFrameMenus().at(menuIndex)), items);
}

// Alt+letter must reach one item: two items of a menu with the same letter make it cycle.
void TestFrameCommands::accessKeysDifferWithinEachMenu() {
  auto frame = MakeFrame();
  // This local list also serves as the work queue: sub-menus found on the way are appended to it
  // and get their turn later.
  QList<QMenu*> menus = frame->GetFrameMenus();
  // The loop goes by index and reads size() again on each pass because the body appends to the
  // list. A range-based for would be left with invalid iterators when the list grows.
  for (int i = 0; i < menus.size(); ++i) {
    // A new map for each menu, because the same letter may be used again in another menu or in a
    // sub-menu.
    QMap<QChar, QString> owners;
    for (QAction* action : menus[i]->actions()) {
      // This comes before the checks below, so a sub-menu is examined even when the item that
      // opens it is hidden or has no access key.
      if (action->menu()) menus.append(action->menu());
      // Drops the shortcut part, so that only the name is searched for an ampersand and quoted in
      // a failure.
      const QString text = action->text().section(QLatin1Char('\t'), 0, 0);
      const int amp = text.indexOf(QLatin1Char('&'));
      // Skips names without an ampersand (indexOf gives -1), names that end in one with no letter
      // after it, and hidden items, which cannot compete for a key.
      if (amp < 0 || amp + 1 >= text.size() || !action->isVisible()) continue;
      // "Re&load" has its ampersand at 2, so the key is the letter at 3, "l". Lower case makes
      // "&Open" and "T&otals" count as the same key.
      const QChar key = text[amp + 1].toLower();
      QVERIFY2(!owners.contains(key), qPrintable(menus[i]->title() + ": " + owners.value(key) +
                                                 " and " + text + " share their access key"));
      owners.insert(key, text);
    }
  }
}

// Names are expected without ampersand, tab and key. A separator has an empty name and still takes
// a place, so File has 16 entries with empty ones at positions 4, 8, 12 and 14.
void TestFrameCommands::menuItemNamesForAssistiveTechnology_data() {
  QTest::addColumn<int>("menuIndex");
  QTest::addColumn<QStringList>("names");
  QTest::newRow("File: names without their keys") << 0
                                                  << QStringList{"Open...",
                                                                 "Reload",
                                                                 "Export...",
                                                                 "Audit Report...",
                                                                 "",
                                                                 "Verify With Seal...",
                                                                 "Compare With...",
                                                                 "Add Trusted Key...",
                                                                 "",
                                                                 "Print...",
                                                                 "Print Preview",
                                                                 "Print Setup...",
                                                                 "",
                                                                 "Recent File",
                                                                 "",
                                                                 "Exit"};
  QTest::newRow("Edit: names without their keys")
      << 1 << QStringList{"Undo",          "",         "Cut",     "Copy",
                          "Paste",         "",         "Find...", "Find Next",
                          "Find Previous", "Go To...", "",        "Forget This Log"};
}

void TestFrameCommands::menuItemNamesForAssistiveTechnology() {
  QFETCH(int, menuIndex);
  QFETCH(QStringList, names);
  auto frame = MakeFrame();
  // The names are read through the accessibility interface, not from the actions, because a screen
  // reader gets them this way. QAccessible owns the returned interface, so it is not deleted here.
  QAccessibleInterface* menu =
      QAccessible::queryAccessibleInterface(frame->GetFrameMenus().at(menuIndex));
  QVERIFY(menu);
  QStringList read;
  // Separators are children too, which is why the expected lists hold an empty string for each of
  // them.
  for (int i = 0; i < menu->childCount(); ++i) read << menu->child(i)->text(QAccessible::Name);
  QCOMPARE(read, names);
}

// Asks each action for its icon at a pixel ratio of 2 and compares the result, pixel by pixel,
// with the matching cell of the double-size strip.
void TestFrameCommands::toolbarImagesHaveTwiceThePixelsForHiDpi() {
  auto frame = MakeFrame();
  const QImage fineStrip(QStringLiteral(":/ledra/toolbar@2x.png"));
  // The strip is one row of 32 by 32 cells. A resource that failed to load gives a null image of
  // height 0, so this also catches a missing strip.
  QCOMPARE(fineStrip.height(), 32);
  for (const C::Command& command : C::Commands()) {
    // A negative index marks a command without a picture.
    if (command.imageIndex < 0) continue;
    const QPixmap image = frame->GetAction(command.id)->icon().pixmap(QSize(16, 16), 2.0);
    // The pixmap has 32 real pixels a side and a ratio of 2, which makes 32 / 2 = 16 in logical
    // size. Both are checked, because the logical size alone would also fit a 16-pixel image at
    // ratio 1.
    QCOMPARE(image.deviceIndependentSize().toSize(), QSize(16, 16));
    QCOMPARE(image.size(), QSize(32, 32));
    // Every pixel the button shows comes from the finer strip, not from the plain one doubled.
    const QImage shown = image.toImage().convertToFormat(QImage::Format_ARGB32);
    // The cell starts at imageIndex * 32, so index 3 covers columns 96 to 127. Both images are
    // converted to the same format so that their pixel values can be compared directly.
    const QImage drawn =
        fineStrip.copy(command.imageIndex * 32, 0, 32, 32).convertToFormat(QImage::Format_ARGB32);
    // Fully transparent pixels are skipped because their colour is never seen. RGB_MASK removes
    // the alpha, so only colour is compared and a difference in opacity alone does not fail.
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x)
        if (qAlpha(shown.pixel(x, y)) != 0)
          QCOMPARE(shown.pixel(x, y) & RGB_MASK, drawn.pixel(x, y) & RGB_MASK);
  }
}

// index is the position in GetContextMenus(), and name is checked at that position, so reordering
// the menus fails here even if their items stay the same.
void TestFrameCommands::contextMenus_data() {
  QTest::addColumn<int>("index");
  QTest::addColumn<QString>("name");
  QTest::addColumn<QStringList>("items");
  QTest::newRow("Edit holds the clipboard commands")
      << 0 << "Edit" << QStringList{"Cu&t\tCtrl+X", "&Copy\tCtrl+C", "&Paste\tCtrl+V"};
  QTest::newRow("Explorer holds the file commands")
      << 1 << "Explorer"
      << QStringList{"&Open",        "Open &With....", "-",       "&Compile", "-",
                     "Cu&t\tCtrl+X", "&Copy\tCtrl+C",  "&Remove", "-",        "&Properties..."};
  QTest::newRow("List holds the row commands") << 2 << "List"
                                               << QStringList{"Copy &Row",
                                                              "Copy Row with &Titles",
                                                              "Copy C&ell",
                                                              "Copy Ra&w Line",
                                                              "-",
                                                              "&Inspect Line\tCtrl+I",
                                                              "-",
                                                              "Show &Only Rows With This Value",
                                                              "E&xclude Rows With This Value"};
}

void TestFrameCommands::contextMenus() {
  QFETCH(int, index);
  QFETCH(QString, name);
  QFETCH(QStringList, items);
  auto frame = MakeFrame();
  // The count comes first so that the at() calls below stay in range.
  QCOMPARE(frame->GetContextMenus().size(), 3);
  QCOMPARE(frame->GetContextMenus().at(index).name, name);
  QCOMPARE(MenuTexts(frame->GetContextMenus().at(index).menu), items);
}

void TestFrameCommands::toolbarButtonsInOrder() {
  auto frame = MakeFrame();
  CToolBar* toolBar = frame->GetToolBar();
  QCOMPARE(toolBar->windowTitle(), QString("Standard"));
  // QMainWindow tells its toolbars apart by object name when it saves and restores its state, so
  // this name has to stay stable, unlike a mere caption.
  QCOMPARE(toolBar->objectName(), QString("Standard"));
  QStringList seen;
  // Reads the bar from its actions in order. The customize button is recognised by its widget,
  // since what matters is which button sits there and not the text of its action.
  for (QAction* action : toolBar->actions()) {
    if (action->isSeparator())
      seen << "-";
    else if (toolBar->widgetForAction(action) == toolBar->GetCustomizeButton())
      seen << "[customize]";
    else
      seen << action->iconText();
  }
  // iconText is the short label: the menu says "&About Ledra..." while the button says "About".
  QCOMPARE(seen, QStringList(
                     {"Open", "-", "Cut", "Copy", "Paste", "-", "Print", "About", "[customize]"}));
  // Every command button shows its picture.
  for (int id : C::DefaultToolBarButtons())
    if (id) QVERIFY(!frame->GetAction(id)->icon().isNull());
}

void TestFrameCommands::customizeButtonOffersAddRemoveAndCustomize() {
  auto frame = MakeFrame();
  QMenu* menu = frame->GetToolBar()->GetCustomizeButton()->menu();
  QVERIFY(menu);
  // The menu is read as a whole first, because the next step relies on its first action having a
  // sub-menu.
  QCOMPARE(MenuTexts(menu), QStringList({"Add or Remove Buttons >", "Customize..."}));
  QMenu* addRemove = menu->actions().first()->menu();
  // Emitting the signal by hand has the sub-menu prepare its entries as it would on opening,
  // without a popup that would grab the input.
  emit addRemove->aboutToShow();
  QStringList entries;
  // Separators are dropped from entries, so positions in this list need not match positions in
  // actions().
  for (const QAction* action : addRemove->actions())
    if (!action->isSeparator()) entries << action->text() + (action->isChecked() ? " [x]" : "");
  QCOMPARE(entries, QStringList({"&Open...\tCtrl+O [x]", "Cu&t\tCtrl+X [x]", "&Copy\tCtrl+C [x]",
                                 "&Paste\tCtrl+V [x]", "&Print...\tCtrl+P [x]",
                                 "&About Ledra... [x]", "Reset Toolbar"}));
  // at(1) counts all actions, separators included. It is Cut because only Open stands before it.
  addRemove->actions().at(1)->trigger();  // Cut off the bar
  // A 0 in the button list is a separator. Removing Cut must leave both separators and the order
  // of the rest alone.
  QCOMPARE(frame->GetToolBar()->GetButtons(),
           QList<int>({C::ID_FILE_OPEN, 0, C::ID_EDIT_COPY, C::ID_EDIT_PASTE, 0, C::ID_FILE_PRINT,
                       C::ID_APP_ABOUT}));
  // The signal is emitted again before the second trigger, as a person would have to open the menu
  // again.
  emit addRemove->aboutToShow();
  addRemove->actions().at(1)->trigger();  // and back to its place
  // Cut must return to index 2, between the first separator and Copy. Appending it at the end
  // would fail this comparison.
  QCOMPARE(frame->GetToolBar()->GetButtons(), C::DefaultToolBarButtons());
}

// These are keys the menus do not show: New and Save have no item in the File menu, and Undo, Cut,
// Copy and Paste are reached here by their second keys. The casts to int are needed because the
// column is an int and addData checks the type of each value.
void TestFrameCommands::keysRunTheirCommand_data() {
  QTest::addColumn<QKeyCombination>("keys");
  QTest::addColumn<int>("command");
  QTest::newRow("Ctrl+N is New") << QKeyCombination(Qt::CTRL, Qt::Key_N) << int(C::ID_FILE_NEW);
  QTest::newRow("Ctrl+O is Open") << QKeyCombination(Qt::CTRL, Qt::Key_O) << int(C::ID_FILE_OPEN);
  QTest::newRow("Ctrl+S is Save") << QKeyCombination(Qt::CTRL, Qt::Key_S) << int(C::ID_FILE_SAVE);
  QTest::newRow("Alt+Backspace is Undo")
      << QKeyCombination(Qt::ALT, Qt::Key_Backspace) << int(C::ID_EDIT_UNDO);
  QTest::newRow("Shift+Delete is Cut")
      << QKeyCombination(Qt::SHIFT, Qt::Key_Delete) << int(C::ID_EDIT_CUT);
  QTest::newRow("Ctrl+Insert is Copy")
      << QKeyCombination(Qt::CTRL, Qt::Key_Insert) << int(C::ID_EDIT_COPY);
  QTest::newRow("Shift+Insert is Paste")
      << QKeyCombination(Qt::SHIFT, Qt::Key_Insert) << int(C::ID_EDIT_PASTE);
  QTest::newRow("F6 is Next Pane") << QKeyCombination(Qt::Key_F6) << int(C::ID_NEXT_PANE);
  QTest::newRow("Shift+F6 is Previous Pane")
      << QKeyCombination(Qt::SHIFT, Qt::Key_F6) << int(C::ID_PREV_PANE);
}

void TestFrameCommands::keysRunTheirCommand() {
  QFETCH(QKeyCombination, keys);
  QFETCH(int, command);
  // The probe becomes the frame's view, so the key is pressed where the focus would be in ordinary
  // use.
  auto* probe = new KeyProbe;
  auto frame = MakeFrame(probe);
  QList<int> ran;
  // Nearly every command gets a recording handler, not just the expected one, so a key that runs
  // the wrong command or two commands shows up in the list.
  for (const C::Command& each : C::Commands()) {
    // A copy for the lambda to capture by value, so each handler keeps its own id after the loop
    // moves on.
    const int id = each.id;
    // Customize and Status Bar keep what the frame does for them: they are enabled even though
    // MakeFrame sets no handler for either.
    if (id != C::ID_VIEW_CUSTOMIZE && id != C::ID_VIEW_STATUS_BAR)
      frame->SetHandler(id, [&ran, id] { ran.append(id); });
  }
  frame->show();
  // Shortcuts are matched only in the active window, so the key must wait until the frame is
  // active.
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  probe->setFocus();
  QTest::keyClick(probe, keys.key(), keys.keyboardModifiers());
  // Exactly one entry: the command ran, it ran once, and nothing else did.
  QCOMPARE(ran, QList<int>{command});
}

// None of these commands is among the six that MakeFrame gives a handler. Those with two keys are
// listed with both, such as Ctrl+X and Shift+Delete for Cut, because each key must be held back.
void TestFrameCommands::keysOfUnhandledCommandsDoNothing_data() {
  QTest::addColumn<QKeyCombination>("keys");
  QTest::newRow("Ctrl+P, Print") << QKeyCombination(Qt::CTRL, Qt::Key_P);
  QTest::newRow("Ctrl+Z, Undo") << QKeyCombination(Qt::CTRL, Qt::Key_Z);
  QTest::newRow("Ctrl+X, Cut") << QKeyCombination(Qt::CTRL, Qt::Key_X);
  QTest::newRow("Ctrl+C, Copy") << QKeyCombination(Qt::CTRL, Qt::Key_C);
  QTest::newRow("Ctrl+V, Paste") << QKeyCombination(Qt::CTRL, Qt::Key_V);
  QTest::newRow("Alt+Backspace, Undo") << QKeyCombination(Qt::ALT, Qt::Key_Backspace);
  QTest::newRow("Shift+Delete, Cut") << QKeyCombination(Qt::SHIFT, Qt::Key_Delete);
  QTest::newRow("Ctrl+Insert, Copy") << QKeyCombination(Qt::CTRL, Qt::Key_Insert);
  QTest::newRow("Shift+Insert, Paste") << QKeyCombination(Qt::SHIFT, Qt::Key_Insert);
  QTest::newRow("F6, Next Pane") << QKeyCombination(Qt::Key_F6);
  QTest::newRow("Shift+F6, Previous Pane") << QKeyCombination(Qt::SHIFT, Qt::Key_F6);
}

void TestFrameCommands::keysOfUnhandledCommandsDoNothing() {
  QFETCH(QKeyCombination, keys);
  auto* probe = new KeyProbe;
  auto frame = MakeFrame(probe);
  frame->show();
  QVERIFY(QTest::qWaitForWindowActive(frame.get()));
  // Without the focus the probe would stay empty whatever the frame did, and the check below would
  // prove nothing.
  probe->setFocus();
  QTest::keyClick(probe, keys.key(), keys.keyboardModifiers());
  // Not even the view hears of it, as with a key that a disabled command owns.
  QVERIFY(probe->m_keys.isEmpty());
  // A key no command owns still reaches the view.
  QTest::keyClick(probe, Qt::Key_Down);
  // This also backs up the check above: the probe does receive keys, so its empty list came from
  // the frame keeping the first key. One single entry shows that the first key did not arrive late
  // either.
  QCOMPARE(probe->m_keys, QList<QKeyCombination>{QKeyCombination(Qt::Key_Down)});
}

// The enabled rows are commands MakeFrame gives a handler, plus Status Bar and Customize, which
// the frame answers itself. The disabled ones have no handler.
void TestFrameCommands::enabledStates_data() {
  QTest::addColumn<int>("command");
  QTest::addColumn<bool>("enabled");
  QTest::newRow("Open") << int(C::ID_FILE_OPEN) << true;
  QTest::newRow("Print Setup") << int(C::ID_FILE_PRINT_SETUP) << true;
  QTest::newRow("Exit") << int(C::ID_APP_EXIT) << true;
  QTest::newRow("Status Bar") << int(C::ID_VIEW_STATUS_BAR) << true;
  QTest::newRow("About") << int(C::ID_APP_ABOUT) << true;
  QTest::newRow("Customize") << int(C::ID_VIEW_CUSTOMIZE) << true;
  QTest::newRow("Print") << int(C::ID_FILE_PRINT) << false;
  QTest::newRow("Print Preview") << int(C::ID_FILE_PRINT_PREVIEW) << false;
  QTest::newRow("Undo") << int(C::ID_EDIT_UNDO) << false;
  QTest::newRow("Cut") << int(C::ID_EDIT_CUT) << false;
  QTest::newRow("Copy") << int(C::ID_EDIT_COPY) << false;
  QTest::newRow("Paste") << int(C::ID_EDIT_PASTE) << false;
  QTest::newRow("Recent File while the list is empty") << int(C::ID_FILE_MRU_FILE1) << false;
  QTest::newRow("Explorer's Properties") << int(C::ID_EXPLORER_PROPERTIES) << false;
  QTest::newRow("Explorer's Remove") << int(C::ID_EDIT_CLEAR) << false;
}

void TestFrameCommands::enabledStates() {
  QFETCH(int, command);
  QFETCH(bool, enabled);
  auto frame = MakeFrame();
  frame->show();
  QCOMPARE(frame->GetAction(command)->isEnabled(), enabled);
  // The toolbar's button, where there is one, shows the same.
  CToolBar* toolBar = frame->GetToolBar();
  // indexOf gives -1 for a command without a button, such as Print Setup. ButtonWidget takes the
  // same index as GetButtons(), where separators count too: Copy is at 3 in Open, 0, Cut, Copy.
  const int index = toolBar->GetButtons().indexOf(command);
  if (index >= 0) QCOMPARE(toolBar->ButtonWidget(index)->isEnabled(), enabled);
}

// An empty function removes the handler, and the enabled state must follow at once, without an
// event loop turn.
void TestFrameCommands::handlerRemovedDisablesCommand() {
  auto frame = MakeFrame();
  QAction* open = frame->GetAction(C::ID_FILE_OPEN);
  QVERIFY(open->isEnabled());
  frame->SetHandler(C::ID_FILE_OPEN, {});
  QVERIFY(!open->isEnabled());
  int runs = 0;
  frame->SetHandler(C::ID_FILE_OPEN, [&runs] { ++runs; });
  // Triggering a disabled action does nothing, so a count of 1 shows that setting a handler
  // enabled the command again and that it is called once per trigger.
  open->trigger();
  QCOMPARE(runs, 1);
}

// The separator " - " belongs to the document's title, so an empty title leaves just the program's
// name. LEDRA_VERSION_SHORT is a string literal joined to the one before it, which is why that one
// ends in a space.
void TestFrameCommands::windowTitle_data() {
  QTest::addColumn<QString>("docTitle");
  QTest::addColumn<QString>("expected");
  QTest::newRow("new document") << "Untitled"
                                << "Untitled - Ledra " LEDRA_VERSION_SHORT;
  QTest::newRow("opened file") << "usage-2024-01.log"
                               << "usage-2024-01.log - Ledra " LEDRA_VERSION_SHORT;
  QTest::newRow("no document yet") << ""
                                   << "Ledra " LEDRA_VERSION_SHORT;
}

void TestFrameCommands::windowTitle() {
  QFETCH(QString, docTitle);
  QFETCH(QString, expected);
  auto frame = MakeFrame();
  frame->SetDocumentTitle(docTitle);
  QCOMPARE(frame->windowTitle(), expected);
}

// The generated main isolates the settings before it creates the application. The moc file is
// included below because the Q_OBJECT class is defined in this source file.
LEDRA_FRAME_TEST_MAIN(TestFrameCommands)
#include "test_frame_commands.moc"
