#pragma once

#include <QScrollArea>
#include <array>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ColumnTexts.h"
#include "FilterSpec.h"
#include "FindPattern.h"
#include "ImageList.h"
#include "KCodePage.h"
#include "KListCtrl.h"
#include "LogPlacesMeta.h"
#include "Money.h"
#include "OtherLines.h"
#include "RecordFilter.h"
#include "RecordSort.h"
#include "ShownRowsWorker.h"

class CFilterBar;
class CFindBar;
class CLedraDoc;
class CLogSearch;
class CLogListModel;

// The one view of the main window: the 28-column log list, always covering the view. Its own
// scroll bars appear only below 100 x 100 pixels; the list scrolls itself.
//
// The list shows the records that pass the filter, in file order or sorted by one column. Rows
// and records are told apart: a row is a place in the list, a record a position in the recordset.
// The recordset itself is never reordered.
class CLedraView : public QScrollArea {
  Q_OBJECT

 public:
  explicit CLedraView(QWidget* parent = nullptr);
  ~CLedraView() override;

  /// Binds the view to its document; the view then rebuilds on every update of the document.
  void SetDocument(CLedraDoc* document);
  CLedraDoc* GetDocument() const { return m_document; }

  void OnInitialUpdate();
  void OnUpdate(int hint);

  /// Code page that log texts are decoded with for display (Windows-1252 by default).
  void SetCodePage(const CKCodePage& codePage);
  const CKCodePage& GetCodePage() const;

  CKListCtrl& GetListCtrl() { return m_listCtrl; }

  // Rows and records.
  int GetShownCount() const;
  /// The record shown in `row`; none for no such row and for a line that is no record.
  RecordPos RecordOfRow(ShownRow row) const;
  /// The row that shows record `position`; none when it is not shown.
  ShownRow RowOfRecord(RecordPos position) const;
  /// Positions of the shown records, in shown order.
  std::vector<int> ShownRecords() const;
  /// The records the rows are rows of: the document's, or an older state of them while the
  /// rows of the newer are made.
  std::shared_ptr<const CKRecordset> GetShownLog() const;
  /// Changes whenever the rows are made anew (another filter, sort or log) and stays while
  /// appended records are merged into them: work over the rows may then take in the new ones.
  unsigned GetRowsBasis() const { return m_rowsBasis; }
  /// The record of the selected row; none when no row (or a line that is no record) is selected.
  RecordPos GetSelectedRecord() const;
  /// Selects the record's row and scrolls to it; false, selection unchanged, when not shown.
  bool SelectRecord(RecordPos position);

  // Sort: order 0 file order, 1 ascending, 2 descending by `column`. On a log of at least the
  // background limit's records a filter or a sort is made off the GUI thread: the list shows
  // the rows it had until shownRowsChanged, and a newer request supersedes an older one.
  void SortBy(int column, int order);
  int GetSortColumn() const { return m_sortColumn; }
  int GetSortOrder() const { return static_cast<int>(m_sortOrder); }

  // Filter.
  void SetFilterSpec(const FilterSpec& spec);
  const FilterSpec& GetFilterSpec() const { return m_filterSpec; }
  bool IsFiltered() const { return !m_filterSpec.IsEmpty(); }
  /// Narrows the filter to (or, `exclude`, keeps out) the records whose `column` shows exactly
  /// `text`: one more condition, beside those in force.
  void FilterByCellText(int column, const QString& text, bool exclude);
  void ClearFilter();
  /// Below this many records a filter or a sort is quick enough to make on the GUI thread.
  static constexpr int kBackgroundRecords = 100'000;
  /// For tests and benchmarks: the records from which on filters and sorts run off the GUI
  /// thread (0: always).
  void SetBackgroundLimit(int records);
  /// The amount of the shown good records.
  MoneySum ShownGoodAmount() const;
  /// The same, made off the GUI thread on a big log; `done` gets it on the GUI thread unless
  /// asked again first.
  void RequestShownGoodAmount(std::function<void(MoneySum)> done);
  // All lines: the lines that are no records (a title, skipped lines, blank lines) shown in
  // their places among the records. Only where the rows are every record in file order: a
  // filter or a sort shows records alone, as a line that is no record neither passes a filter
  // nor has a place in another order. Off by default. Selection, copy, export and totals stay
  // with records.
  void SetAllLines(bool on);
  bool IsAllLines() const { return m_allLines; }
  /// The lines that are no records as the list shows them; none while it shows records alone.
  std::shared_ptr<const CKOtherLines> GetOtherLines() const;
  /// The index among GetOtherLines() of the selected row's line; -1 when a record or nothing
  /// is selected.
  long GetSelectedOtherLine() const;
  /// Shows the filter bar above the list, the focus in it.
  void ShowFilterBar();
  CFilterBar* GetFilterBar() const { return m_filterBar; }

  // Moving about.
  /// Selects the next (previous) row below (above) the selected one whose line is not good or
  /// that carries integrity evidence, wrapping with a note; false when there is none.
  bool SelectNextProblem(bool forward);
  // kGoToOtherLineHidden: the line holds no record and shows only without a filter and a sort.
  enum GoToResult { kGoToDone, kGoToNotFound, kGoToFilteredOut, kGoToOtherLineHidden };
  /// Selects the first shown record in file order with Index `index`.
  GoToResult GoToIndex(uint64_t index);
  /// Selects the record that begins in physical line `line`; a line of the log that holds no
  /// record turns All Lines on and selects that line once its rows are made (a filter or a sort,
  /// the user's, stays: kGoToOtherLineHidden).
  GoToResult GoToLine(FileLine line);

