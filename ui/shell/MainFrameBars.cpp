// Creation of the frame's bars, the bar menu and the Customize command.
#include <QApplication>
#include <QContextMenuEvent>
#include <QDockWidget>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QPixmap>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QWindow>
#include <climits>

#include "ElidingLabel.h"
#include "MainFrame.h"
#include "MenuBar.h"
#include "OfficeStyle.h"
#include "StatusBar.h"
#include "TextContrast.h"
#include "ToolBar.h"
#include "ToolBarsCustomizeDialog.h"

using C = CCommandTable;

namespace {

const char kToolBarImages[] = ":/ledra/toolbar.png";
// The same images with twice the pixels; the "@2x" name gives the pixmap device pixel ratio 2.
const char kToolBarImages2x[] = ":/ledra/toolbar@2x.png";
constexpr QRgb kToolBarButtonFace = qRgb(192, 192, 192);  // shown as the button face
// A floating bar or window smaller than this (or than it asks for) was restored as a sliver.
constexpr QSize kSmallestFloating(80, 20);

}  // namespace

bool CMainFrame::OnCreate() {
  if (m_created) return true;
  for (QWidget* chrome : {static_cast<QWidget*>(m_menuBar), static_cast<QWidget*>(m_toolBar),
                          static_cast<QWidget*>(m_statusBar)})
    COfficeStyle::Apply(chrome);

  CreateMenus();
  if (!CreateToolBar()) return false;
  CreateStatusBar();
  CreateProblemsDock();

  addToolBar(Qt::TopToolBarArea, m_menuBar);
  addToolBarBreak(Qt::TopToolBarArea);
  addToolBar(Qt::TopToolBarArea, m_toolBar);

  for (QToolBar* bar : {static_cast<QToolBar*>(m_menuBar), static_cast<QToolBar*>(m_toolBar)}) {
    bar->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(bar, &QWidget::customContextMenuRequested, this, [this, bar](const QPoint& pos) {
      QMenu* menu = createPopupMenu();
      menu->setAttribute(Qt::WA_DeleteOnClose);
      menu->popup(bar->mapToGlobal(pos));
    });
  }
  connect(m_toolBar, &CToolBar::dockRequested, this, [this] { DockBar(m_toolBar); });
  connect(m_menuBar, &CMenuBar::dockRequested, this, &CMainFrame::DockMenuBarAtTop);
  m_created = true;
  return true;
}

bool CMainFrame::CreateToolBar() {
  QPixmap strip(QString::fromLatin1(kToolBarImages));
  const int size = C::kToolBarImageSize;
  if (strip.isNull() || strip.height() < size) return false;
  strip.setMask(strip.createMaskFromColor(QColor(kToolBarButtonFace), Qt::MaskInColor));
  QPixmap fine(QString::fromLatin1(kToolBarImages2x));
  if (!fine.isNull())
    fine.setMask(fine.createMaskFromColor(QColor(kToolBarButtonFace), Qt::MaskInColor));
  const int fineSize = 2 * size;
  for (const C::Command& command : C::Commands()) {
    if (command.imageIndex < 0) continue;
    if ((command.imageIndex + 1) * size > strip.width()) return false;
    QIcon icon(strip.copy(command.imageIndex * size, 0, size, size));
    if ((command.imageIndex + 1) * fineSize <= fine.width()) {
      QPixmap image = fine.copy(command.imageIndex * fineSize, 0, fineSize, fineSize);
      image.setDevicePixelRatio(2);
      icon.addPixmap(image);
    }
    m_actions.value(command.id)->setIcon(icon);
  }

  const QString title = C::String(C::IDS_TOOLBAR_STANDARD);
  m_toolBar->setObjectName(title);
  m_toolBar->setWindowTitle(title);
  m_toolBar->SetActionSource([this](int id) { return GetAction(id); });
  m_toolBar->EnableCustomizeButton(m_actions.value(C::ID_VIEW_CUSTOMIZE));
  m_toolBar->LoadToolBar(C::DefaultToolBarButtons());
  return true;
}

void CMainFrame::CreateStatusBar() {
  setStatusBar(m_statusBar);
  m_statusBar->SetIndicators(
      {CStatusBar::ID_SEPARATOR, C::ID_INDICATOR_CAPS, C::ID_INDICATOR_NUM, C::ID_INDICATOR_SCRL});
}

