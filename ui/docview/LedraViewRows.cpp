// The view's rows and columns as a person sees them: the selected row, its texts for the
// clipboard, hidden columns, and the signals that ask for menus and the inspector.
#include <QStringList>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LineInspector.h"
#include "LogColumns.h"
#include "TsvText.h"

// Needs the list's model to be set already: QAbstractItemView::setModel makes a new selection
// model, and the connections made here would stay with the old one.
void CLedraView::ConnectRowSignals() {
  // A click below the last row comes with an invalid index, which goes out as no row and column
  // -1.
  connect(&m_listCtrl, &CKListCtrl::contextMenuRequested, this,
          [this](const QPoint& globalPos, const QModelIndex& index) {
            emit rowMenuRequested(globalPos,
                                  index.isValid() ? ShownRow(index.row()) : ShownRow::None(),
                                  index.isValid() ? index.column() : -1);
          });
  connect(&m_listCtrl.GetHeaderCtrl(), &CXHeaderCtrl::sectionMenuRequested, this,
          &CLedraView::headerMenuRequested);
  connect(&m_listCtrl, &QAbstractItemView::activated, this,
          [this](const QModelIndex& index) { emit rowActivated(ShownRow(index.row())); });
  connect(m_listCtrl.selectionModel(), &QItemSelectionModel::selectionChanged, this,
          &CLedraView::selectedRowChanged);
  QAbstractItemModel* model = m_listCtrl.model();
  // QItemSelectionModel emits no selectionChanged when a model reset clears it, and a layout
  // change can move the selected record to another row, so both are passed on as well.
  connect(model, &QAbstractItemModel::modelReset, this, &CLedraView::selectedRowChanged);
  connect(model, &QAbstractItemModel::layoutChanged, this, &CLedraView::selectedRowChanged);
}

ShownRow CLedraView::GetSelectedRow() const {
  const QModelIndexList rows = m_listCtrl.selectionModel()->selectedRows();
  return rows.isEmpty() ? ShownRow::None() : ShownRow(rows.constFirst().row());
}

QString CLedraView::GetCellText(ShownRow row, int column) const {
  const QAbstractItemModel* model = m_listCtrl.model();
  return model->index(row.value(), column).data(Qt::DisplayRole).toString();
}

QString CLedraView::GetRowText(ShownRow row, bool withTitles) const {
  const QAbstractItemModel* model = m_listCtrl.model();
  // A row that is no record gives an empty text even with titles asked for, not a title line
  // alone.
  if (RecordOfRow(row).IsNone()) return QString();
  QStringList titles;
  QStringList texts;
  // Titles and texts skip the same hidden columns in one pass, so they line up field for field.
  for (int column = 0; column < kColumnCount; ++column) {
    if (!IsColumnShown(column)) continue;
    titles.append(TsvFieldText(model->headerData(column, Qt::Horizontal).toString()));
    texts.append(TsvFieldText(GetCellText(row, column)));
  }
  const QString line = texts.join(QLatin1Char('\t'));
  return withTitles ? titles.join(QLatin1Char('\t')) + QLatin1Char('\n') + line : line;
}

QString CLedraView::GetRawLineText(ShownRow row) const {
  const RecordPos position = RecordOfRow(row);
  if (m_document == nullptr || position.IsNone()) return QString();
  return ClipboardLineText(m_document->GetLog().GetLineText(position.value()), GetCodePage());
}

bool CLedraView::IsColumnShown(int column) const {
  return !m_listCtrl.GetHeaderCtrl().isSectionHidden(column);
}

void CLedraView::ShowColumn(int column, bool show) {
  CXHeaderCtrl& header = m_listCtrl.GetHeaderCtrl();
  // The range test guards the index into m_hiddenWidths. Hiding a hidden column again must stop
  // here, as Qt reports the size of a hidden section as 0 and that would be stored as its width.
  if (column < 0 || column >= kColumnCount || show == IsColumnShown(column)) return;
  if (show) {
    header.setSectionHidden(column, false);
    // Replaces the size Qt remembered, since SetColumnWidth may have stored another one while the
    // column was hidden.
    header.resizeSection(column, m_hiddenWidths[column]);
    return;
  }
  // With 27 of 28 columns hidden, 28 - 27 = 1, and the hide is refused.
  if (header.count() - header.hiddenSectionCount() <= 1) return;
  m_hiddenWidths[column] = header.sectionSize(column);
  header.setSectionHidden(column, true);
}

int CLedraView::GetColumnWidth(int column) const {
  if (column < 0 || column >= kColumnCount) return 0;
  return IsColumnShown(column) ? m_listCtrl.GetColumnWidth(column) : m_hiddenWidths[column];
}

void CLedraView::SetColumnWidth(int column, int width) {
  if (column < 0 || column >= kColumnCount) return;
  if (IsColumnShown(column)) {
    m_listCtrl.SetColumnWidth(column, width);
  } else {
    m_hiddenWidths[column] = width;
  }
}

void CLedraView::ResetColumns() {
  for (int column = 0; column < kColumnCount; ++column) {
    // m_hiddenWidths keeps its old values; the next hide of a column overwrites its entry.
    m_listCtrl.GetHeaderCtrl().setSectionHidden(column, false);
    m_listCtrl.SetColumnWidth(column, kLogColumns[column].width);
  }
}