  // Find.
  /// Shows the find bar under the list, the focus in its text.
  void ShowFindBar();
  CFindBar* GetFindBar() const { return m_findBar; }
  /// Selects the next (previous) row that matches the find bar's text, wrapping; the search
  /// runs off the GUI thread and the bar tells the outcome.
  void FindNext(bool forward);
  /// Every matching row once counted; none before.
  std::shared_ptr<const std::vector<int>> GetFindMatches() const { return m_findMatches; }

  // Rows and columns as a person sees them (LedraViewRows.cpp). Selection is single.
  /// The selected row, none for none.
  ShownRow GetSelectedRow() const;
  /// The shown columns' texts of `row`, tab-separated, on one line; with titles, a line of the
  /// shown columns' titles before it.
  QString GetRowText(ShownRow row, bool withTitles) const;
  QString GetCellText(ShownRow row, int column) const;
  /// The read that `row`'s record was made from, decoded, without its line end.
  QString GetRawLineText(ShownRow row) const;
  bool IsColumnShown(int column) const;
  /// Hides or shows a column; the last shown column stays.
  void ShowColumn(int column, bool show);
  /// Every column shown, at its first width.
  void ResetColumns();
  /// A column's width, also while it is hidden; a hidden column comes back at it.
  int GetColumnWidth(int column) const;
  void SetColumnWidth(int column, int width);

 signals:
  // The list's row context menu is wanted (right click, Menu key, Shift+F10) for `row` (none
  // below the last row) and `column`.
  void rowMenuRequested(const QPoint& globalPos, ShownRow row, int column);
  // The header's context menu is wanted for `column` (-1 right of the last column).
  void headerMenuRequested(const QPoint& globalPos, int column);
  // Enter or a double click on a row.
  void rowActivated(ShownRow row);
  // The selected row changed, or the rows did.
  void selectedRowChanged();
  /// The shown rows changed: another filter, sort or file.
  void shownRowsChanged();
  /// All Lines was turned on or off (also by GoToLine).
  void allLinesChanged(bool on);
  /// A note for the status bar ("wrapped", "no row ...").
  void statusNote(const QString& text);

 private:
  // The rows a filter and a sort show are made by m_rowsWorker, for the document's latest
  // records; the list shows its rows of the records they were made for until then.
  CShownRowsWorker::Request RowsRequest() const;
  void RequestShownRows();
  void OnShownRowsMade(std::shared_ptr<const CKRecordset> log,
                       std::shared_ptr<std::vector<int32_t>> positions);
  void ApplyShownRows(std::shared_ptr<const CKRecordset> log,
                      std::shared_ptr<std::vector<int32_t>> positions);
  bool ShowsEveryRecordInFileOrder() const;
  // The other lines are made by m_linesJob, whatever the log's size, as their texts are read
  // from the file; the list shows the rows it has until then. A filter, a sort or another log
  // cancels it.
  bool ShowsOtherLines() const { return m_allLines && ShowsEveryRecordInFileOrder(); }
  void RequestOtherLines();
  void ApplyOtherLines(std::shared_ptr<const CKRecordset> log,
                       std::shared_ptr<const CKOtherLines> lines);
  bool SelectOtherLine(FileLine line);
  bool SelectRow(ShownRow row);
  // The row of the search's rows (records alone) that stands for list row `row`.
  int SearchRowOf(int row, bool forward) const;
  // Rows added at the end of the records: the selection and the scroll position stay.
  void OnRowsAppended();
  // Merges the records appended since the rows shown were made; false when there are none.
  bool MergeAppended();
  bool IsScrolledToEnd() const;
  void ConnectRowSignals();
  RecordFilter MakeRecordFilter() const;
  void OnFilterBarChanged();
  void ResetFind();
  std::shared_ptr<const CFindPattern> CurrentPattern();
  void OnFound(RecordPos position, bool wrapped);
  void OnCounted(std::shared_ptr<const std::vector<int>> rows);
  // Counts the matches in the rows shown now from `matches`, those of the rows of the last
  // search, which the rows shown grew from; none: counted already, as the list shows them.
  void CountGrownRows(std::shared_ptr<const std::vector<int>> matches);
  bool IsOfSearchedRows() const;
  void ShowFindCount(bool wrapped);
  bool IsProblem(int position) const;

  int m_sortColumn = 0;
  SortOrder m_sortOrder = SortOrder::kFileOrder;
  FilterSpec m_filterSpec;

  std::shared_ptr<const CFindPattern> m_findPattern;
  std::shared_ptr<const std::vector<int>> m_findMatches;
  CLogSearch* m_search = nullptr;
  CShownRowsWorker* m_rowsWorker = nullptr;
  CBackgroundJob m_amountJob;
  CBackgroundJob m_linesJob;
  bool m_allLines = false;
  FileLine m_pendingLine;  // a line to select once the other lines are made
  // Logs of this many records or more are filtered and sorted off the GUI thread.
  int m_backgroundRecords = kBackgroundRecords;
  bool m_findWrapped = false;
  unsigned m_rowsBasis = 0;
  bool m_merging = false;  // the rows being made are a merge of appended records
  // The rows the running search looks at.
  std::shared_ptr<const CKRecordset> m_searchLog;
  std::shared_ptr<const std::vector<int32_t>> m_searchRows;
  int m_searchRowCount = 0;
  std::array<int, kColumnCount> m_hiddenWidths{};  // widths that hidden columns come back at

  CLedraDoc* m_document = nullptr;
  QString m_shownPath;  // of the log the rows were last filled from
  CKListCtrl m_listCtrl;
  CImageList m_imageList;
  CLogListModel* m_model = nullptr;
  CFilterBar* m_filterBar = nullptr;
  CFindBar* m_findBar = nullptr;
};
