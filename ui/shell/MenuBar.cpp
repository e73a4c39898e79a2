#include "MenuBar.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QToolButton>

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
}

void CMenuBar::Clear() {
  m_menuBar->clear();
  for (QAction* action : m_columnButtons) {
    removeAction(action);
    delete action;
  }
  m_columnButtons.clear();
  m_menus.clear();
}

void CMenuBar::OnOrientationChanged(Qt::Orientation orientation) {
  const bool vertical = orientation == Qt::Vertical;
  m_menuBarAction->setVisible(!vertical);
  for (QAction* action : m_columnButtons) action->setVisible(vertical);
}

bool CMenuBar::event(QEvent* event) {
  // Floating, the bar is a window of its own; its prompts still belong in the frame's status bar.
  if (event->type() == QEvent::StatusTip && isWindow() && parentWidget())
    return QCoreApplication::sendEvent(parentWidget(), event);
  return QToolBar::event(event);
}
