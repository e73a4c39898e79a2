#pragma once

#include <QDockWidget>

class CLedraDoc;
class CLedraView;
class CMainFrame;
class CTimelineView;

// The dockable Timeline (View > Timeline, Ctrl+L): the records the list shows, over time. A click
// selects the first row of an hour; a drag sets the filter's days. It follows the log as it
// grows; hidden, it takes nothing.
class CTimelineBar : public QDockWidget {
  Q_OBJECT

 public:
  CTimelineBar(CMainFrame* frame, CLedraDoc* document, CLedraView* view);

  CTimelineView& GetTimelineView() { return *m_timeline; }

 private:
  void OnDocumentUpdated(int hint);
  void Rebuild();
  // The same rows grown, or a newer report of them.
  void Grow();
  void OnShown();
  void ChooseDays(const QDate& from, const QDate& to);

  CMainFrame* m_frame;
  CLedraDoc* m_document;
  CLedraView* m_view;
  CTimelineView* m_timeline = nullptr;
  bool m_stale = true;   // the document or the list changed while the window was hidden
  unsigned m_basis = 0;  // the list's rows basis the timeline was made for
};
