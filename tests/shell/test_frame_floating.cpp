// Floating bars across a restart and back to their dock: they come back on top of the frame as
// its tool windows with a caption that names them, a double-click on the caption docks them,
// and the menu bar never ends up out of reach.
#include <QDockWidget>
#include <QMenuBar>
#include <QScreen>
#include <QStyle>
#include <QWindow>
#include <QtTest>

#include "MenuBar.h"
#include "ToolBar.h"
#include "test_frame_support.h"

namespace {

// Test rows name a bar by this value because no frame, and so no bar, exists yet when the rows are
// made.
enum class Bar { Standard, Menu };

// The frame owns the bar, so the pointer is good only while that frame lives. The casts give both
// branches the common type the conditional operator needs.
QToolBar* BarOf(CMainFrame& frame, Bar bar) {
  return bar == Bar::Standard ? static_cast<QToolBar*>(frame.GetToolBar())
                              : static_cast<QToolBar*>(frame.GetMenuBar());
}

// Floats `bar` at `geometry` as a drag off the dock leaves it, then saves the workspace.
void SaveWithFloatingBar(Bar which, const QRect& geometry, bool hidden = false) {
  // This frame is destroyed when the function returns, which plays the end of the first session.
  // Only the saved settings carry over to the frame the test makes next.
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  QToolBar* bar = BarOf(*frame, which);
  // Changing the flags turns the bar into a window of its own and hides it. Geometry and
  // visibility therefore come after it: the position is then in screen coordinates, and the bar
  // has to be shown again.
  bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
  bar->setGeometry(geometry);
  bar->setVisible(!hidden);
  frame->SaveWorkspace();
}

// Records the order in which windows are shown.
class CShowOrder : public QObject {
 public:
  QStringList m_shown;

 protected:
  // Installed on both the frame and a bar or dock, so one list holds their shows in sequence.
  // Returning false lets each event go on to its widget.
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::Show) m_shown.append(watched->objectName());
    return false;
  }
};

}  // namespace

// QFETCH and addColumn need Bar as a metatype. The macro specialises a Qt template, so it has to
// stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Bar)

class TestFrameFloating : public QObject {
  Q_OBJECT

 private slots:
  // QtTest calls init before every test and every data row, so no row loads a workspace that an
  // earlier one saved.
  void init() { QSettings().clear(); }
  void floatingBarComesBackOnTopOfTheFrame_data();
  void floatingBarComesBackOnTopOfTheFrame();
  void dockRequestDocksTheBar_data();
  void dockRequestDocksTheBar();
  void menuBarOutOfReachComesBackDocked_data();
  void menuBarOutOfReachComesBackDocked();
  void barPartlyOffScreenComesBackOnScreen_data();
  void barPartlyOffScreenComesBackOnScreen();
  void closingTheFrameTakesTheFloatingBarsWithIt();
  void floatingDockComesBackOnTopOfTheFrame();
};

void TestFrameFloating::closingTheFrameTakesTheFloatingBarsWithIt() {
  auto frame = MakeFrame();
  frame->show();
  QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
  // Both bars are made separate top-level windows, which closing another window does not by itself
  // hide.
  for (Bar which : {Bar::Standard, Bar::Menu}) {
    QToolBar* bar = BarOf(*frame, which);
    bar->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    bar->setGeometry(QRect(300, 250, 260, 40));
    bar->show();
  }
  // The spy must exist before close(), or it would miss the signal.
  QSignalSpy closed(frame.get(), &CMainFrame::closed);
  QVERIFY(frame->close());
  QCOMPARE(closed.size(), 1);
  // Goes through all top-level windows of the application, so anything else left open is caught
  // along with the two bars.
  for (QWidget* window : QApplication::topLevelWidgets())
    QVERIFY2(!window->isVisible(), qPrintable(window->objectName()));
}

void TestFrameFloating::floatingBarComesBackOnTopOfTheFrame_data() {
  QTest::addColumn<Bar>("which");
  QTest::addColumn<QString>("caption");
  QTest::newRow("toolbar Standard") << Bar::Standard << "Standard";
  QTest::newRow("menu bar") << Bar::Menu << "Menu Bar";
}