void CMainFrame::CreateProblemsDock() {
  const QString title = C::DisplayName(C::ID_VIEW_PROBLEMS);
  m_problemsDock = new QDockWidget(title, this);
  m_problemsDock->setObjectName(title);  // its place is saved with the bars under this name
  addDockWidget(Qt::BottomDockWidgetArea, m_problemsDock);
  m_problemsDock->hide();
  m_docks.append(m_problemsDock);
  connect(m_problemsDock->toggleViewAction(), &QAction::toggled,
          m_actions.value(C::ID_VIEW_PROBLEMS), &QAction::setChecked);

  m_integrityPane = new CElidingLabel(m_statusBar);
  m_integrityPane->setObjectName(QStringLiteral("integrity"));
  m_integrityPane->setToolTip(C::Prompt(C::ID_VIEW_PROBLEMS));
  m_integrityPane->hide();
  // Left of the key indicators, right of the message pane.
  m_statusBar->insertPermanentWidget(1, m_integrityPane);
}

QColor CMainFrame::DockBackground(const QPalette& palette) {
  // The blue of the bar area while the palette's text reads well on it, else the palette's own
  // window colour: a dark palette's light text would all but vanish on the light blue.
  const QColor blue(COfficeStyle::kBarAreaTop);
  const QColor text = palette.color(QPalette::Active, QPalette::WindowText);
  return TextContrast::Ratio(text, blue) >= TextContrast::kMinimumRatio
             ? blue
             : palette.color(QPalette::Active, QPalette::Window);
}

void CMainFrame::ArrangeDocks() {
  // Still in the order they were made: raising a window reorders the children later.
  const QList<QDockWidget*> docks = findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly);
  m_docks.clear();
  for (QDockWidget* dock : docks) m_docks.append(dock);
  for (QDockWidget* dock : docks) {
    addDockWidget(Qt::BottomDockWidgetArea, dock);
    if (dock != docks.constFirst()) tabifyDockWidget(docks.constFirst(), dock);
    // Shown from the bar list, a window comes to the front of its tabs.
    connect(dock->toggleViewAction(), &QAction::triggered, dock, [dock](bool shown) {
      if (shown) dock->raise();
    });
  }
}

void CMainFrame::SetProblemsView(QWidget* view) {
  m_problemsDock->setWidget(view);
}

void CMainFrame::SetProblemsTitle(const QString& detail) {
  const QString title = C::DisplayName(C::ID_VIEW_PROBLEMS);
  m_problemsDock->setWindowTitle(detail.isEmpty() ? title : title + QStringLiteral(" - ") + detail);
}

void CMainFrame::SetIntegrityText(const QString& text) {
  m_integrityPane->setText(text);
  m_integrityPane->setVisible(!text.isEmpty());
}

QString CMainFrame::GetIntegrityText() const {
  return m_integrityPane->text();
}

void CMainFrame::ShowProblems() {
  m_problemsDock->show();
  m_problemsDock->raise();
}

void CMainFrame::contextMenuEvent(QContextMenuEvent* event) {
  // The bar area is everything of the frame but the view and the status bar.
  const QWidget* view = centralWidget();
  if (view && view->geometry().contains(event->pos())) return;
  if (m_statusBar->isVisible() && m_statusBar->geometry().contains(event->pos())) return;
  QMenu* menu = createPopupMenu();
  menu->setAttribute(Qt::WA_DeleteOnClose);
  menu->popup(event->globalPos());
}

void CMainFrame::OnToggleStatusBar(bool show) {
  m_statusBar->setVisible(show);
  m_actions.value(C::ID_VIEW_STATUS_BAR)->setChecked(show);
}

void CMainFrame::DockBar(QToolBar* bar) {
  if (bar == m_menuBar) return DockMenuBarAtTop();
  // A floating bar remembers the side it was docked at.
  Qt::ToolBarArea area = toolBarArea(bar);
  if (area == Qt::NoToolBarArea) area = Qt::TopToolBarArea;
  addToolBar(area, bar);
  bar->show();
}

void CMainFrame::DockMenuBarAtTop() {
  // Adding makes the bar a child of the frame again; inserting then puts it first.
  addToolBar(Qt::TopToolBarArea, m_menuBar);
  if (toolBarArea(m_toolBar) == Qt::TopToolBarArea && !m_toolBar->isWindow()) {
    insertToolBar(m_toolBar, m_menuBar);
    insertToolBarBreak(m_toolBar);
  }
  m_menuBar->show();
}

