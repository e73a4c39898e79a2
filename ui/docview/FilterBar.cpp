/*
 * Builds the filter controls and turns their state into a FilterSpec and back. The controls and
 * the list of kept conditions are the state: Spec reads them afresh on each call, and specChanged
 * carries no data, so its receiver has to ask for Spec. SetSpec goes the other way with the
 * signals blocked, and therefore refreshes by hand what the slots would have. The dates have a
 * second source, the callback given to SetLogDays, which fills a date until a day is chosen for
 * it. The chips are rebuilt from the list after each change to it.
 */
#include "FilterBar.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

#include "ColumnTexts.h"
#include "FlowLayout.h"
#include "KCodePage.h"

namespace {

constexpr int kTypingPauseMs = 300;
// The choices of the match box, in its order.
constexpr int kMatchContains = 0;
// These are indexes into the match box, so they have to change together with the order of its
// items.
constexpr int kMatchIs = 1;
constexpr int kMatchRegex = 2;
constexpr int kTextWidth = 160;
const QString kDateFormat = QStringLiteral("yyyy/MM/dd");
// A chip shows this much of its value; its tooltip the whole.
constexpr int kChipValueChars = 40;

}  // namespace

CFilterBar::CFilterBar(QWidget* parent) : QWidget(parent) {
  auto* rows = new QVBoxLayout(this);
  rows->setContentsMargins(4, 2, 4, 2);
  rows->setSpacing(2);
  // The controls wrap as groups in a narrow window instead of being cut.
  auto* layout = new CFlowLayout;
  layout->setContentsMargins(0, 0, 0, 0);
  rows->addLayout(layout);
  // The kept conditions, a line of chips that wraps in a narrow window.
  m_chips = new QWidget(this);
  m_chips->setObjectName(QStringLiteral("Conditions"));
  auto* chips = new CFlowLayout(m_chips);
  chips->setContentsMargins(0, 0, 0, 0);
  rows->addWidget(m_chips);

  auto* close = new QToolButton(this);
  close->setText(QStringLiteral("\u00D7"));
  close->setToolTip(tr("Close the filter bar; the filter stays"));
  close->setAutoRaise(true);

  auto* statusLabel = new QLabel(tr("&Lines:"), this);
  // The entries have to stand in the order of StatusChoice, because Spec and SetSpec cast between
  // the index and the enum.
  m_status = new QComboBox(this);
  for (const QString& text : {tr("All"), tr("Good"), tr("Not good"), tr("Length mismatch"),
                              tr("Checksum mismatch"), tr("With findings")})
    m_status->addItem(text);
  statusLabel->setBuddy(m_status);

  m_column = new QComboBox(this);
  // The column is kept as the item's data, since the index is one higher: "Any column" at index 0
  // holds -1, column 0 sits at index 1.
  m_column->addItem(tr("Any column"), -1);
  for (int column = 0; column < kColumnCount; ++column)
    m_column->addItem(QString::fromLatin1(ColumnTitle(column)), column);
  m_column->setToolTip(tr("Column of the text condition"));
  m_match = new QComboBox(this);
  m_match->addItems({tr("contains"), tr("is"), tr("regex")});
  m_match->setToolTip(
      tr("\"contains\": a part of the text, any case; \"is\": the whole text; "
         "\"regex\": a regular expression, case and all ((?i) at its start: "
         "any case)"));
  m_text = new QLineEdit(this);
  m_text->setPlaceholderText(tr("Text"));
  m_text->setClearButtonEnabled(true);
  m_text->setMinimumWidth(kTextWidth);
  m_exclude = new QCheckBox(tr("E&xclude matches"), this);
  m_keep = new QToolButton(this);
  m_keep->setObjectName(QStringLiteral("KeepCondition"));
  m_keep->setText(QStringLiteral("+"));
  m_keep->setToolTip(tr("Keep this text condition and type another; rows must meet all of them"));
  m_keep->setAccessibleName(tr("Keep the text condition"));
  m_keep->setEnabled(false);

  m_useFrom = new QCheckBox(tr("&Start from"), this);
  m_from = new QDateEdit(this);
  m_useTo = new QCheckBox(tr("&to"), this);
  m_to = new QDateEdit(this);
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
  layout->addWidget(CFlowLayout::Group(this, {m_text, m_exclude, m_keep}));
  layout->addWidget(CFlowLayout::Group(this, {m_useFrom, m_from}));
  layout->addWidget(CFlowLayout::Group(this, {m_useTo, m_to}));
  layout->addWidget(clear);

  m_typingPause = new QTimer(this);
  m_typingPause->setSingleShot(true);
  m_typingPause->setInterval(kTypingPauseMs);
  connect(m_typingPause, &QTimer::timeout, this, &CFilterBar::specChanged);
  // Each edit restarts the pause: letters typed 100 ms apart give one specChanged, 300 ms after
  // the last. Text set by the program does not send textEdited and starts no pause.
  connect(m_text, &QLineEdit::textEdited, m_typingPause, qOverload<>(&QTimer::start));
  connect(m_text, &QLineEdit::textChanged, this, &CFilterBar::UpdatePatternState);
  // Connected ahead of specChanged below, so the tooltip and the "+" button are up to date when a
  // receiver hears of the new choice.
  connect(m_match, &QComboBox::currentIndexChanged, this, &CFilterBar::UpdatePatternState);
  connect(m_keep, &QToolButton::clicked, this, &CFilterBar::KeepTypedCondition);
  connect(m_text, &QLineEdit::returnPressed, this, [this] {
    // Enter applies the text at once; with the pause left running, the same filter would be
    // announced a second time.
    m_typingPause->stop();
    emit specChanged();
  });
  for (QComboBox* box : {m_status, m_column, m_match})
    connect(box, &QComboBox::currentIndexChanged, this, &CFilterBar::specChanged);
  connect(m_exclude, &QCheckBox::toggled, this, &CFilterBar::specChanged);
  for (QCheckBox* box : {m_useFrom, m_useTo}) {
    connect(box, &QCheckBox::toggled, this, [this, box](bool on) {
      // The box already counts as checked here, so it is passed along to let its date still take
      // the log's day. That happens before the signal, so Spec holds the right day when it is
      // asked.
      ShowLogDays(on ? box : nullptr);
      UpdateDateEdits();
      emit specChanged();
    });
  }
  for (QDateEdit* edit : {m_from, m_to}) {
    // Only a day entered in the edit arrives here, as ShowLogDays and SetSpec block this signal.
    // Unticking the box leaves the flag set, so the chosen day is still there when it is ticked
    // again.
    connect(edit, &QDateEdit::dateChanged, this, [this, edit] {
      (edit == m_from ? m_fromChosen : m_toChosen) = true;
      emit specChanged();
    });
  }
  connect(clear, &QToolButton::clicked, this, [this] {
    // This drops the kept conditions as well. SetSpec is silent, so the whole reset is announced
    // once.
    SetSpec(FilterSpec());
    emit specChanged();
  });
  connect(close, &QToolButton::clicked, this, &CFilterBar::closeRequested);
  auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  // Escape closes the bar only while the focus is inside it.
  escape->setContext(Qt::WidgetWithChildrenShortcut);
  connect(escape, &QShortcut::activated, this, &CFilterBar::closeRequested);
  UpdateDateEdits();
  UpdateChips();
}