void TestFrameFloating::floatingBarComesBackOnTopOfTheFrame() {
  QFETCH(Bar, which);
  QFETCH(QString, caption);
  // The bar is saved frameless, as a drag leaves it; the checks at the end expect it to come back
  // with a caption instead.
  SaveWithFloatingBar(which, QRect(300, 250, 260, 40));

  auto frame = MakeFrame();
  QToolBar* bar = BarOf(*frame, which);
  // The workspace is loaded before the frame is shown, so the bar is already a window but has to
  // wait for its frame.
  frame->LoadWorkspace();
  QVERIFY(bar->isWindow());
  // Not before the frame: it would end up below it.
  QVERIFY(!bar->isVisible());
  // A widget has no window handle until its native window is created, so a null handle also counts
  // as not shown.
  QVERIFY(!bar->windowHandle() || !bar->windowHandle()->isVisible());
  // The filters go on after loading, so the list holds just the shows that frame->show() sets off.
  CShowOrder order;
  frame->installEventFilter(&order);
  bar->installEventFilter(&order);
  frame->show();
  // Waits with the event loop running, because the bar may appear some time after show() returns.
  QTRY_VERIFY(bar->isVisible());
  QCOMPARE(order.m_shown, QStringList({frame->objectName(), bar->objectName()}));
  // The transient parent is what tells the window manager to keep the bar above the frame.
  QCOMPARE(bar->windowHandle()->transientParent(), frame->windowHandle());
  const Qt::WindowFlags flags = bar->windowFlags();
  // Qt::Tool consists of several bits, so the type is masked out and compared whole; testing for
  // one bit would also accept other window types.
  QCOMPARE(flags & Qt::WindowType_Mask, Qt::Tool);
  QVERIFY(flags.testFlag(Qt::WindowTitleHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::FramelessWindowHint));
  QCOMPARE(bar->windowTitle(), caption);
}

// A floating dock (the Problems window) restored at start-up is shown after the frame, as a
// window the frame owns, so that the window manager keeps it above the frame; its command stays
// ticked.
void TestFrameFloating::floatingDockComesBackOnTopOfTheFrame() {
  {
    // The inner block destroys the first frame before the second one is made, so the two sessions
    // do not overlap.
    auto frame = MakeFrame();
    frame->show();
    QVERIFY(QTest::qWaitForWindowExposed(frame.get()));
    frame->ShowProblems();
    QDockWidget* dock = frame->GetProblemsDock();
    dock->setFloating(true);
    dock->setGeometry(QRect(320, 260, 400, 200));
    QTRY_VERIFY(dock->isVisible());
    frame->SaveWorkspace();
  }
  auto frame = MakeFrame();
  QDockWidget* dock = frame->GetProblemsDock();
  frame->LoadWorkspace();
  // Floating is restored at once while showing is put off, the same order the bars follow.
  QVERIFY(dock->isFloating());
  QVERIFY(!dock->isVisible());
  QVERIFY(!dock->windowHandle() || !dock->windowHandle()->isVisible());
  CShowOrder order;
  frame->installEventFilter(&order);
  dock->installEventFilter(&order);
  frame->show();
  QTRY_VERIFY(dock->isVisible());
  QCOMPARE(order.m_shown, QStringList({frame->objectName(), dock->objectName()}));
  QCOMPARE(dock->windowHandle()->transientParent(), frame->windowHandle());
  QVERIFY(frame->GetAction(CCommandTable::ID_VIEW_PROBLEMS)->isChecked());
}

void TestFrameFloating::dockRequestDocksTheBar_data() {
  QTest::addColumn<Bar>("which");
  QTest::addColumn<int>("request");  // an event type, or WindowMaximized
  QTest::newRow("caption double-click docks the toolbar")
      << Bar::Standard << int(QEvent::NonClientAreaMouseButtonDblClick);
  QTest::newRow("window manager maximising the toolbar docks it")
      << Bar::Standard << int(QEvent::WindowStateChange);
  QTest::newRow("caption double-click docks the menu bar")
      << Bar::Menu << int(QEvent::NonClientAreaMouseButtonDblClick);
  QTest::newRow("close box docks the menu bar") << Bar::Menu << int(QEvent::Close);
}

void TestFrameFloating::dockRequestDocksTheBar() {
  QFETCH(Bar, which);
  QFETCH(int, request);
  SaveWithFloatingBar(which, QRect(300, 250, 260, 40));
  auto frame = MakeFrame();
  frame->LoadWorkspace();
  frame->show();
  QToolBar* bar = BarOf(*frame, which);
  QTRY_VERIFY(bar->isVisible());
  QVERIFY(bar->isWindow());

  // Each request is made the way it really arises: maximising and closing go through the widget's
  // own calls, which send the events, while the double-click on the caption has to be built by
  // hand because no window manager is there to deliver it.
  switch (QEvent::Type(request)) {
    case QEvent::WindowStateChange:
      bar->setWindowState(Qt::WindowMaximized);
      break;
    case QEvent::Close:
      bar->close();
      break;
    default: {
      const QPointF inside(10, 5);
      // The event carries a local and a global position, so the point is mapped to the screen to
      // keep the two in agreement.
      QMouseEvent doubleClick(QEvent::NonClientAreaMouseButtonDblClick, inside,
                              bar->mapToGlobal(inside), Qt::LeftButton, Qt::LeftButton,
                              Qt::NoModifier);
      QApplication::sendEvent(bar, &doubleClick);
      break;
    }
  }
  // Waits for docking, which need not be finished when the request returns. A docked bar is a
  // child of the frame again and no longer a window.
  QTRY_VERIFY(!bar->isWindow());
  QVERIFY(bar->isVisible());
  QCOMPARE(frame->toolBarArea(bar), Qt::TopToolBarArea);
}

