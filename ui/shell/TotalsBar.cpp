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
  frame->SetHandler(C::ID_VIEW_TOTALS, [this, toggle] { setVisible(toggle->isChecked()); });
  connect(this, &QDockWidget::visibilityChanged, this, &CTotalsBar::OnShown);
  frame->SetFocusHandler(C::ID_EDIT_COPY, m_totals, [this] { m_totals->Copy(); });
  connect(m_document, &CDocument::updated, this, &CTotalsBar::OnDocumentUpdated);
  connect(m_totals, &CTotalsView::totalsShown, this, &CTotalsBar::FitWidth);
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
  if (hint == CDocument::kHintReleasing) {
    // The records are about to be freed: the worker lets go of them first.
    m_totals->SetRecords(nullptr);
    m_stale = true;
    return;
  }
  m_stale = true;
  if (isVisible()) Recompute();
}

void CTotalsBar::Recompute() {
  m_stale = false;
  m_totals->SetRecords(&m_document->GetLog());
}

void CTotalsBar::OnShown(bool) {
  // A floating or tabbed window may be open yet not visible: the action follows "open".
  m_frame->GetAction(C::ID_VIEW_TOTALS)->setChecked(!isHidden());
  if (!isHidden() && m_stale) Recompute();
}
