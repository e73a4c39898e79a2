/*
 * Lets the user pick a column and an order, and applies them to the view on OK. The constructor
 * builds the controls and then presets them from the view's current sort; accept reads them back
 * through GetColumn and GetOrder. The view is only borrowed and must outlive the dialog.
 */
#include "SortDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QRadioButton>
#include <QVBoxLayout>

#include "ColumnTexts.h"
#include "LedraView.h"

namespace {

// All 28 titles in view at once on most screens.
constexpr int kListRows = 14;

}  // namespace

CSortDlg::CSortDlg(CLedraView* view, int column, QWidget* parent) : QDialog(parent), m_view(view) {
  setWindowTitle(tr("Sort By"));
  auto* layout = new QVBoxLayout(this);
  auto* label = new QLabel(tr("&Column:"), this);
  m_columns = new QListWidget(this);
  label->setBuddy(m_columns);
  for (int c = 0; c < kColumnCount; ++c) m_columns->addItem(QString::fromLatin1(ColumnTitle(c)));
  // The height is measured on row 0, so the titles must have been added before.
  m_columns->setMinimumHeight(m_columns->sizeHintForRow(0) * kListRows);
  // The three buttons share the dialog as parent, which makes them exclude one another.
  m_ascending = new QRadioButton(tr("&Ascending"), this);
  m_descending = new QRadioButton(tr("&Descending"), this);
  m_fileOrder = new QRadioButton(tr("&File order"), this);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  auto* orders = new QHBoxLayout;
  orders->addWidget(m_ascending);
  orders->addWidget(m_descending);
  orders->addWidget(m_fileOrder);
  layout->addWidget(label);
  layout->addWidget(m_columns);
  layout->addLayout(orders);
  layout->addWidget(buttons);
  connect(buttons, &QDialogButtonBox::accepted, this, &CSortDlg::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &CSortDlg::reject);
  // Enter or a double click on a title, depending on the platform, works like OK with the chosen
  // order.
  connect(m_columns, &QListWidget::itemActivated, this, &CSortDlg::accept);

  // A sorted list opens on its sort; one in file order on the given column, ascending.
  const int order = m_view->GetSortOrder();
  const int shown = order != 0 ? m_view->GetSortColumn() : column;
  // A column out of range, such as -1, falls back to the first, so that a row is current from the
  // start and GetColumn has one to return.
  m_columns->setCurrentRow(shown >= 0 && shown < kColumnCount ? shown : 0);
  (order == 2 ? m_descending : m_ascending)->setChecked(true);
  m_columns->setFocus();
}

int CSortDlg::GetColumn() const {
  return m_columns->currentRow();
}

int CSortDlg::GetOrder() const {
  // File order is asked first; of the other two, ascending is the answer unless descending is
  // checked.
  if (m_fileOrder->isChecked()) return 0;
  return m_descending->isChecked() ? 2 : 1;
}

void CSortDlg::accept() {
  // Sorts before the dialog closes, while the controls still hold the choice. In file order the
  // column is passed along all the same.
  m_view->SortBy(GetColumn(), GetOrder());
  QDialog::accept();
}
