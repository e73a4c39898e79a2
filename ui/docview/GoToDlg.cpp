#include "GoToDlg.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>
#include <charconv>

#include "LedraView.h"

namespace {

// Room for a message on two lines at most.
constexpr int kMinimumWidth = 300;

}  // namespace

CGoToDlg::CGoToDlg(CLedraView* view, QWidget* parent) : QDialog(parent), m_view(view) {
  setWindowTitle(tr("Go To"));
  setMinimumWidth(kMinimumWidth);
  auto* layout = new QVBoxLayout(this);
  m_byIndex = new QRadioButton(tr("Record &Index"), this);
  m_byLine = new QRadioButton(tr("&Line number"), this);
  m_byIndex->setChecked(true);
  m_number = new QLineEdit(this);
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
  m_number->setFocus();
}

void CGoToDlg::SetNumber(const QString& text) {
  m_number->setText(text);
}

void CGoToDlg::SetLineNumberChosen(bool line) {
  (line ? m_byLine : m_byIndex)->setChecked(true);
}

QString CGoToDlg::GetMessage() const {
  return m_message->text();
}

void CGoToDlg::accept() {
  const QByteArray digits = m_number->text().toLatin1();
  uint64_t number = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), number);
  const bool line = m_byLine->isChecked();
  if (digits.isEmpty() || error != std::errc() || end != digits.data() + digits.size()) {
    m_message->setText(tr("Type a number."));
    return;
  }
  QString problem;
  const CLedraView::GoToResult result = line ? m_view->GoToLine(number) : m_view->GoToIndex(number);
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
  }
  m_message->setText(problem.arg(number));
  adjustSize();
  m_number->selectAll();
  m_number->setFocus();
}
