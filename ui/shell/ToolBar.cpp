/*
 * Keeps a toolbar's buttons as a list of command ids and rebuilds the Qt actions from it after
 * each change. SetButtons, InsertButton, RemoveButton and MoveButton edit m_buttons and then call
 * Rebuild, which refills m_buttonActions in the same order and emits buttonsChanged. Resetting and
 * toggling go through these same methods. The action source has to be set first, since ids are
 * checked against it and the actions come from it. The hit tests at the end translate between
 * points and list positions for dragging.
 */
#include "ToolBar.h"

#include <QMenu>
#include <QToolButton>

#include "CommandTable.h"
#include "ToolTipCtrl.h"

const char* const CToolBar::kCommandMimeType = "application/x-ledra-command";

namespace {

constexpr int kCustomizeButtonWidth = 13;

}  // namespace

CToolBar::CToolBar(QWidget* parent) : QToolBar(parent) {
  setAllowedAreas(Qt::AllToolBarAreas);
  setMovable(true);
  setFloatable(true);
  setAcceptDrops(true);
  setIconSize(QSize(CCommandTable::kToolBarImageSize, CCommandTable::kToolBarImageSize));
  // Made in the constructor because Rebuild and the event handlers use it without a null check.
  m_toolTip = new CToolTipCtrl(this);
}

void CToolBar::SetActionSource(std::function<QAction*(int)> source) {
  m_actionSource = std::move(source);
}

void CToolBar::EnableCustomizeButton(QAction* customizeAction) {
  m_customizeAction = customizeAction;
  m_customizeButton = new QToolButton(this);
  m_customizeButton->setObjectName(QStringLiteral("customizeButton"));
  m_customizeButton->setPopupMode(QToolButton::InstantPopup);
  auto* menu = new QMenu(m_customizeButton);
  auto* addRemove = menu->addMenu(CCommandTable::AddOrRemoveButtonsText());
  // Filled on each opening, so the ticks match the buttons the bar has at that moment.
  connect(addRemove, &QMenu::aboutToShow, this,
          [this, addRemove] { FillAddRemoveMenu(addRemove); });
  menu->addAction(customizeAction);
  m_customizeButton->setMenu(menu);
  m_customizeButton->installEventFilter(this);
  // The action of this widget is the anchor before which Rebuild inserts the buttons, which keeps
  // the drop-down last. While it is null, insertAction appends.
  m_customizeButtonAction = addWidget(m_customizeButton);
  connect(this, &QToolBar::orientationChanged, this, &CToolBar::ShapeCustomizeButton);
  // The signal reports only later changes, so the present orientation is applied by hand.
  ShapeCustomizeButton(orientation());
}

void CToolBar::ShapeCustomizeButton(Qt::Orientation orientation) {
  // A narrow button across the bar's end, its arrow pointing away from the buttons.
  constexpr int kAny = QWIDGETSIZE_MAX;
  if (orientation == Qt::Horizontal) {
    m_customizeButton->setMinimumSize(kCustomizeButtonWidth, 0);
    m_customizeButton->setMaximumSize(kCustomizeButtonWidth, kAny);
    m_customizeButton->setArrowType(Qt::DownArrow);
  } else {
    m_customizeButton->setMinimumSize(0, kCustomizeButtonWidth);
    m_customizeButton->setMaximumSize(kAny, kCustomizeButtonWidth);
    m_customizeButton->setArrowType(Qt::RightArrow);
  }
}

void CToolBar::LoadToolBar(const QList<int>& defaultButtons) {
  m_defaultButtons = defaultButtons;
  SetButtons(defaultButtons);
}

// Takes over the usable ids in their order. A repeated command is dropped and also makes the
// result false, while separators may repeat: 5, 0, 5, 0 becomes 5, 0, 0 and returns false.
bool CToolBar::SetButtons(const QList<int>& buttons) {
  QList<int> known;
  for (int id : buttons) {
    const bool usable = id == kSeparator || (m_actionSource && m_actionSource(id) != nullptr);
    if (usable && (id == kSeparator || !known.contains(id))) known.append(id);
  }
  const bool complete = known.size() == buttons.size();
  m_buttons = known;
  Rebuild();
  return complete;
}

void CToolBar::ResetButtons() {
  SetButtons(m_defaultButtons);
}

void CToolBar::InsertButton(int index, int id) {
  if (index < 0 || index > m_buttons.size()) index = m_buttons.size();
  // A command stands on the bar at most once, which lets other methods find it by its id alone.
  if (id != kSeparator && m_buttons.contains(id)) {
    MoveButton(m_buttons.indexOf(id), index);
    return;
  }
  if (id != kSeparator && !(m_actionSource && m_actionSource(id))) return;
  m_buttons.insert(index, id);
  Rebuild();
}