// Exact and regex come from one box, so at most one of them is true. A date whose box is not
// ticked stays null, whatever day its edit shows. Typed text is included even before the pause has
// run out, and even when it is an expression that does not compile.
FilterSpec CFilterBar::Spec() const {
  FilterSpec spec;
  spec.conditions = m_conditions;
  spec.status = static_cast<StatusChoice>(m_status->currentIndex());
  spec.text = m_text->text();
  spec.column = m_column->currentData().toInt();
  spec.exact = m_match->currentIndex() == kMatchIs;
  spec.regex = m_match->currentIndex() == kMatchRegex;
  spec.exclude = m_exclude->isChecked();
  if (m_useFrom->isChecked()) spec.startFrom = m_from->date();
  if (m_useTo->isChecked()) spec.startTo = m_to->date();
  return spec;
}

void CFilterBar::SetSpec(const FilterSpec& spec) {
  // Without these, the first setter to change something would send specChanged while the other
  // controls still show the old filter.
  const QSignalBlocker blockers[] = {
      QSignalBlocker(m_status), QSignalBlocker(m_column),  QSignalBlocker(m_match),
      QSignalBlocker(m_text),   QSignalBlocker(m_exclude), QSignalBlocker(m_useFrom),
      QSignalBlocker(m_from),   QSignalBlocker(m_useTo),   QSignalBlocker(m_to)};
  // A pause left from earlier typing would otherwise announce a change after the new filter is in
  // place.
  m_typingPause->stop();
  m_status->setCurrentIndex(static_cast<int>(spec.status));
  m_conditions = spec.conditions;
  m_column->setCurrentIndex(m_column->findData(spec.column));
  // Regex wins when a spec has both flags set, as it does in DescribeCondition.
  m_match->setCurrentIndex(spec.regex ? kMatchRegex : spec.exact ? kMatchIs : kMatchContains);
  m_text->setText(spec.text);
  // Reads both the match box and the text, so it comes after the two are set; their blocked
  // signals do not call it.
  UpdatePatternState();
  m_exclude->setChecked(spec.exclude);
  m_useFrom->setChecked(!spec.startFrom.isNull());
  if (!spec.startFrom.isNull()) m_from->setDate(spec.startFrom);
  m_fromChosen = !spec.startFrom.isNull();
  m_useTo->setChecked(!spec.startTo.isNull());
  if (!spec.startTo.isNull()) m_to->setDate(spec.startTo);
  m_toChosen = !spec.startTo.isNull();
  // Needs the ticks and the chosen flags from above: a null start day leaves that date free for
  // the log's first day, while a given one is kept.
  ShowLogDays(nullptr);
  UpdateDateEdits();
  UpdateChips();
}

