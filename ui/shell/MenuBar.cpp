#include "MenuBar.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QShortcut>
#include <QToolButton>

#include "FloatingBar.h"

CMenuBar::CMenuBar(QWidget* parent) : QToolBar(parent) {
  setObjectName(QStringLiteral("MenuBar"));
  setWindowTitle(QStringLiteral("Menu Bar"));
  setAllowedAreas(Qt::AllToolBarAreas);
  setMovable(true);
  setFloatable(true);
  // The menu bar can be moved but not hidden: it has no entry in the bar menu.
  toggleViewAction()->setVisible(false);
  m_menuBar = new QMenuBar(this);
  m_menuBar->setNativeMenuBar(false);
  m_menuBarAction = addWidget(m_menuBar);
  connect(this, &QToolBar::orientationChanged, this, &CMenuBar::OnOrientationChanged);
  connect(this, &QToolBar::topLevelChanged, this, &CMenuBar::OnTopLevelChanged);
}

void CMenuBar::AddMenu(QMenu* menu) {
  m_menus.append(menu);
  m_menuBar->addMenu(menu);
  auto* button = new QToolButton(this);
  button->setText(menu->title());
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* action = addWidget(button);
  action->setVisible(orientation() == Qt::Vertical);
  m_columnButtons.append(action);

  // A floating menu bar is a window of its own, whose Alt keys work only while it is active;
  // the main window opens its menus with them too.
  if (QWidget* frame = parentWidget()) {
    auto* key = new QShortcut(QKeySequence::mnemonic(menu->title()), frame);
    key->setContext(Qt::WindowShortcut);
    key->setEnabled(isWindow());
    connect(key, &QShortcut::activated, this, [this, menu] {
      const QRect title = m_menuBar->actionGeometry(menu->menuAction());
      menu->popup(m_menuBar->mapToGlobal(title.bottomLeft()));
    });
    m_floatingKeys.append(key);
  }
}

void CMenuBar::OnTopLevelChanged(bool floating) {
  for (QShortcut* key : m_floatingKeys) key->setEnabled(floating);
}

void CMenuBar::setVisible(bool visible) {
  if (visible) FloatingBar::Decorate(this);
  QToolBar::setVisible(visible);
}

void CMenuBar::closeEvent(QCloseEvent* event) {
  event->ignore();
  emit dockRequested();
}

void CMenuBar::Clear() {
  m_menuBar->clear();
  for (QAction* action : m_columnButtons) {
    removeAction(action);
    delete action;
  }
  m_columnButtons.clear();
  qDeleteAll(m_floatingKeys);
  m_floatingKeys.clear();
  m_menus.clear();
}

void CMenuBar::OnOrientationChanged(Qt::Orientation orientation) {
  const bool vertical = orientation == Qt::Vertical;
  m_menuBarAction->setVisible(!vertical);
  for (QAction* action : m_columnButtons) action->setVisible(vertical);
}

bool CMenuBar::event(QEvent* event) {
  // Floating or docked again: the window's flags change with the parent.
  if (event->type() == QEvent::ParentChange) OnTopLevelChanged(isWindow());
  if (FloatingBar::IsDockRequest(this, event)) {
    setWindowState(Qt::WindowNoState);
    QMetaObject::invokeMethod(this, &CMenuBar::dockRequested, Qt::QueuedConnection);
    return true;
  }
  // Floating, the bar is a window of its own; its prompts still belong in the frame's status bar.
  if (event->type() == QEvent::StatusTip && isWindow() && parentWidget())
    return QCoreApplication::sendEvent(parentWidget(), event);
  return QToolBar::event(event);
}
