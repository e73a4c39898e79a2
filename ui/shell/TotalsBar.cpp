#include "TotalsBar.h"

#include <QAction>

#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "TotalsView.h"

using C = CCommandTable;

CTotalsBar::CTotalsBar(CMainFrame* frame, CLedraDoc* document, CLedraView* view)
    : QDockWidget(tr("Totals"), frame), m_frame(frame), m_document(document), m_view(view) {
  // The workspace keeps the window's place and visibility under this name.
  setObjectName(QStringLiteral("TotalsBar"));
  m_totals = new CTotalsView(this);
  setWidget(m_totals);
  hide();

  QAction* toggle = frame->GetAction(C::ID_VIEW_TOTALS);
  toggle->setCheckable(true);
  frame->SetHandler(C::ID_VIEW_TOTALS, [this, toggle] {
    setVisible(toggle->isChecked());
    // Among the tabs of its area it comes to the front.
    if (toggle->isChecked()) raise();
  });
  connect(this, &QDockWidget::visibilityChanged, this, &CTotalsBar::OnShown);
  frame->SetFocusHandler(C::ID_EDIT_COPY, m_totals, [this] { m_totals->Copy(); });
  connect(m_document, &CDocument::updated, this, &CTotalsBar::OnDocumentUpdated);
  connect(m_totals, &CTotalsView::totalsShown, this, &CTotalsBar::FitWidth);
  // Rows of the same filter and sort, grown, add only what was appended to the totals.
  connect(m_view, &CLedraView::shownRowsChanged, this, [this] {
    if (!isVisible())
      m_stale = true;
    else if (m_stale)
      Recompute();
    else
      m_totals->Refresh();
  });
  connect(m_totals, &CTotalsView::groupActivated, this, &CTotalsBar::FilterToGroup);
  // Totals of a log that became partial say so.
  connect(m_document, &CLedraDoc::stateChanged, this, [this] {
    m_stale = true;
    if (isVisible()) Recompute();
  });
}

void CTotalsBar::FilterToGroup(TotalsKey key, uint32_t value, const QByteArray& label) {
  // The list column that shows each key as the totals print it.
  constexpr int kClientColumn = 3;
  constexpr int kServiceColumn = 8;
  constexpr int kMonthlyIdColumn = 23;
  constexpr int kShiftIdColumn = 24;
  constexpr int kEmpIdColumn = 25;
  const QString text = QString::fromStdString(CKTotals::KeyText(key, value));
  switch (key) {
    case TotalsKey::kShift:
      return m_view->FilterByCellText(kShiftIdColumn, text, false);
    case TotalsKey::kEmployee:
      return m_view->FilterByCellText(kEmpIdColumn, text, false);
    case TotalsKey::kStation:
      return m_view->FilterByCellText(kClientColumn, text, false);
    case TotalsKey::kMonth:
      return m_view->FilterByCellText(kMonthlyIdColumn, text, false);
    case TotalsKey::kService: {
      // The Service column shows "name (number)"; the group's name is that of its first record.
      QString name;
      for (const char c : label) {
        const char32_t u = m_view->GetCodePage().Decode(static_cast<unsigned char>(c));
        name += u <= 0xFFFF ? QChar(static_cast<char16_t>(u)) : QChar(QChar::ReplacementCharacter);
      }
      return m_view->FilterByCellText(kServiceColumn, name + " (" + text + ")", false);
    }
    case TotalsKey::kDay: {
      if (value == 0) return;  // no real date: no span of Start stamps holds just these
      FilterSpec spec = m_view->GetFilterSpec();
      spec.startFrom = QDate(static_cast<int>(value / 10000), static_cast<int>(value / 100 % 100),
                             static_cast<int>(value % 100));
      spec.startTo = spec.startFrom;
      return m_view->SetFilterSpec(spec);
    }
  }
}

void CTotalsBar::FitWidth() {
  // Docked beside the list, the window widens to show its columns whole, up to half the frame.
  if (isFloating() || m_frame->dockWidgetArea(this) == Qt::TopDockWidgetArea ||
      m_frame->dockWidgetArea(this) == Qt::BottomDockWidgetArea)
    return;
  const int wanted = std::min(m_totals->PreferredWidth(), m_frame->width() / 2);
  if (width() < wanted) m_frame->resizeDocks({this}, {wanted}, Qt::Horizontal);
}

void CTotalsBar::SetCodePage(const CKCodePage& codePage) {
  m_totals->SetCodePage(codePage);
}

void CTotalsBar::OnDocumentUpdated(int hint) {
  // Added rows reach the totals through the view's shownRowsChanged.
  if (hint == CDocument::kHintRowsAppended || hint == CDocument::kHintIntegrityChanged) return;
  m_stale = true;
  if (isVisible()) Recompute();
}

void CTotalsBar::Recompute() {
  m_stale = false;
  // While the list is filtered, the totals are those of the records it shows.
  m_totals->SetBounds(m_document->GetBounds());
  m_totals->SetRecords([view = m_view, document = m_document] {
    // The records the list shows and their rows, of one state of the log.
    CTotalsView::Shown shown;
    shown.log = view->GetShownLog();
    if (view->IsFiltered()) shown.positions = view->ShownRecords();
    shown.partialNote = document->PartialNote();
    shown.basis = view->GetRowsBasis();
    return shown;
  });
}

void CTotalsBar::OnShown(bool) {
  // A floating or tabbed window may be open yet not visible: the action follows "open".
  m_frame->GetAction(C::ID_VIEW_TOTALS)->setChecked(!isHidden());
  if (!isHidden() && m_stale) Recompute();
}
