#pragma once

#include <QScrollArea>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "ImageList.h"
#include "KCodePage.h"
#include "KListCtrl.h"
#include "RecordFilter.h"
#include "RecordSort.h"

class CLedraDoc;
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
  /// The record shown in `row`; -1 for no such row.
  int RecordOfRow(int row) const;
  /// The row that shows record `position`; -1 when it is not shown.
  int RowOfRecord(int position) const;
  /// Positions of the shown records, in shown order.
  std::vector<int> ShownRecords() const;
  /// The record of the selected row; -1 when no row is selected.
  int GetSelectedRecord() const;
  /// Selects the record's row and scrolls to it; false, selection unchanged, when not shown.
  bool SelectRecord(int position);

  // Sort: order 0 file order, 1 ascending, 2 descending by `column`.
  void SortBy(int column, int order);
  int GetSortColumn() const { return m_sortColumn; }
  int GetSortOrder() const { return static_cast<int>(m_sortOrder); }

  // Filter.
  void SetFilter(RecordFilter filter);
  const RecordFilter& GetFilter() const { return m_filter; }
  bool IsFiltered() const { return !m_filter.IsEmpty(); }
  /// Shows only (or, `exclude`, all but) the records whose `column` shows exactly `text`.
  void FilterByCellText(int column, const QString& text, bool exclude);
  void ClearFilter();
  /// Answers "With findings" of the status choice; none: no record has findings.
  void SetFindingsTest(std::function<bool(int position)> hasFindings);
  /// The amount of the shown good records.
  double ShownGoodAmount() const;

  /// Each byte of the current code page as the character it shows, case-folded when
  /// `matchCase` is false: the table text matching works with.
  std::array<char32_t, 256> ShownCharacters(bool matchCase) const;
  /// `text` in the form CKTextMatcher's needle takes.
  static std::u32string Needle(const QString& text, bool matchCase);

 signals:
  /// The shown rows changed: another filter, sort or file.
  void shownRowsChanged();

 private:
  void UpdateShownRows();

  int m_sortColumn = 0;
  SortOrder m_sortOrder = SortOrder::kFileOrder;
  RecordFilter m_filter;
  std::function<bool(int)> m_hasFindings;

  CLedraDoc* m_document = nullptr;
  CKListCtrl m_listCtrl;
  CImageList m_imageList;
  CLogListModel* m_model = nullptr;
};
