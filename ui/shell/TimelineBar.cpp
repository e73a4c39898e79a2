#include "TimelineBar.h"

#include <QAction>

#include "CommandTable.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "TimelineView.h"

using C = CCommandTable;

CTimelineBar::CTimelineBar(CMainFrame* frame, CLedraDoc* document, CLedraView* view)
    : QDockWidget(tr("Timeline"), frame), m_frame(frame), m_document(document), m_view(view) {
  // The workspace keeps the window's place and visibility under this name.
  setObjectName(QStringLiteral("TimelineBar"));
  m_timeline = new CTimelineView(this);
  setWidget(m_timeline);
  hide();

  QAction* toggle = frame->GetAction(C::ID_VIEW_TIMELINE);
  toggle->setCheckable(true);
  frame->SetHandler(C::ID_VIEW_TIMELINE, [this, toggle] {
    setVisible(toggle->isChecked());
    // Among the tabs of its area it comes to the front.
    if (toggle->isChecked()) raise();
  });
  connect(this, &QDockWidget::visibilityChanged, this, &CTimelineBar::OnShown);
  connect(m_document, &CDocument::updated, this, &CTimelineBar::OnDocumentUpdated);
  // Rows of the same filter and sort, grown, add only what was appended to the hours.
  connect(m_view, &CLedraView::shownRowsChanged, this, [this] {
    if (!isVisible())
      m_stale = true;
    else if (m_stale || m_view->GetRowsBasis() != m_basis)
      Rebuild();
    else
      Grow();
  });
  connect(m_timeline, &CTimelineView::recordChosen, this,
          [this](RecordPos position) { m_view->SelectRecord(position); });
  connect(m_timeline, &CTimelineView::daysChosen, this, &CTimelineBar::ChooseDays);
}

void CTimelineBar::OnDocumentUpdated(int hint) {
  // Appended records come through the view's shownRowsChanged; a newer report of the same
  // records gives the hours their findings anew.
  if (hint == CDocument::kHintRowsAppended) return;
  if (hint == CDocument::kHintIntegrityChanged) {
    if (isVisible() && !m_stale) Grow();
    return;
  }
  // Another log, or the log read anew: the old zoom would show hours it may not have.
  m_timeline->ResetZoom();
  m_stale = true;
  if (isVisible()) Rebuild();
}

void CTimelineBar::Rebuild() {
  m_stale = false;
  m_basis = m_view->GetRowsBasis();
  // The integrity report is shared: a newer one replaces it, and the hint rebuilds.
  const bool filtered = m_view->IsFiltered();
  m_timeline->SetRecords(filtered ? m_view->GetShownLog() : m_document->GetLogShared(),
                         m_document->GetIntegrityShared(),
                         filtered ? std::optional(m_view->ShownRecords()) : std::nullopt,
                         m_document->GetBounds());
}

void CTimelineBar::Grow() {
  const bool filtered = m_view->IsFiltered();
  m_timeline->Grow(filtered ? m_view->GetShownLog() : m_document->GetLogShared(),
                   m_document->GetIntegrityShared(),
                   filtered ? std::optional(m_view->ShownRecords()) : std::nullopt);
}

void CTimelineBar::OnShown() {
  // A floating or tabbed window may be open yet not visible: the action follows "open".
  m_frame->GetAction(C::ID_VIEW_TIMELINE)->setChecked(!isHidden());
  if (!isHidden() && m_stale) Rebuild();
}

void CTimelineBar::ChooseDays(const QDate& from, const QDate& to) {
  FilterSpec spec = m_view->GetFilterSpec();
  spec.startFrom = from;
  spec.startTo = to;
  m_view->SetFilterSpec(spec);
}
