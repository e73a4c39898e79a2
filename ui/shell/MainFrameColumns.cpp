// The log list's columns in the workspace: widths, hidden columns and the sort, not the filter.
#include <QSettings>

#include "LedraView.h"
#include "MainFrame.h"

namespace {

const QString kListColumns = QStringLiteral("ListColumns");
const QString kWidths = QStringLiteral("Widths");
const QString kHidden = QStringLiteral("Hidden");
const QString kSortColumn = QStringLiteral("SortColumn");
const QString kSortOrder = QStringLiteral("SortOrder");
// Wider than any screen: a value beyond it is damage, not a choice.
constexpr int kMaxColumnWidth = 10000;

}  // namespace

void CMainFrame::SaveListColumns(QSettings& settings) const {
  const auto* view = qobject_cast<const CLedraView*>(centralWidget());
  if (!view) return;
  QStringList widths;
  QStringList hidden;
  for (int column = 0; column < kColumnCount; ++column) {
    widths.append(QString::number(view->GetColumnWidth(column)));
    if (!view->IsColumnShown(column)) hidden.append(QString::number(column));
  }
  settings.beginGroup(kListColumns);
  settings.setValue(kWidths, widths.join(QLatin1Char(',')));
  settings.setValue(kHidden, hidden.join(QLatin1Char(',')));
  settings.setValue(kSortColumn, view->GetSortColumn());
  settings.setValue(kSortOrder, view->GetSortOrder());
  settings.endGroup();
}

void CMainFrame::LoadListColumns(QSettings& settings) {
  auto* view = qobject_cast<CLedraView*>(centralWidget());
  if (!view) return;
  settings.beginGroup(kListColumns);
  // Each value stands alone; one that does not read leaves its part as it is.
  const QStringList widths = settings.value(kWidths).toString().split(QLatin1Char(','));
  if (widths.size() == kColumnCount) {
    for (int column = 0; column < kColumnCount; ++column) {
      bool ok = false;
      const int width = widths[column].toInt(&ok);
      if (ok && width >= 0 && width <= kMaxColumnWidth) view->SetColumnWidth(column, width);
    }
  }
  for (const QString& text :
       settings.value(kHidden).toString().split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    const int column = text.toInt(&ok);
    if (ok) view->ShowColumn(column, false);
  }
  bool columnOk = false;
  bool orderOk = false;
  const int column = settings.value(kSortColumn).toInt(&columnOk);
  const int order = settings.value(kSortOrder).toInt(&orderOk);
  if (columnOk && orderOk) view->SortBy(column, order);
  settings.endGroup();
}
