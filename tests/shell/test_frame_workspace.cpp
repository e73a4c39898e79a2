// The workspace: what the user made of the window and its bars comes back in the next run.
#include <QRandomGenerator>
#include <QSignalSpy>

#include "MenuBar.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "test_frame_support.h"

using C = CCommandTable;

namespace {

// A run of the program: a frame made, its workspace loaded, and shown.
std::unique_ptr<CMainFrame> NextRun() {
  // Loading comes before show so that the restored placement and bars already apply when the
  // window first appears.
  auto frame = MakeFrame();
  frame->LoadWorkspace();
  frame->show();
  return frame;
}

}  // namespace

// Plays two runs of the program within one process. The first frame is changed and saved inside a
// block of its own, so it is destroyed before NextRun builds the second, and QSettings is what
// links them. The later tests skip the first run or spoil what it saved: they write damaged values
// under the Workspace keys and expect the part concerned to fall back to its default. init empties
// the settings before each test function and data row, so a test starts as a first start does.
class TestFrameWorkspace : public QObject {
  Q_OBJECT

 private slots:
  void init() { QSettings().clear(); }

  void firstStartHasDefaults();
  void hiddenToolbarStaysHidden();
  void maximisedWindowComesBackMaximised();
  void minimisedWindowComesBackNormal();
  void toolbarOnTheLeftStaysThere();
  void removedButtonStaysRemoved();
  void keyboardCustomisationSurvives();
  void hiddenStatusBarStaysHidden();
  void codePageSurvives();
  void closingSavesTheWorkspace();
  void damagedWorkspaceGivesDefaults_data();
  void damagedWorkspaceGivesDefaults();
  void damagedSavedBlobLeavesItsPartAtTheDefault_data();
  void damagedSavedBlobLeavesItsPartAtTheDefault();
  void unusablePlacementGivesTheDefault_data();
  void unusablePlacementGivesTheDefault();
};

void TestFrameWorkspace::firstStartHasDefaults() {
  auto frame = NextRun();
  QVERIFY(frame->GetToolBar()->isVisible());
  QVERIFY(frame->GetStatusBar()->isVisible());
  QVERIFY(!frame->isMaximized());
  QCOMPARE(frame->GetToolBar()->GetButtons(), C::DefaultToolBarButtons());
  QCOMPARE(frame->GetCheckedCodePage(), QString("CP1252"));
}