void CMainFrame::HoldFloatingBars() {
  // The menu bar can never end up out of reach: hidden, or floating where no screen shows it,
  // it comes back docked at the top.
  bool onScreen = false;
  for (const QScreen* screen : QGuiApplication::screens())
    onScreen = onScreen || screen->availableGeometry().intersects(m_menuBar->geometry());
  if (m_menuBar->isHidden() || (m_menuBar->isWindow() && !onScreen)) DockMenuBarAtTop();
  BringFloatingOnScreen();

  if (!isVisible()) {
    for (QToolBar* bar : {static_cast<QToolBar*>(m_menuBar), static_cast<QToolBar*>(m_toolBar)}) {
      if (!bar->isWindow() || bar->isHidden()) continue;
      bar->hide();
      m_heldBars.append(bar);
    }
    // A floating dock too: mapped before the frame, it would sit below it, owned by no window.
    for (QDockWidget* dock : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly)) {
      if (!dock->isFloating() || dock->isHidden()) continue;
      dock->hide();
      m_heldBars.append(dock);
    }
  }
  SetBarsOffScreen(false);
}

void CMainFrame::BringFloatingOnScreen() {
  QList<QWidget*> floating;
  for (QToolBar* bar : {static_cast<QToolBar*>(m_menuBar), static_cast<QToolBar*>(m_toolBar)})
    if (bar->isWindow()) floating.append(bar);
  for (QDockWidget* dock : findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly))
    if (dock->isFloating()) floating.append(dock);
  for (QWidget* window : floating) {
    // A sliver shows nothing and offers nothing to grab: the window takes the size it asks for.
    const QSize wanted = window->sizeHint();
    if (window->width() < std::min(wanted.width(), kSmallestFloating.width()) ||
        window->height() < std::min(wanted.height(), kSmallestFloating.height()))
      window->resize(wanted);
    // The window manager puts its caption above the window: the caption must lie wholly on one
    // screen, the nearest, and as much of the window as that screen holds.
    const int caption = style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, window);
    const QRect place = window->geometry();
    const QRect captionBar(place.left(), place.top() - caption, place.width(), caption);
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty()) continue;
    bool shown = false;
    const QScreen* nearest = screens.constFirst();
    int nearestDistance = INT_MAX;
    for (const QScreen* screen : screens) {
      const QRect area = screen->availableGeometry();
      shown = shown || area.contains(captionBar);
      const int distance = (area.center() - place.center()).manhattanLength();
      if (distance < nearestDistance) {
        nearestDistance = distance;
        nearest = screen;
      }
    }
    if (shown) continue;
    const QRect area = nearest->availableGeometry();
    const int x = std::max(area.left(), std::min(place.left(), area.right() + 1 - place.width()));
    const int y =
        std::max(area.top() + caption, std::min(place.top(), area.bottom() + 1 - place.height()));
    window->move(x, y);
  }
}

void CMainFrame::SetBarsOffScreen(bool offScreen) {
  for (QToolBar* bar : {static_cast<QToolBar*>(m_menuBar), static_cast<QToolBar*>(m_toolBar)})
    bar->setAttribute(Qt::WA_DontShowOnScreen, offScreen);
}

void CMainFrame::showEvent(QShowEvent* event) {
  QMainWindow::showEvent(event);
  if (!m_heldBars.isEmpty()) QTimer::singleShot(0, this, &CMainFrame::ShowHeldBars);
}

void CMainFrame::ShowHeldBars() {
  const QList<QPointer<QWidget>> bars = std::exchange(m_heldBars, {});
  for (QWidget* bar : bars) {
    if (!bar || !bar->isWindow()) continue;
    // A tool window of the frame: the window manager keeps it above the frame.
    bar->winId();
    bar->windowHandle()->setTransientParent(windowHandle());
    bar->show();
    bar->raise();
  }
}

void CMainFrame::OnCustomize() {
  if (!m_customizeDialog) {
    m_customizeDialog = new CToolBarsCustomizeDialog(this);
    m_customizeDialog->setAttribute(Qt::WA_DeleteOnClose);
  }
  m_customizeDialog->show();
  m_customizeDialog->raise();
  m_customizeDialog->activateWindow();
}
