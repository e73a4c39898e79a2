#include "FilterBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>

#include "ColumnTexts.h"
#include "FlowLayout.h"

namespace {

constexpr int kTypingPauseMs = 300;
constexpr int kTextWidth = 160;
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");

}  // namespace

CFilterBar::CFilterBar(QWidget* parent) : QWidget(parent) {
  auto* layout = new CFlowLayout(this);
  layout->setContentsMargins(4, 2, 4, 2);
  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u00D7"));
  close->setToolTip(tr("Close the filter bar; the filter stays"));
  close->setAutoRaise(true);

  auto* statusLabel = new QLabel(tr("&Lines:"), this);
  m_status = new QComboBox(this);
  for (const QString& text : {tr("All"), tr("Good"), tr("Not good"), tr("Length mismatch"),
                              tr("Checksum mismatch"), tr("With findings")})
    m_status->addItem(text);
  statusLabel->setBuddy(m_status);

  m_column = new QComboBox(this);
  m_column->addItem(tr("Any column"), -1);
  for (int column = 0; column < kColumnCount; ++column)
    m_column->addItem(QString::fromLatin1(ColumnTitle(column)), column);
  m_column->setToolTip(tr("Column of the text condition"));
  m_match = new QComboBox(this);
  m_match->addItems({tr("contains"), tr("is")});
  m_match->setToolTip(tr("\"contains\": a part of the text, any case; \"is\": the whole text"));
  m_text = new QLineEdit(this);
  m_text->setPlaceholderText(tr("Text"));
  m_text->setClearButtonEnabled(true);
  m_text->setMinimumWidth(kTextWidth);
  m_exclude = new QCheckBox(tr("E&xclude matches"), this);

  m_useFrom = new QCheckBox(tr("&Start from"), this);
  m_from = new QDateEdit(QDate::currentDate(), this);
  m_useTo = new QCheckBox(tr("&to"), this);
  m_to = new QDateEdit(QDate::currentDate(), this);
  for (QDateEdit* edit : {m_from, m_to}) {
    edit->setDisplayFormat(kDateFormat);
    edit->setCalendarPopup(true);
  }
  auto* clear = new QToolButton(this);
  clear->setObjectName(QStringLiteral("Clear"));
  clear->setText(tr("Clea&r"));
  clear->setToolTip(tr("Show all records"));

  layout->addWidget(CFlowLayout::Group(this, {close, statusLabel, m_status}));
  layout->addWidget(CFlowLayout::Group(this, {m_column, m_match}));
  layout->addWidget(CFlowLayout::Group(this, {m_text, m_exclude}));
  layout->addWidget(CFlowLayout::Group(this, {m_useFrom, m_from}));
  layout->addWidget(CFlowLayout::Group(this, {m_useTo, m_to}));
  layout->addWidget(clear);

  m_typingPause = new QTimer(this);
  m_typingPause->setSingleShot(true);
  m_typingPause->setInterval(kTypingPauseMs);
  connect(m_typingPause, &QTimer::timeout, this, &CFilterBar::specChanged);
  connect(m_text, &QLineEdit::textEdited, m_typingPause, qOverload<>(&QTimer::start));
  connect(m_text, &QLineEdit::returnPressed, this, [this] {
    m_typingPause->stop();
    emit specChanged();
  });
  for (QComboBox* box : {m_status, m_column, m_match})
    connect(box, &QComboBox::currentIndexChanged, this, &CFilterBar::specChanged);
  for (QCheckBox* box : {m_exclude, m_useFrom, m_useTo}) {
    connect(box, &QCheckBox::toggled, this, [this] {
      UpdateDateEdits();
      emit specChanged();
    });
  }
  for (QDateEdit* edit : {m_from, m_to})
    connect(edit, &QDateEdit::dateChanged, this, &CFilterBar::specChanged);
  connect(clear, &QToolButton::clicked, this, [this] {
    SetSpec(FilterSpec());
    emit specChanged();
  });
  connect(close, &QToolButton::clicked, this, &CFilterBar::closeRequested);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &CFilterBar::closeRequested);
  UpdateDateEdits();
}

FilterSpec CFilterBar::Spec() const {
  FilterSpec spec;
  spec.status = static_cast<StatusChoice>(m_status->currentIndex());
  spec.text = m_text->text();
  spec.column = m_column->currentData().toInt();
  spec.exact = m_match->currentIndex() == 1;
  spec.exclude = m_exclude->isChecked();
  if (m_useFrom->isChecked()) spec.startFrom = m_from->date();
  if (m_useTo->isChecked()) spec.startTo = m_to->date();
  return spec;
}

void CFilterBar::SetSpec(const FilterSpec& spec) {
  const QSignalBlocker blockers[] = {
      QSignalBlocker(m_status), QSignalBlocker(m_column),  QSignalBlocker(m_match),
      QSignalBlocker(m_text),   QSignalBlocker(m_exclude), QSignalBlocker(m_useFrom),
      QSignalBlocker(m_from),   QSignalBlocker(m_useTo),   QSignalBlocker(m_to)};
  m_typingPause->stop();
  m_status->setCurrentIndex(static_cast<int>(spec.status));
  m_column->setCurrentIndex(m_column->findData(spec.column));
  m_match->setCurrentIndex(spec.exact ? 1 : 0);
  m_text->setText(spec.text);
  m_exclude->setChecked(spec.exclude);
  m_useFrom->setChecked(!spec.startFrom.isNull());
  if (!spec.startFrom.isNull()) m_from->setDate(spec.startFrom);
  m_useTo->setChecked(!spec.startTo.isNull());
  if (!spec.startTo.isNull()) m_to->setDate(spec.startTo);
  UpdateDateEdits();
}

void CFilterBar::Activate() {
  show();
  m_status->setFocus(Qt::ShortcutFocusReason);
}

void CFilterBar::UpdateDateEdits() {
  m_from->setEnabled(m_useFrom->isChecked());
  m_to->setEnabled(m_useTo->isChecked());
}
