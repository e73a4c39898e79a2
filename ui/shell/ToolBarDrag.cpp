// The toolbar's mouse handling: tooltips, dragging buttons and dropping commands.
#include <QApplication>
#include <QDrag>
#include <QDragEnterEvent>
#include <QHelpEvent>
#include <QMimeData>
#include <QPainter>
#include <QToolButton>

#include "CommandTable.h"
#include "FloatingBar.h"
#include "OfficeStyle.h"
#include "ToolBar.h"
#include "ToolTipCtrl.h"

namespace {

constexpr int kPanelEndMargin = 3;

}  // namespace

void CToolBar::setVisible(bool visible) {
  if (visible) FloatingBar::Decorate(this);
  QToolBar::setVisible(visible);
}

// Handles what concerns the bar as a whole; events of the single buttons come through eventFilter.
// Both feed HandleButtonMouse, which keeps the state of a press in m_pressIndex.
bool CToolBar::event(QEvent* event) {
  if (FloatingBar::IsDockRequest(this, event)) {
    setWindowState(Qt::WindowNoState);
    // Docking makes the bar a child again: not from inside its own event.
    QMetaObject::invokeMethod(this, &CToolBar::dockRequested, Qt::QueuedConnection);
    // The request is consumed here, so the base class does not act on the same event as well.
    return true;
  }
  switch (event->type()) {
    case QEvent::StatusTip:
      // Floating, the bar is a window of its own; its prompts still belong to the frame.
      if (isWindow() && parentWidget()) return QCoreApplication::sendEvent(parentWidget(), event);
      break;
    case QEvent::Leave:
    case QEvent::Hide:
      // The tip is hidden along with the bar or when the mouse leaves it; the base class still
      // gets the event.
      m_toolTip->HideTip();
      break;
    case QEvent::MouseButtonPress:
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      // Presses on disabled buttons reach the bar itself.
      if (HandleButtonMouse(event)) return true;
      break;
    default:
      break;
  }
  return QToolBar::event(event);
}

// Sees the events of the buttons before the buttons do. Returning true withholds the event, which
// is how an Alt+press starts a drag without running the command.
bool CToolBar::eventFilter(QObject* watched, QEvent* event) {
  auto* button = qobject_cast<QWidget*>(watched);
  if (!button || button->parentWidget() != this) return QToolBar::eventFilter(watched, event);
  switch (event->type()) {
    case QEvent::ToolTip:
      ShowToolTip(button, static_cast<QHelpEvent*>(event)->globalPos());
      // Consumed, so that Qt does not show its own tooltip beside this one.
      return true;
    case QEvent::Leave:
    case QEvent::Hide:
      m_toolTip->HideTip();
      break;
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double-click, and it must be able to start a
    // drag too.
    case QEvent::MouseButtonDblClick:
      m_toolTip->HideTip();
      // The customise button is no entry of m_buttons, so it is never dragged and keeps its normal
      // clicks.
      if (button != m_customizeButton && HandleButtonMouse(event)) return true;
      break;
    case QEvent::MouseMove:
    case QEvent::MouseButtonRelease:
      if (button != m_customizeButton && HandleButtonMouse(event)) return true;
      break;
    default:
      break;
  }
  return QToolBar::eventFilter(watched, event);
}

// Follows one press from button down to drag or release. It returns true for the events it uses
// up: a press that may become a drag, and the moves and the release that belong to it. Without
// such a press, moves and releases pass through untouched.
bool CToolBar::HandleButtonMouse(QEvent* event) {
  const auto* mouse = static_cast<QMouseEvent*>(event);
  // Events arrive in the coordinates of a button or of the bar; going through the global position
  // makes them comparable with the bar's geometry.
  const QPoint pos = mapFromGlobal(mouse->globalPosition().toPoint());
  switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
      const bool dragKey = m_customizeMode || (mouse->modifiers() & Qt::AltModifier);
      if (mouse->button() != Qt::LeftButton || !dragKey) return false;
      const int index = ButtonIndexAt(pos);
      // Separators cannot be dragged: they share the id 0, and both StartDrag and dropEvent find
      // the button again by its id.
      if (index < 0 || m_buttons[index] == kSeparator) return false;
      m_pressIndex = index;
      m_pressPos = pos;
      return true;
    }
    case QEvent::MouseMove:
      if (m_pressIndex < 0) return false;
      // A small tremble is no drag. With a start distance of 10, a move by 6 and 4 counts as 10
      // and starts it, while 5 and 4 does not.
      if ((mouse->buttons() & Qt::LeftButton) &&
          (pos - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        const int index = m_pressIndex;
        // Cleared before the drag, because exec runs until the drop and the release that would
        // clear it goes to the drag instead.
        m_pressIndex = -1;
        StartDrag(index);
      }
      return true;
    case QEvent::MouseButtonRelease:
      if (m_pressIndex < 0) return false;
      m_pressIndex = -1;
      return true;
    default:
      return false;
  }
}