void TestFrameWorkspace::hiddenToolbarStaysHidden() {
  {
    auto frame = NextRun();
    // createPopupMenu hands over a new menu that the caller owns, hence the unique_ptr. Its first
    // action is the toolbar's show and hide toggle.
    std::unique_ptr<QMenu> barMenu(frame->createPopupMenu());
    barMenu->actions().first()->trigger();
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  // isHidden reports that the bar itself was hidden; isVisible would also be false if merely the
  // frame were not shown.
  QVERIFY(frame->GetToolBar()->isHidden());
  std::unique_ptr<QMenu> barMenu(frame->createPopupMenu());
  QVERIFY(!barMenu->actions().first()->isChecked());
}

void TestFrameWorkspace::maximisedWindowComesBackMaximised() {
  {
    auto frame = NextRun();
    frame->showMaximized();
    QTRY_VERIFY(frame->isMaximized());
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QTRY_VERIFY(frame->isMaximized());
}

void TestFrameWorkspace::minimisedWindowComesBackNormal() {
  const QRect placement(60, 70, 640, 480);
  {
    auto frame = NextRun();
    frame->setGeometry(placement);
    frame->showMinimized();
    // Saved while minimised, so the placement to keep is the normal one, 640 by 480, and not the
    // minimised state.
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QVERIFY(!frame->isMinimized());
  QVERIFY(!frame->isMaximized());
  QCOMPARE(frame->size(), placement.size());
}

void TestFrameWorkspace::toolbarOnTheLeftStaysThere() {
  {
    auto frame = NextRun();
    // Adding a bar the frame already has moves it to the new area.
    frame->addToolBar(Qt::LeftToolBarArea, frame->GetToolBar());
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QCOMPARE(frame->toolBarArea(frame->GetToolBar()), Qt::LeftToolBarArea);
}

void TestFrameWorkspace::removedButtonStaysRemoved() {
  {
    auto frame = NextRun();
    // The position is looked up because separators, stored as 0, count as entries. Once Print is
    // gone, inserting at 0 pushes Open to index 1, which gives the order expected below.
    frame->GetToolBar()->RemoveButton(frame->GetToolBar()->GetButtons().indexOf(C::ID_FILE_PRINT));
    frame->GetToolBar()->InsertButton(0, C::ID_APP_EXIT);
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QCOMPARE(frame->GetToolBar()->GetButtons(),
           QList<int>({C::ID_APP_EXIT, C::ID_FILE_OPEN, 0, C::ID_EDIT_CUT, C::ID_EDIT_COPY,
                       C::ID_EDIT_PASTE, 0, C::ID_APP_ABOUT}));
}

void TestFrameWorkspace::keyboardCustomisationSurvives() {
  const QKeySequence newKey(Qt::CTRL | Qt::SHIFT | Qt::Key_O);
  {
    auto frame = NextRun();
    frame->SetCommandKeys(C::ID_FILE_OPEN, {newKey});
    // An empty list means that the user took the keys away. It has to be saved as such, because a
    // command without a saved entry, like Cut below, gets its default keys.
    frame->SetCommandKeys(C::ID_EDIT_UNDO, {});
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QCOMPARE(frame->GetCommandKeys(C::ID_FILE_OPEN), QList<QKeySequence>{newKey});
  QVERIFY(frame->GetCommandKeys(C::ID_EDIT_UNDO).isEmpty());
  QCOMPARE(frame->GetCommandKeys(C::ID_EDIT_CUT), C::DefaultKeys(C::ID_EDIT_CUT));
}

void TestFrameWorkspace::hiddenStatusBarStaysHidden() {
  {
    auto frame = NextRun();
    frame->GetAction(C::ID_VIEW_STATUS_BAR)->trigger();
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QVERIFY(frame->GetStatusBar()->isHidden());
  QVERIFY(!frame->GetAction(C::ID_VIEW_STATUS_BAR)->isChecked());
}

void TestFrameWorkspace::codePageSurvives() {
  {
    auto frame = NextRun();
    QVERIFY(frame->SetCheckedCodePage("CP1251"));
    frame->SaveWorkspace();
  }
  // NextRun would load before a spy could be attached, so the steps are written out here: the
  // signal is emitted during LoadWorkspace, exactly once.
  auto frame = MakeFrame();
  QSignalSpy chosen(frame.get(), &CMainFrame::codePageChosen);
  frame->LoadWorkspace();
  QCOMPARE(frame->GetCheckedCodePage(), QString("CP1251"));
  QCOMPARE(chosen.size(), 1);
  QCOMPARE(chosen.first().first().toString(), QString("CP1251"));
}

void TestFrameWorkspace::closingSavesTheWorkspace() {
  {
    auto frame = NextRun();
    frame->GetToolBar()->hide();
    // No SaveWorkspace call here: closing the frame has to save by itself.
    frame->close();
  }
  QVERIFY(NextRun()->GetToolBar()->isHidden());
}

void TestFrameWorkspace::damagedWorkspaceGivesDefaults_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QVariant>("value");
  QTest::newRow("bar layout of noise") << "ControlBars" << QVariant(QByteArray("\x01\x02junk", 6));
  QTest::newRow("placement of noise") << "WindowPlacement" << QVariant(QByteArray("junk"));
  QTest::newRow("button list of words") << "ToolBarButtons" << QVariant("open,cut");
  // Mixes an unknown id with a known one, so a list of just ID_FILE_OPEN may remain, which the
  // test accepts beside the default list.
  QTest::newRow("button list of unknown ids") << "ToolBarButtons" << QVariant("4242,57601");
  QTest::newRow("EBCDIC code page") << "CodePage" << QVariant("CP037");
  QTest::newRow("key of an unknown command") << "Keyboard/4242" << QVariant("Ctrl+Q");
}

void TestFrameWorkspace::damagedWorkspaceGivesDefaults() {
  QFETCH(QString, key);
  QFETCH(QVariant, value);
  // Just this one key exists, so the other parts load as on a first start, and a fault in one must
  // not spread to them.
  QSettings().setValue("Workspace/" + key, value);
  auto frame = NextRun();
  QVERIFY(frame->GetToolBar()->isVisible());
  QCOMPARE(frame->toolBarArea(frame->GetToolBar()), Qt::TopToolBarArea);
  QCOMPARE(frame->GetCheckedCodePage(), QString("CP1252"));
  const QList<int> buttons = frame->GetToolBar()->GetButtons();
  // Ids the program does not know are dropped; the rest of a saved list stands.
  QVERIFY(buttons == C::DefaultToolBarButtons() || buttons == QList<int>{C::ID_FILE_OPEN});
  QCOMPARE(frame->GetCommandKeys(C::ID_FILE_OPEN), C::DefaultKeys(C::ID_FILE_OPEN));
}

namespace {

QByteArray RandomBytes(int count, quint32 seed) {
  // A fixed seed gives the same bytes in each run, so a failing row can be repeated.
  QRandomGenerator random(seed);
  QByteArray bytes(count, Qt::Uninitialized);
  for (char& byte : bytes) byte = char(random.bounded(256));
  return bytes;
}

// What the frame saved under `key` after the toolbar was moved to the left edge.
QByteArray SavedBlob(const QString& key) {
  auto frame = NextRun();
  // Moving the toolbar makes a wrongly accepted blob visible: it would come back on the left,
  // while VerifyBarsAtTheirDefault demands the top.
  frame->addToolBar(Qt::LeftToolBarArea, frame->GetToolBar());
  frame->SaveWorkspace();
  return QSettings().value("Workspace/" + key).toByteArray();
}

// The bars as a person finds them: the menu bar and the toolbar shown, docked at the top.
void VerifyBarsAtTheirDefault(CMainFrame& frame) {
  QVERIFY(frame.GetMenuBar()->isVisible());
  QVERIFY(frame.GetToolBar()->isVisible());
  QCOMPARE(frame.toolBarArea(frame.GetMenuBar()), Qt::TopToolBarArea);
  QCOMPARE(frame.toolBarArea(frame.GetToolBar()), Qt::TopToolBarArea);
  QVERIFY(!frame.GetMenuBar()->isFloating());
}

}  // namespace

void TestFrameWorkspace::damagedSavedBlobLeavesItsPartAtTheDefault_data() {
  QTest::addColumn<QString>("key");
  QTest::addColumn<QByteArray>("blob");
  // The state a frame writes, without the program's seal: what older runs left behind.
  const QByteArray layout = [] {
    auto frame = NextRun();
    return frame->saveState(1);
  }();
  const QByteArray sealedLayout = SavedBlob("ControlBars");
  QByteArray changed = sealedLayout;
  // Flips a single bit in the fifth byte from the end, for instance 0x41 to 0x61. The length stays
  // the same, so the damage shows in the content alone.
  changed[changed.size() - 5] = char(changed[changed.size() - 5] ^ 0x20);
  QTest::newRow("bar layout of its first 26 bytes") << "ControlBars" << layout.left(26);
  // 26 genuine bytes followed by 2000 random ones: the start looks right and the rest does not.
  QTest::newRow("bar layout header then random bytes")
      << "ControlBars" << layout.left(26) + RandomBytes(2000, 7);
  QTest::newRow("bar layout of random bytes") << "ControlBars" << RandomBytes(2000, 25);
  QTest::newRow("sealed bar layout with one byte changed") << "ControlBars" << changed;
  QTest::newRow("sealed bar layout cut short")
      << "ControlBars" << sealedLayout.left(sealedLayout.size() - 9);
  QTest::newRow("sealed header alone") << "ControlBars" << sealedLayout.left(44);
  QTest::newRow("placement of random bytes") << "WindowPlacement" << RandomBytes(300, 3);
  const QByteArray placement = SavedBlob("WindowPlacement");
  QTest::newRow("placement cut short") << "WindowPlacement" << placement.left(placement.size() - 1);
}

void TestFrameWorkspace::damagedSavedBlobLeavesItsPartAtTheDefault() {
  QFETCH(QString, key);
  QFETCH(QByteArray, blob);
  // Leaves the blob under test as the only saved value.
  QSettings().clear();
  QSettings().setValue("Workspace/" + key, blob);
  auto frame = NextRun();
  VerifyBarsAtTheirDefault(*frame);
  // 800 by 600 is the size MakeFrame gives a frame before anything is loaded.
  QCOMPARE(frame->size(), QSize(800, 600));
}

void TestFrameWorkspace::unusablePlacementGivesTheDefault_data() {
  QTest::addColumn<QRect>("placement");
  QTest::newRow("too small to use") << QRect(100, 100, 405, 143);
  QTest::newRow("off every screen") << QRect(30000, 30000, 800, 600);
  // The window would cover y -5000 to -4401, wholly above a screen whose top is 0.
  QTest::newRow("above the screen") << QRect(100, -5000, 800, 600);
}

void TestFrameWorkspace::unusablePlacementGivesTheDefault() {
  QFETCH(QRect, placement);
  {
    auto frame = NextRun();
    // Here the saved data is intact and the frame itself wrote it; it is the rectangle that cannot
    // be used. That sets these rows apart from the damaged blobs above.
    frame->setGeometry(placement);
    frame->SaveWorkspace();
  }
  auto frame = NextRun();
  QCOMPARE(frame->size(), QSize(800, 600));
  QVERIFY(!frame->isMaximized());
  VerifyBarsAtTheirDefault(*frame);
}

LEDRA_FRAME_TEST_MAIN(TestFrameWorkspace)
#include "test_frame_workspace.moc"
