/*
 * Ties the frame's list commands and two context menus to the list view, and shows the selected
 * line in a dockable inspector. Signals from the view lead to UpdateCommands, which gives the
 * record commands a handler or null according to the selection, renews the checks and texts, and
 * refreshes the inspector if it is visible. Handlers take their column from CommandColumn: the
 * clicked column while a menu opened here is running, otherwise the current cell's. Changes to the
 * document's line changes or the code page refresh the inspector by separate connections.
 */
#include "ListCommands.h"

#include <QApplication>
#include <QClipboard>
#include <QDockWidget>
#include <QFileInfo>
#include <QMenu>
#include <algorithm>

#include "LedraDoc.h"
#include "LedraView.h"
#include "LineChanges.h"
#include "LineInspector.h"
#include "MainFrame.h"
#include "OfficeStyle.h"
#include "SortDlg.h"

using C = CCommandTable;

namespace {

// Marks the column entries that FillColumnEntries put into a menu, to take them out again.
const char kColumnEntry[] = "ledraColumnEntry";

void PutOnClipboard(const QString& text) {
  QApplication::clipboard()->setText(text);
}

}  // namespace

CListCommands::CListCommands(CMainFrame* frame, CLedraView* view, CLedraDoc* document)
    : QObject(frame),
      m_frame(frame),
      m_view(view),
      m_document(document),
      m_dock(new QDockWidget(C::String(C::IDS_INSPECTOR), frame)),
      m_inspector(new CLineInspector(m_dock)) {
  // QMainWindow saves and restores docks by object name: under another name, a layout saved
  // earlier would no longer find this dock.
  m_dock->setObjectName(QStringLiteral("LineInspector"));
  m_dock->setWidget(m_inspector);
  m_frame->addDockWidget(Qt::BottomDockWidgetArea, m_dock);
  m_dock->hide();
  connect(m_dock, &QDockWidget::dockLocationChanged, this, [this](Qt::DockWidgetArea area) {
    const bool side = area == Qt::LeftDockWidgetArea || area == Qt::RightDockWidgetArea;
    m_inspector->SetOrientation(side ? Qt::Vertical : Qt::Horizontal);
  });

  // Must come before UpdateCommands at the end: it makes the sort entries checkable, and a check
  // set on an entry that is not checkable would not show.
  ConnectCommands();
  connect(m_view, &CLedraView::selectedRowChanged, this, &CListCommands::UpdateCommands);
  connect(m_view, &CLedraView::shownRowsChanged, this, &CListCommands::UpdateCommands);
  connect(m_view, &CLedraView::rowMenuRequested, this, &CListCommands::ShowRowMenu);
  // Moving to another cell of the same row changes the column, and with it the value named in the
  // filter commands. The connection is to the present selection model; a list given a new one
  // needs it made again.
  connect(m_view->GetListCtrl().selectionModel(), &QItemSelectionModel::currentChanged, this,
          &CListCommands::UpdateValueCommandTexts);
  connect(m_view, &CLedraView::headerMenuRequested, this, &CListCommands::ShowHeaderMenu);
  connect(m_view, &CLedraView::rowActivated, this, &CListCommands::ShowInspector);
  // Queued, so that the inspector reads the view's code page only after the code that emitted the
  // signal has returned.
  connect(m_frame, &CMainFrame::codePageChosen, this, &CListCommands::RefreshInspector,
          Qt::QueuedConnection);
  // Refreshes only when the document holds another set of line changes than the one last shown, so
  // repeated integrity hints do not rebuild the inspector each time.
  connect(m_document, &CDocument::updated, this, [this](int hint) {
    if (hint == CDocument::kHintIntegrityChanged && m_dock->isVisible() &&
        m_document->GetLineChanges().get() != m_inspectedChanges)
      RefreshInspector();
  });
  // Also runs when the dock appears by some way other than ShowInspector, such as a restored
  // layout. The refresh is needed because UpdateCommands leaves a hidden inspector as it was.
  connect(m_dock, &QDockWidget::visibilityChanged, this, [this](bool visible) {
    if (!visible) return;
    m_dockShown = true;
    RefreshInspector();
  });
  if (QMenu* columns = m_frame->GetColumnsMenu()) {
    connect(columns, &QMenu::aboutToShow, this, [this, columns] { FillColumnEntries(columns); });
  }
  UpdateCommands();
}

void CListCommands::ConnectCommands() {
  m_frame->SetHandler(C::ID_VIEW_INSPECT_LINE, [this] { ShowInspector(); });
  m_frame->SetHandler(C::ID_VIEW_RESET_COLUMNS, [this] { m_view->ResetColumns(); });
  // The second argument is the order, in the values that UpdateSortChecks compares with: 1
  // ascending, 2 descending, 0 file order.
  m_frame->SetHandler(C::ID_VIEW_SORT_ASCENDING, [this] { m_view->SortBy(CommandColumn(), 1); });
  m_frame->SetHandler(C::ID_VIEW_SORT_DESCENDING, [this] { m_view->SortBy(CommandColumn(), 2); });
  m_frame->SetHandler(C::ID_VIEW_FILE_ORDER,
                      [this] { m_view->SortBy(m_view->GetSortColumn(), 0); });
  m_frame->SetHandler(C::ID_VIEW_SORT_BY, [this] {
    CSortDlg dialog(m_view, CommandColumn(), m_frame);
    dialog.exec();
  });
  // The sort entries show the sort of the column they apply to.
  for (const int id :
       {C::ID_VIEW_SORT_ASCENDING, C::ID_VIEW_SORT_DESCENDING, C::ID_VIEW_FILE_ORDER})
    if (QAction* action = m_frame->GetAction(id)) action->setCheckable(true);
}

