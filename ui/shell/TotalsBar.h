#pragma once

#include <QDockWidget>

#include "KCodePage.h"
#include "Totals.h"

class CLedraDoc;
class CLedraView;
class CMainFrame;
class CTotalsView;

// The dockable Totals window (View > Totals, Ctrl+T): the totals of the records the list shows,
// kept up to date with the document and the list's filter while the window is shown. Hidden, it
// computes nothing. Copy (Ctrl+C) copies its table while it has the keyboard focus.
class CTotalsBar : public QDockWidget {
  Q_OBJECT

 public:
  CTotalsBar(CMainFrame* frame, CLedraDoc* document, CLedraView* view);

  CTotalsView& GetTotalsView() { return *m_totals; }
  void SetCodePage(const CKCodePage& codePage);

 private:
  void OnDocumentUpdated(int hint);
  void Recompute();
  void OnShown(bool visible);
  void FitWidth();
  /// Filters the list to the records of a group the user double-clicked.
  void FilterToGroup(TotalsKey key, uint32_t value, const QByteArray& label);

  CMainFrame* m_frame;
  CLedraDoc* m_document;
  CLedraView* m_view;
  CTotalsView* m_totals = nullptr;
  bool m_stale = true;  // the document or the list changed while the window was hidden
};