void CFilterBar::UpdatePatternState() {
  // A regular expression that does not compile says why, and is not kept; it shows no row.
  QString problem;
  if (m_match->currentIndex() == kMatchRegex && !m_text->text().isEmpty()) {
    // Compiled only to learn the outcome and the error text; the matcher itself is not used here.
    const CKPatternMatcher::Compiled compiled =
        MakePatternCondition(m_text->text().toStdString(), CKCodePage::Default().Table(), true);
    if (compiled.outcome != CKPatternMatcher::Outcome::kOk)
      problem = QString::fromStdString(compiled.error);
  }
  m_text->setToolTip(problem);
  m_text->setAccessibleDescription(problem);
  m_keep->setEnabled(!m_text->text().isEmpty() && problem.isEmpty());
}

void CFilterBar::Activate() {
  show();
  // What one filters by first is a text: typing at once replaces the one there.
  m_text->setFocus(Qt::ShortcutFocusReason);
  m_text->selectAll();
}

void CFilterBar::SetLogDays(std::function<DayRange()> logDays) {
  m_logDays = std::move(logDays);
  // A visible bar asks the new source right away, a hidden one when it is next shown.
  ShowLogDays(nullptr);
}

void CFilterBar::LogChanged() {
  ShowLogDays(nullptr);
}

void CFilterBar::showEvent(QShowEvent* event) {
  // The bar already counts as visible at this point, so the call goes through and makes up for
  // those skipped while it was hidden.
  ShowLogDays(nullptr);
  QWidget::showEvent(event);
}

void CFilterBar::UpdateDateEdits() {
  m_from->setEnabled(m_useFrom->isChecked());
  m_to->setEnabled(m_useTo->isChecked());
}

void CFilterBar::ShowLogDays(const QCheckBox* ticked) {
  // A date not in force shows the log's own first (last) day, and so does one just ticked: it
  // hides no row until a day is chosen. A day chosen stays. Hidden, the bar waits until it
  // shows: the days take a pass over the records.
  const bool fromFree = !m_fromChosen && (!m_useFrom->isChecked() || ticked == m_useFrom);
  const bool toFree = !m_toChosen && (!m_useTo->isChecked() || ticked == m_useTo);
  // Asking for the days is costly, so it is left out when neither date would take them. For a log
  // from May 3 to May 9 with nothing chosen, ticking the start box makes fromFree true through
  // `ticked`; the date becomes May 3, and the new lower bound hides no row.
  if (!m_logDays || (!fromFree && !toFree) || (ticked == nullptr && !isVisible())) return;
  const auto [first, last] = m_logDays();
  // Unblocked, setting a date would mark it as chosen and announce a change of the filter.
  const QSignalBlocker fromBlocker(m_from);
  const QSignalBlocker toBlocker(m_to);
  // A log without days (none open) leaves no days of the one before: today stands.
  if (fromFree) m_from->setDate(first.isValid() ? first : QDate::currentDate());
  if (toFree) m_to->setDate(last.isValid() ? last : QDate::currentDate());
}