// m_menuColumn is -1 except while a context menu runs. With no menu column and no current cell,
// the commands fall back to column 0.
int CListCommands::CommandColumn() const {
  if (m_menuColumn >= 0) return m_menuColumn;
  const QModelIndex current = m_view->GetListCtrl().currentIndex();
  return current.isValid() ? current.column() : 0;
}

void CListCommands::UpdateCommands() {
  UpdateSortChecks();
  // Copy and the value filters are of records: a line that is no record offers none of them.
  const RecordPos position = m_view->RecordOfRow(m_view->GetSelectedRow());
  const bool selected = !position.IsNone();
  // Without a selected record the command is given a null handler, so this must run again whenever
  // the selection or the shown rows change.
  const auto route = [this, selected](int id, std::function<void()> handler) {
    m_frame->SetHandler(id, selected ? std::move(handler) : nullptr);
  };
  // Handlers read the selection when they run: the row may move under a filter or sort.
  const auto copyRow = [this] {
    PutOnClipboard(m_view->GetRowText(m_view->GetSelectedRow(), false));
  };
  route(C::ID_EDIT_COPY, copyRow);
  route(C::ID_EDIT_COPY_ROW, copyRow);
  route(C::ID_EDIT_COPY_ROW_TITLES,
        [this] { PutOnClipboard(m_view->GetRowText(m_view->GetSelectedRow(), true)); });
  route(C::ID_EDIT_COPY_CELL,
        [this] { PutOnClipboard(m_view->GetCellText(m_view->GetSelectedRow(), CommandColumn())); });
  // The test of selected comes first, so the text is not looked up for an absent record. A record
  // whose line text is empty keeps the other copy commands but gets no raw copy.
  const bool hasLine = selected && !m_document->GetLog().GetLineText(position.value()).empty();
  m_frame->SetHandler(C::ID_EDIT_COPY_RAW_LINE, hasLine ? std::function<void()>([this] {
                        PutOnClipboard(m_view->GetRawLineText(m_view->GetSelectedRow()));
                      })
                                                        : nullptr);
  const auto filterByValue = [this](bool exclude) {
    const int column = CommandColumn();
    m_view->FilterByCellText(column, m_view->GetCellText(m_view->GetSelectedRow(), column),
                             exclude);
  };
  route(C::ID_VIEW_SHOW_ONLY_VALUE, [filterByValue] { filterByValue(false); });
  route(C::ID_VIEW_EXCLUDE_VALUE, [filterByValue] { filterByValue(true); });
  UpdateValueCommandTexts();
  if (m_dock->isVisible()) RefreshInspector();
}

// exec returns only when the menu has closed, and the chosen command runs before that. The column
// therefore stays set across the call and is reset afterwards; the second text update then names
// the current cell's value again.
void CListCommands::ShowRowMenu(const QPoint& globalPos, ShownRow row, int column) {
  QMenu* menu = m_frame->GetContextMenu(C::String(C::IDS_LIST_MENU));
  if (!menu || row.IsNone()) return;
  m_menuColumn = column;
  UpdateValueCommandTexts();
  menu->exec(globalPos);
  m_menuColumn = -1;
  UpdateValueCommandTexts();
}

// Puts the column title and cell value into the two filter commands, or their plain menu text when
// no row is selected. It uses the same column as the filter handlers, so the text names what they
// will act on.
void CListCommands::UpdateValueCommandTexts() {
  const ShownRow row = m_view->GetSelectedRow();
  const int column = CommandColumn();
  const QString title =
      m_view->GetListCtrl().model()->headerData(column, Qt::Horizontal).toString();
  for (const int id : {C::ID_VIEW_SHOW_ONLY_VALUE, C::ID_VIEW_EXCLUDE_VALUE}) {
    QAction* action = m_frame->GetAction(id);
    if (!action) continue;
    action->setText(row.IsNone()
                        ? C::MenuText(id)
                        : C::ValueCommandText(id, title, m_view->GetCellText(row, column)));
  }
}

void CListCommands::ShowHeaderMenu(const QPoint& globalPos, int column) {
  QMenu* menu = m_frame->GetColumnsMenu();
  if (!menu) return;
  // Right of the last column the sort entries take the current cell's column.
  m_menuColumn = column;
  // Showing the menu emits aboutToShow, which runs FillColumnEntries and its sort checks; the
  // column has to be set before this.
  menu->exec(globalPos);
  m_menuColumn = -1;
}