void TestFrameFloating::menuBarOutOfReachComesBackDocked_data() {
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<bool>("hidden");
  // The right edge lies at about -9000 + 300 = -8700, far to the left of any screen.
  QTest::newRow("floating where no screen shows it") << QRect(-9000, -9000, 300, 30) << false;
  QTest::newRow("floating and hidden") << QRect(200, 200, 300, 30) << true;
}

void TestFrameFloating::menuBarOutOfReachComesBackDocked() {
  QFETCH(QRect, geometry);
  QFETCH(bool, hidden);
  SaveWithFloatingBar(Bar::Menu, geometry, hidden);
  auto frame = MakeFrame();
  frame->LoadWorkspace();
  frame->show();
  CMenuBar* bar = frame->GetMenuBar();
  // Checked without waiting: the bar must already be docked when the frame is shown, not float
  // first and dock later.
  QVERIFY(!bar->isWindow());
  QCOMPARE(frame->toolBarArea(bar), Qt::TopToolBarArea);
  QTRY_VERIFY(bar->isVisible());
  // Above the toolbar, as on the first start.
  QVERIFY(bar->geometry().bottom() < frame->GetToolBar()->geometry().top());
}

void TestFrameFloating::barPartlyOffScreenComesBackOnScreen_data() {
  QTest::addColumn<Bar>("which");
  QTest::addColumn<QRect>("geometry");  // as saved; the screen is the offscreen platform's
  // With x at -149 and a width of 260, only about 111 pixels are left on the screen.
  QTest::newRow("toolbar with its left half off the screen")
      << Bar::Standard << QRect(-149, 200, 260, 40);
  // The bar itself is on the screen, but its caption ends at y = 2 and so lies almost wholly above
  // the edge.
  QTest::newRow("toolbar with its caption above the screen")
      << Bar::Standard << QRect(200, 2, 260, 40);
  QTest::newRow("toolbar past the bottom right corner")
      << Bar::Standard << QRect(700, 590, 260, 40);
  // The position is fine here; the size of 19 by 10 is what has to be corrected.
  QTest::newRow("menu bar restored as a sliver") << Bar::Menu << QRect(300, 250, 19, 10);
  QTest::newRow("menu bar with its caption off the right edge")
      << Bar::Menu << QRect(760, 300, 300, 30);
}

void TestFrameFloating::barPartlyOffScreenComesBackOnScreen() {
  QFETCH(Bar, which);
  QFETCH(QRect, geometry);
  SaveWithFloatingBar(which, geometry);
  auto frame = MakeFrame();
  frame->LoadWorkspace();
  frame->show();
  QToolBar* bar = BarOf(*frame, which);
  QTRY_VERIFY(bar->isVisible());
  QVERIFY(bar->isWindow());
  // The caption the window manager puts above the bar lies wholly on the screen.
  const QRect screen = frame->screen()->availableGeometry();
  // The geometry of a window leaves out its frame, so the caption is the strip of this height
  // above place.top(). A caption of 20 pixels over a bar at y = 2 would start at -18 and fail.
  const int caption = frame->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, bar);
  const QRect place = bar->geometry();
  QVERIFY2(screen.contains(QRect(place.left(), place.top() - caption, place.width(), caption)),
           qPrintable(QStringLiteral("%1,%2 %3x%4")
                          .arg(place.x())
                          .arg(place.y())
                          .arg(place.width())
                          .arg(place.height())));
  // Big enough to use: what it holds shows whole.
  QVERIFY(place.width() >= std::min(bar->sizeHint().width(), screen.width()));
  // The width above is capped at the screen's, for a bar that wants more than there is; the height
  // must always reach the size hint.
  QVERIFY(place.height() >= bar->sizeHint().height());
  if (which == Bar::Menu) {
    QMenuBar* menus = frame->GetMenuBar()->GetMenuBar();
    // The menus are laid out in a row, so when the last one lies inside the bar, those before it
    // have room too.
    const QRect last = menus->actionGeometry(menus->actions().constLast());
    QVERIFY(menus->rect().contains(last));
    QVERIFY(menus->isVisible());
  }
}

LEDRA_FRAME_TEST_MAIN(TestFrameFloating)
#include "test_frame_floating.moc"
