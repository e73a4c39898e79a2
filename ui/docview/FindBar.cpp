/*
 * Builds the find controls and reports what the user asks for, without searching itself. A request
 * goes out as findRequested with the direction, a changed control as optionsChanged; neither
 * carries the pattern, so the receiver reads it through Options. What came of the search returns
 * through SetStatus. Enter and Escape in the text field are caught by an event filter before the
 * field sees them.
 */
#include "FindBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QToolButton>

#include "ColumnTexts.h"
#include "ElidingLabel.h"
#include "FlowLayout.h"

namespace {

constexpr int kTextWidth = 220;

// The parent owns the button, so callers need not delete it.
QToolButton* Button(const QString& text, const QString& tip, QWidget* parent) {
  auto* button = new QToolButton(parent);
  button->setText(text);
  button->setToolTip(tip);
  button->setAutoRaise(true);
  return button;
}

}  // namespace

CFindBar::CFindBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new CFlowLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  QToolButton* close = Button(QStringLiteral("\u00D7"), tr("Close (Esc)"), this);
  auto* label = new QLabel(tr("F&ind:"), this);
  m_text = new QLineEdit(this);
  m_text->setMinimumWidth(kTextWidth);
  m_text->setClearButtonEnabled(true);
  label->setBuddy(m_text);
  QToolButton* next = Button(tr("&Next"), tr("Find next (Enter, F3)"), this);
  QToolButton* previous =
      Button(tr("&Previous"), tr("Find previous (Shift+Enter, Shift+F3)"), this);
  m_column = new QComboBox(this);
  // The data, not the index, is what Options returns: -1 stands for all columns, and column 0 sits
  // at index 1.
  m_column->addItem(tr("All columns"), -1);
  for (int column = 0; column < kColumnCount; ++column)
    m_column->addItem(QString::fromLatin1(ColumnTitle(column)), column);
  m_column->setToolTip(tr("Columns to search"));
  m_matchCase = new QCheckBox(tr("Match &case"), this);
  m_regularExpression = new QCheckBox(tr("Re&gular expression"), this);
  // A long status (an error of the expression) shortens rather than widening the window.
  m_status = new CElidingLabel(this);

  // The status takes what the last line leaves.
  m_status->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  layout->addWidget(CFlowLayout::Group(this, {close, label, m_text}));
  layout->addWidget(CFlowLayout::Group(this, {next, previous}));
  layout->addWidget(m_column);
  layout->addWidget(m_matchCase);
  layout->addWidget(m_regularExpression);
  layout->addWidget(m_status);

  // Watches the text field alone: Enter pressed in another control of the bar starts no search
  // from here.
  m_text->installEventFilter(this);
  connect(close, &QToolButton::clicked, this, &CFindBar::closeRequested);
  connect(next, &QToolButton::clicked, this, [this] { emit findRequested(true); });
  connect(previous, &QToolButton::clicked, this, [this] { emit findRequested(false); });
  // Connected after the column box is filled, so building the bar emits nothing. Each letter typed
  // sends the signal at once; there is no pause here as in the filter bar.
  connect(m_text, &QLineEdit::textChanged, this, &CFindBar::optionsChanged);
  connect(m_column, &QComboBox::currentIndexChanged, this, &CFindBar::optionsChanged);
  connect(m_matchCase, &QCheckBox::toggled, this, &CFindBar::optionsChanged);
  connect(m_regularExpression, &QCheckBox::toggled, this, &CFindBar::optionsChanged);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Limits Escape to the time when the focus is in the bar or one of its controls.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &CFindBar::closeRequested);
}

// The values are listed in the order of FindOptions' fields. They are passed on unchecked, so the
// text may be empty or an invalid expression; CFindPattern::IsValid tells.
FindOptions CFindBar::Options() const {
  return {m_text->text(), m_matchCase->isChecked(), m_regularExpression->isChecked(),
          m_column->currentData().toInt()};
}

void CFindBar::Activate() {
  show();
  m_text->setFocus(Qt::ShortcutFocusReason);
  // Typing right away replaces the old text, while Enter searches for it again.
  m_text->selectAll();
}

void CFindBar::SetStatus(const QString& text) {
  m_status->setText(text);
}

QString CFindBar::GetStatus() const {
  return m_status->text();
}

bool CFindBar::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_text && event->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      // Plain Enter gives true, forward; with Shift held it gives false, backward.
      emit findRequested(!(key->modifiers() & Qt::ShiftModifier));
      // True ends the key's way here, so the line edit does not handle it as well.
      return true;
    }
    if (key->key() == Qt::Key_Escape) {
      emit closeRequested();
      return true;
    }
  }
  return QWidget::eventFilter(watched, event);
}
