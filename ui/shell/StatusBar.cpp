/*
 * Builds a row of panes from a list of ids and keeps the lock-key panes in step with the keyboard.
 * SetIndicators creates the labels, and the other methods work on that list. A timer started on
 * show and stopped on hide calls UpdateIndicators, which reads the key states once and fills or
 * blanks each indicator.
 */
#include "StatusBar.h"

#include <QLabel>

#include "CommandTable.h"
#include "ElidingLabel.h"
#include "OfficeStyle.h"

namespace {

// The window system tells no one when a lock key changes while another window has the focus.
constexpr int kIndicatorPollMs = 250;

}  // namespace

CStatusBar::CStatusBar(QWidget* parent) : QStatusBar(parent) {
  setObjectName(QStringLiteral("statusBar"));
  setSizeGripEnabled(true);
  m_pollTimer.setInterval(kIndicatorPollMs);
  connect(&m_pollTimer, &QTimer::timeout, this, &CStatusBar::UpdateIndicators);
}

bool CStatusBar::SetIndicators(const QList<int>& ids) {
  // removeWidget only takes a label out of the layout, so it is deleted here as well; m_message
  // pointed at one of these labels and must be cleared with them.
  for (const Pane& pane : m_panes) {
    removeWidget(pane.label);
    delete pane.label;
  }
  m_panes.clear();
  m_message = nullptr;
  for (int id : ids) {
    // Panes shorten their texts before they widen the window.
    QLabel* label = id == ID_SEPARATOR ? new CElidingLabel(this) : new QLabel(this);
    if (id == ID_SEPARATOR) {
      if (m_message) return false;
      m_message = label;
      label->setObjectName(QStringLiteral("message"));
      addWidget(label, 1);
    } else {
      const QString text = CCommandTable::String(id);
      if (text.isEmpty()) return false;
      label->setObjectName(QStringLiteral("indicator"));
      label->setAlignment(Qt::AlignCenter);
      // The width is fixed from the full text, so a pane blanked when its key is off keeps its
      // place and its neighbours do not shift.
      label->setFixedWidth(label->fontMetrics().horizontalAdvance(text) +
                           2 * COfficeStyle::kIndicatorMargin);
      addPermanentWidget(label);
    }
    m_panes.append({id, label});
  }
  SetIdleText({});
  UpdateIndicators();
  return true;
}

QString CStatusBar::GetPaneText(int index) const {
  if (index < 0 || index >= m_panes.size()) return {};
  const Pane& pane = m_panes[index];
  // A temporary showMessage text covers the message label, so that text is what the user sees, not
  // the label's own.
  if (pane.id == ID_SEPARATOR && !currentMessage().isEmpty()) return currentMessage();
  return pane.label->text();
}

void CStatusBar::SetIdleText(const QString& text) {
  if (!m_message) return;
  m_message->setText(text.isEmpty() ? CCommandTable::String(CCommandTable::AFX_IDS_IDLEMESSAGE)
                                    : text);
}

bool CStatusBar::IsIndicatorOn(int id, const CKeyboardIndicators::State& state) const {
  switch (id) {
    case CCommandTable::ID_INDICATOR_CAPS:
      return state.capsLock;
    case CCommandTable::ID_INDICATOR_NUM:
      return state.numLock;
    case CCommandTable::ID_INDICATOR_SCRL:
      return state.scrollLock;
    // An id that is no lock key counts as off, so its pane stays blank.
    default:
      return false;
  }
}

void CStatusBar::UpdateIndicators() {
  const CKeyboardIndicators::State state = CKeyboardIndicators::Read();
  for (const Pane& pane : m_panes) {
    if (pane.id == ID_SEPARATOR) continue;
    const QString text = IsIndicatorOn(pane.id, state) ? CCommandTable::String(pane.id) : QString();
    if (pane.label->text() != text) pane.label->setText(text);
  }
}

void CStatusBar::showEvent(QShowEvent* event) {
  QStatusBar::showEvent(event);
  // The timer's first tick comes only after a full interval, and keys may have changed while the
  // bar was hidden.
  UpdateIndicators();
  if (CKeyboardIndicators::IsAvailable()) m_pollTimer.start();
}

void CStatusBar::hideEvent(QHideEvent* event) {
  m_pollTimer.stop();
  QStatusBar::hideEvent(event);
}