// With the list sorted descending by column 3, Descending is checked when the commands apply to
// column 3, and none of the three when they apply to column 5. File order is checked for every
// column when the order is 0.
void CListCommands::UpdateSortChecks() {
  const int column = CommandColumn();
  const int order = m_view->GetSortOrder();
  const bool sortedHere = order != 0 && m_view->GetSortColumn() == column;
  const std::pair<int, bool> checks[] = {{C::ID_VIEW_SORT_ASCENDING, sortedHere && order == 1},
                                         {C::ID_VIEW_SORT_DESCENDING, sortedHere && order == 2},
                                         {C::ID_VIEW_FILE_ORDER, order == 0}};
  for (const auto& [id, checked] : checks)
    if (QAction* action = m_frame->GetAction(id)) action->setChecked(checked);
}

void CListCommands::FillColumnEntries(QMenu* menu) {
  UpdateSortChecks();
  // actions() returns a copy of the list, so entries can be removed and deleted during the loop.
  // Without this clearing, each opening would add another set.
  for (QAction* action : menu->actions()) {
    if (action->property(kColumnEntry).toBool()) {
      menu->removeAction(action);
      delete action;
    }
  }
  // The column entries go between the sort entries and Reset Columns.
  QAction* before = m_frame->GetAction(C::ID_VIEW_RESET_COLUMNS);
  const QAbstractItemModel* model = m_view->GetListCtrl().model();
  for (int column = 0; column < kColumnCount; ++column) {
    auto* action = new QAction(model->headerData(column, Qt::Horizontal).toString(), menu);
    action->setProperty(kColumnEntry, true);
    action->setCheckable(true);
    // Set before toggled is connected, so that filling the menu does not itself call ShowColumn.
    action->setChecked(m_view->IsColumnShown(column));
    connect(action, &QAction::toggled, m_view,
            [this, column](bool show) { m_view->ShowColumn(column, show); });
    menu->insertAction(before, action);
  }
  auto* separator = new QAction(menu);
  separator->setSeparator(true);
  separator->setProperty(kColumnEntry, true);
  menu->insertAction(before, separator);
}

void CListCommands::ShowInspector() {
  // Read before show(), whose visibilityChanged signal sets m_dockShown. A dock already seen, for
  // instance in a restored layout, keeps its size; otherwise a window 900 high gives it 300.
  const bool first = !m_dockShown;
  m_dock->show();
  // Docked for the first time, it takes a third of the window: the list keeps the rest.
  if (first && !m_dock->isFloating())
    m_frame->resizeDocks({m_dock}, {m_frame->height() / 3}, Qt::Vertical);
  m_dock->raise();
  RefreshInspector();
}

QStringList CListCommands::FindingsOf(int position) const {
  QStringList texts;
  const CKIntegrityReport& report = m_document->GetIntegrity();
  if (!report.HasFindings(position)) return texts;
  // The findings are in file order: those of the record's line lie together.
  const uint64_t line = m_document->GetLog().GetLineNumber(position);
  const CKFindingList& findings = report.GetFindings();
  size_t low = 0;
  size_t high = findings.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (findings[middle].line < line) {
      low = middle + 1;
    } else {
      high = middle;
    }
  }
  for (size_t k = low; k < findings.size(); ++k) {
    const Finding finding = findings[k];
    if (finding.line != line) break;
    // A line can also carry findings that belong to no record or to another position; these are
    // passed over without ending the run.
    if (!finding.ofRecord || finding.position != position) continue;
    texts.append(QStringLiteral("%1 (%2)").arg(QString::fromLatin1(FindingCode(finding.kind)),
                                               QString::fromStdString(FindingDetail(finding))));
  }
  return texts;
}

// Shows the selected record, or else the selected line that is no record together with the reason,
// or else nothing. The position is checked against the log's count before the log is read with it.
void CListCommands::RefreshInspector() {
  const int position = m_view->RecordOfRow(m_view->GetSelectedRow()).value();
  const CKRLog& log = m_document->GetLog();
  if (position < 0 || position >= log.GetCount()) {
    const long other = m_view->GetSelectedOtherLine();
    const auto lines = m_view->GetOtherLines();
    if (other < 0 || !lines) {
      m_inspector->ShowNothing();
      return;
    }
    const CKOtherLines::Line& line = lines->Get(static_cast<size_t>(other));
    m_inspector->ShowOtherLine(QFileInfo(m_document->GetPathName()).fileName(), FileLine(line.line),
                               lines->GetText(static_cast<size_t>(other)),
                               WhyNoRecord(FileLine(line.line), line.kind, line.state),
                               m_view->GetCodePage());
    return;
  }
  m_inspector->ShowLine(QFileInfo(m_document->GetPathName()).fileName(),
                        FileLine(log.GetLineNumber(position)), log.GetLineText(position),
                        m_view->GetCodePage());
  m_inspector->ShowFindings(FindingsOf(position));
  // A line changed against an earlier state of the log says so first, with its old text if known.
  m_inspectedChanges = m_document->GetLineChanges().get();
  ShowLineChange(*m_inspector, m_document->GetLineChanges().get(), RecordPos(position));
}