void CToolBar::RemoveButton(int index) {
  if (index < 0 || index >= m_buttons.size()) return;
  m_buttons.removeAt(index);
  Rebuild();
}

// `to` is a gap in the list as it stands before the move. With 10, 20, 30, 40, moving from 0 to 3
// becomes position 2 once the button is taken out, giving 20, 30, 10, 40. Moving a button into the
// gap on either side of it changes nothing.
void CToolBar::MoveButton(int from, int to) {
  if (from < 0 || from >= m_buttons.size()) return;
  if (to < 0 || to > m_buttons.size()) to = m_buttons.size();
  if (to > from) --to;  // `to` counted the button itself
  if (to == from) return;
  m_buttons.move(from, to);
  Rebuild();
}

void CToolBar::ToggleButton(int id) {
  const int present = m_buttons.indexOf(id);
  if (present >= 0) {
    RemoveButton(present);
    return;
  }
  // Before the first button that follows it in the default layout.
  const int defaultIndex = m_defaultButtons.indexOf(id);
  // Stays -1, meaning the end, for a command outside the default layout or with no follower on the
  // bar. With defaults 10, 20, 0, 30 and a bar of 10, 30, toggling 20 skips the separator, finds
  // 30 at position 1 and gives 10, 20, 30.
  int index = -1;
  for (int i = defaultIndex + 1; defaultIndex >= 0 && i < m_defaultButtons.size(); ++i) {
    const int follower = m_buttons.indexOf(m_defaultButtons[i]);
    if (m_defaultButtons[i] != kSeparator && follower >= 0) {
      index = follower;
      break;
    }
  }
  InsertButton(index, id);
}

void CToolBar::Rebuild() {
  m_toolTip->HideTip();
  for (QAction* action : m_buttonActions) {
    removeAction(action);
    // Separators are created here for this bar and die with the old layout. Command actions come
    // from the action source and are only detached, as they outlive the button.
    if (action->isSeparator() && action->parent() == this) delete action;
  }
  m_buttonActions.clear();
  for (int id : m_buttons) {
    QAction* action = nullptr;
    if (id == kSeparator) {
      action = new QAction(this);
      action->setSeparator(true);
    } else {
      action = m_actionSource(id);
    }
    insertAction(m_customizeButtonAction, action);
    m_buttonActions.append(action);
    // The button widget belongs to this bar's use of the action, so each rebuild must hook it up
    // again for tooltips and dragging.
    if (QWidget* button = widgetForAction(action)) button->installEventFilter(this);
  }
  update();
  emit buttonsChanged();
}

void CToolBar::FillAddRemoveMenu(QMenu* menu) {
  menu->clear();
  QList<int> ids;
  // Defaults come first, so a removed default button can still be ticked again; commands the user
  // added follow, each id once.
  for (int id : m_defaultButtons + m_buttons)
    if (id != kSeparator && !ids.contains(id)) ids.append(id);
  for (int id : ids) {
    QAction* command = m_actionSource(id);
    QAction* entry = menu->addAction(command->icon(), CCommandTable::MenuText(id));
    entry->setCheckable(true);
    entry->setChecked(m_buttons.contains(id));
    connect(entry, &QAction::triggered, this, [this, id] { ToggleButton(id); });
  }
  menu->addSeparator();
  menu->addAction(CCommandTable::ResetToolBarText(), this, &CToolBar::ResetButtons);
}

int CToolBar::ButtonIndexAt(const QPoint& pos) const {
  for (int i = 0; i < m_buttonActions.size(); ++i) {
    const QWidget* button = widgetForAction(m_buttonActions[i]);
    // Buttons that do not fit are hidden by the tool bar's layout and must not be hit through a
    // leftover geometry.
    if (button && button->isVisible() && button->geometry().contains(pos)) return i;
  }
  return -1;
}

// The middle of each button decides between the gap before it and the next one. In a horizontal
// bar with centres at 12, 36 and 60, x = 30 gives 1 and x = 70 gives 3, the end of the list.
int CToolBar::DropIndexAt(const QPoint& pos) const {
  for (int i = 0; i < m_buttonActions.size(); ++i) {
    const QWidget* button = widgetForAction(m_buttonActions[i]);
    if (!button || !button->isVisible()) continue;
    const QPoint center = button->geometry().center();
    if (orientation() == Qt::Horizontal ? pos.x() < center.x() : pos.y() < center.y()) return i;
  }
  return m_buttons.size();
}

QWidget* CToolBar::ButtonWidget(int index) const {
  if (index < 0 || index >= m_buttonActions.size()) return nullptr;
  return widgetForAction(m_buttonActions[index]);
}