// Runs the whole drag and returns only when it has ended. The id is taken at the start because a
// drop on this bar reorders m_buttons meanwhile, so `index` may then stand for another button.
void CToolBar::StartDrag(int index) {
  const int id = m_buttons[index];
  auto* mime = new QMimeData;
  mime->setData(QString::fromLatin1(kCommandMimeType), QByteArray::number(id));
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  if (QWidget* button = ButtonWidget(index)) {
    drag->setPixmap(button->grab());
    // Keeps the picture under the cursor at the point where the button is held.
    drag->setHotSpot(button->mapFromGlobal(QCursor::pos()));
  }
  // Dropped anywhere but on a toolbar, the button leaves the bar.
  if (drag->exec(Qt::MoveAction) == Qt::IgnoreAction) RemoveButton(m_buttons.indexOf(id));
}

// The customise button has a fixed text and no icon; for a command, the tip shows the icon, name
// and prompt of its entry in m_buttons.
void CToolBar::ShowToolTip(QWidget* button, const QPoint& globalPos) {
  if (button == m_customizeButton) {
    m_toolTip->ShowTip(globalPos, {}, CCommandTable::AddOrRemoveButtonsText(), {});
    return;
  }
  const int index = m_buttonActions.indexOf(static_cast<QToolButton*>(button)->defaultAction());
  if (index < 0 || m_buttons[index] == kSeparator) return;
  const int id = m_buttons[index];
  m_toolTip->ShowTip(globalPos, m_buttonActions[index]->icon(), CCommandTable::DisplayName(id),
                     CCommandTable::Prompt(id));
}

void CToolBar::dragEnterEvent(QDragEnterEvent* event) {
  // A drag without a command id stays unaccepted, so the bar is no drop target for it and shows no
  // marker.
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kCommandMimeType))) return;
  event->acceptProposedAction();
  m_dropIndex = DropIndexAt(event->position().toPoint());
  update();
}

void CToolBar::dragMoveEvent(QDragMoveEvent* event) {
  if (!event->mimeData()->hasFormat(QString::fromLatin1(kCommandMimeType))) return;
  event->acceptProposedAction();
  const int index = DropIndexAt(event->position().toPoint());
  // Moves come in a stream; the bar is repainted only when the marker has to stand in another gap.
  if (index != m_dropIndex) {
    m_dropIndex = index;
    update();
  }
}

void CToolBar::dragLeaveEvent(QDragLeaveEvent*) {
  // -1 takes the marker away; the next enter sets it again.
  m_dropIndex = -1;
  update();
}

// Ends a drag over the bar. The position is worked out again from the drop point, and the marker
// is removed first, whatever the data holds.
void CToolBar::dropEvent(QDropEvent* event) {
  const QByteArray data = event->mimeData()->data(QString::fromLatin1(kCommandMimeType));
  bool ok = false;
  const int id = data.toInt(&ok);
  const int index = DropIndexAt(event->position().toPoint());
  m_dropIndex = -1;
  update();
  if (!ok) return;
  // The bar's own button only changes places. Since `index` counts the gaps with that button still
  // present, MoveButton makes the correction. A command from elsewhere goes through InsertButton,
  // which also copes with one that is already on the bar.
  if (event->source() == this) {
    MoveButton(m_buttons.indexOf(id), index);
    event->setDropAction(Qt::MoveAction);
  } else {
    InsertButton(index, id);
    event->setDropAction(Qt::CopyAction);
  }
  event->accept();
}

// Paints in three layers: the panel, then what QToolBar draws, then the drop marker. The first
// painter lives in a block of its own because it must be finished before the base class paints on
// the same widget.
void CToolBar::paintEvent(QPaintEvent* event) {
  {
    // Docked, the panel ends after the last button; the rest of the row is the bar area's.
    QRect panel = rect();
    // A floating bar fills its window and takes the whole rectangle. Docked and horizontal, with
    // the bar's right edge at 799 and the customise button's at 419, the panel ends at 422; qMin
    // keeps it inside a bar that is shorter.
    if (!isWindow() && m_customizeButton && m_customizeButton->isVisible()) {
      const QRect last = m_customizeButton->geometry();
      if (orientation() == Qt::Horizontal)
        panel.setRight(qMin(panel.right(), last.right() + kPanelEndMargin));
      else
        panel.setBottom(qMin(panel.bottom(), last.bottom() + kPanelEndMargin));
    }
    QPainter painter(this);
    COfficeStyle::PaintBarPanel(painter, panel, orientation());
  }
  QToolBar::paintEvent(event);
  // No drag is over the bar, so there is no marker to draw.
  if (m_dropIndex < 0) return;
  // The marker stands in the gap before the button the drop would insert before.
  QRect gap;
  if (QWidget* next = ButtonWidget(m_dropIndex)) {
    const QRect r = next->geometry();
    gap = orientation() == Qt::Horizontal ? QRect(r.left() - 1, r.top(), 0, r.height())
                                          : QRect(r.left(), r.top() - 1, r.width(), 0);
  } else if (QWidget* last = ButtonWidget(m_buttons.size() - 1)) {
    const QRect r = last->geometry();
    gap = orientation() == Qt::Horizontal ? QRect(r.right() + 1, r.top(), 0, r.height())
                                          : QRect(r.left(), r.bottom() + 1, r.width(), 0);
  } else {
    gap = QRect(contentsRect().topLeft(), QSize(0, contentsRect().height()));
  }
  QPainter painter(this);
  painter.setPen(QPen(QColor(COfficeStyle::kDropMarker), COfficeStyle::kDropMarkerWidth));
  painter.drawLine(gap.topLeft(), gap.bottomRight());
}
