/*
 * Builds the dialog, routes typed digits and carries out the jump on the view. accept() parses the
 * field, hands a line number to the view or an Index to GoToIndex(), and turns the result into a
 * closed dialog or a message. GoToIndex() searches the log itself, since its pick depends on which
 * rows the view shows and which one is selected. m_numberTyped separates a prefilled number from
 * one the user has begun.
 */
#include "GoToDlg.h"

#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <vector>

#include "LedraDoc.h"
#include "LedraView.h"
#include "RecordLookup.h"

namespace {

// Room for a message on two lines at most.
constexpr int kMinimumWidth = 300;

}  // namespace

// The view is used without a null check, so it must be valid whenever a jump is made.
CGoToDlg::CGoToDlg(CLedraView* view, QWidget* parent) : QDialog(parent), m_view(view) {
  setWindowTitle(tr("Go To"));
  setMinimumWidth(kMinimumWidth);
  auto* layout = new QVBoxLayout(this);
  m_byIndex = new QRadioButton(tr("Record &Index"), this);
  m_byLine = new QRadioButton(tr("&Line number"), this);
  m_byIndex->setChecked(true);
  m_number = new QLineEdit(this);
  // Twenty digits are enough for the largest uint64_t, but some 20-digit numbers still overflow;
  // accept() catches those and the empty field.
  m_number->setValidator(
      new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,20}")), this));
  m_message = new QLabel(this);
  m_message->setWordWrap(true);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  layout->addWidget(m_byIndex);
  layout->addWidget(m_byLine);
  layout->addWidget(m_number);
  layout->addWidget(m_message);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CGoToDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CGoToDlg::reject);
  connect(m_number, &QLineEdit::textEdited, m_message, &QLabel::clear);
  connect(m_number, &QLineEdit::textEdited, this, [this] { m_numberTyped = true; });
  m_number->setFocus();
}

void CGoToDlg::SetNumber(const QString& text) {
  m_number->setText(text);
  // Typing replaces it; Enter asks for it again.
  m_number->selectAll();
  // setText() does not emit textEdited, so the flag is reset by hand here.
  m_numberTyped = false;
}

QString CGoToDlg::GetNumber() const {
  return m_number->text();
}

bool CGoToDlg::IsLineNumberChosen() const {
  return m_byLine->isChecked();
}

void CGoToDlg::keyPressEvent(QKeyEvent* event) {
  // A digit typed where it means nothing (a radio button reached by its access key, a button)
  // belongs to the number.
  const QString text = event->text();
  // Shift is left out on purpose: some keyboard layouts need it to type a digit.
  const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
  if (plain && text.size() == 1 && text[0].isDigit() && !m_number->hasFocus()) {
    m_number->setFocus(Qt::OtherFocusReason);
    // The number the dialog came with gives way to the first digit typed, as when selected.
    if (!m_numberTyped) m_number->clear();
    // Drops any selection and appends: with 15 typed, a 0 pressed on a radio button makes 150.
    m_number->end(false);
    m_number->insert(text);
    m_numberTyped = true;
    m_message->clear();
    return;
  }
  QDialog::keyPressEvent(event);
}

void CGoToDlg::SetLineNumberChosen(bool line) {
  (line ? m_byLine : m_byIndex)->setChecked(true);
}

QString CGoToDlg::GetMessage() const {
  return m_message->text();
}

CLedraView::GoToResult CGoToDlg::GoToIndex(uint64_t index) {
  const CLedraDoc* document = m_view->GetDocument();
  // The cast below would wrap a larger number, turning 4294967297 into 1, so the view answers for
  // it.
  if (document == nullptr || index > UINT32_MAX) return m_view->GoToIndex(index);
  const CKRecordset& log = document->GetLog();
  const auto wanted = static_cast<uint32_t>(index);
  bool exists = false;
  std::vector<RecordPos> shown;
  for (int position = FindFirstIndex(log, wanted); position >= 0;
       position = FindFirstIndex(log, wanted, position + 1)) {
    exists = true;
    if (!m_view->RowOfRecord(RecordPos(position)).IsNone()) shown.push_back(RecordPos(position));
  }
  // Leaving here when nothing is shown also keeps the modulo below from dividing by zero.
  if (shown.empty()) return exists ? CLedraView::kGoToFilteredOut : CLedraView::kGoToNotFound;
  // Asked again while one of them is selected: the next of them, in file order, round.
  const auto selected = std::find(shown.begin(), shown.end(), m_view->GetSelectedRecord());
  // With three shown rows, the second selected gives (1 + 1) % 3 = 2, the third gives 0, and a
  // selection elsewhere starts at 0.
  const size_t pick =
      selected == shown.end() ? 0 : size_t(selected - shown.begin() + 1) % shown.size();
  if (!m_view->SelectRecord(shown[pick])) return CLedraView::kGoToFilteredOut;
  if (shown.size() > 1) {
    m_note = tr("%1 rows carry Index %2; showing %3 of %1 (Go To again for the next).")
                 .arg(shown.size())
                 .arg(index)
                 .arg(pick + 1);
  }
  return CLedraView::kGoToDone;
}

void CGoToDlg::accept() {
  const QByteArray digits = m_number->text().toLatin1();
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  const bool line = m_byLine->isChecked();
  // Parsing must use up the whole text; 99999999999999999999 fits the validator but comes back as
  // out of range.
  if (digits.isEmpty() || error != std::errc() || end != digits.data() + digits.size()) {
    m_message->setText(tr("Type a number."));
    return;
  }
  QString problem;
  // Cleared before the jump, so a note from an earlier Index never describes this one.
  m_note.clear();
  const CLedraView::GoToResult result =
      line ? m_view->GoToLine(FileLine(number)) : GoToIndex(number);
  switch (result) {
    case CLedraView::kGoToDone:
      QDialog::accept();
      return;
    case CLedraView::kGoToNotFound:
      problem = line ? tr("Line %1 holds no record.") : tr("No record has Index %1.");
      break;
    case CLedraView::kGoToFilteredOut:
      problem = line ? tr("The record of line %1 is not shown: the filter hides it.")
                     : tr("The record with Index %1 is not shown: the filter hides it.");
      break;
    case CLedraView::kGoToOtherLineHidden:
      problem =
          tr("Line %1 holds no record; it shows with All Lines, without a filter and a "
             "sort.");
      break;
  }
  // Fills the %1 that each problem text above left open.
  m_message->setText(problem.arg(number));
  adjustSize();
  // Selected again so that the next number typed into the field replaces the failed one.
  m_number->selectAll();
  m_number->setFocus();
}