void CFilterBar::KeepTypedCondition() {
  // The button's state is the test for a usable condition: UpdatePatternState turns it off for an
  // empty text and for an expression with an error.
  if (!m_keep->isEnabled()) return;
  m_typingPause->stop();
  const FilterCondition typed{m_text->text(), m_column->currentData().toInt(),
                              m_match->currentIndex() == kMatchIs, m_exclude->isChecked(),
                              m_match->currentIndex() == kMatchRegex};
  // A condition equal in all its fields is not added twice, but the typed text is cleared all the
  // same.
  if (!m_conditions.contains(typed)) m_conditions.append(typed);
  {
    // Clearing is kept silent, so UpdatePatternState does not run and the button is turned off by
    // hand below.
    const QSignalBlocker blocker(m_text);
    m_text->clear();
  }
  m_keep->setEnabled(false);
  UpdateChips();
  m_text->setFocus(Qt::OtherFocusReason);
  emit specChanged();
}

void CFilterBar::RemoveCondition(int index) {
  if (index < 0 || index >= m_conditions.size()) return;
  m_conditions.removeAt(index);
  UpdateChips();
  // The focus goes to the chip that took the removed one's place, or back to the text.
  const QList<QToolButton*> removers =
      m_chips->findChildren<QToolButton*>(QStringLiteral("RemoveCondition"));
  // With three chips and the last one removed, index is 2 and two buttons remain, so min(2, 1)
  // picks the new last one. With the first removed, index 0 picks the chip that moved up.
  if (!removers.isEmpty())
    removers.at(std::min<qsizetype>(index, removers.size() - 1))->setFocus(Qt::OtherFocusReason);
  else
    m_text->setFocus(Qt::OtherFocusReason);
  emit specChanged();
}

void CFilterBar::UpdateChips() {
  QLayout* chips = m_chips->layout();
  // takeAt hands the layout item to the caller, who deletes it; that does not delete the chip.
  while (QLayoutItem* item = chips->takeAt(0)) {
    // Later: the chip may be the one whose button is being clicked.
    if (QWidget* chip = item->widget()) {
      chip->hide();
      // Detached at once, so that RemoveCondition's search for buttons under m_chips finds the new
      // chips only, although the old ones live on until the event loop deletes them.
      chip->setParent(nullptr);
      chip->deleteLater();
    }
    delete item;
  }
  for (int index = 0; index < m_conditions.size(); ++index) {
    const FilterCondition& condition = m_conditions.at(index);
    auto* chip = new QFrame(m_chips);
    chip->setObjectName(QStringLiteral("Condition"));
    chip->setFrameShape(QFrame::StyledPanel);
    chip->setToolTip(DescribeCondition(condition));
    auto* layout = new QHBoxLayout(chip);
    layout->setContentsMargins(6, 0, 0, 0);
    layout->setSpacing(2);
    // Plain text: a value's "&" or "<" is shown as it is.
    auto* label = new QLabel(DescribeCondition(condition, kChipValueChars), chip);
    label->setTextFormat(Qt::PlainText);
    auto* remove = new QToolButton(chip);
    remove->setObjectName(QStringLiteral("RemoveCondition"));
    remove->setText(QStringLiteral("\u00D7"));
    remove->setAutoRaise(true);
    remove->setToolTip(tr("Remove this condition"));
    remove->setAccessibleName(tr("Remove %1").arg(DescribeCondition(condition)));
    // The captured index is the condition's place in the list. It stays right because every change
    // to the list rebuilds all chips.
    connect(remove, &QToolButton::clicked, this, [this, index] { RemoveCondition(index); });
    layout->addWidget(label);
    layout->addWidget(remove);
    chips->addWidget(chip);
    // Now, not when the layout gets to it: a chip added to a shown bar shows at once.
    chip->show();
  }
  // Without conditions the line is hidden, so it takes no room under the controls.
  m_chips->setVisible(!m_conditions.isEmpty());
}
