#pragma once

#include <QObject>
#include <QPoint>
#include <QStringList>

#include "LogPlaces.h"

class CLedraDoc;
class CLedraView;
class CLineInspector;
class CMainFrame;
class QDockWidget;
class QMenu;

// The commands of the log list: Copy and its kinds, the row and header menus, the value filters,
// the sort and the columns, and the line inspector's dock. Copy and the other commands of the
// selected row have a handler, and so are enabled, exactly while a row is selected.
class CListCommands : public QObject {
  Q_OBJECT

 public:
  /// Docks the (hidden) inspector in `frame`; call before the workspace loads, so that the dock
  /// comes back where it was.
  CListCommands(CMainFrame* frame, CLedraView* view, CLedraDoc* document);

  QDockWidget* GetInspectorDock() const { return m_dock; }
  CLineInspector* GetInspector() const { return m_inspector; }

 private:
  void ConnectCommands();
  void UpdateCommands();
  // Show Only and Exclude name the column and the value they apply to.
  void UpdateValueCommandTexts();
  void ShowRowMenu(const QPoint& globalPos, ShownRow row, int column);
  void ShowHeaderMenu(const QPoint& globalPos, int column);
  void FillColumnEntries(QMenu* menu);
  // Checks the sort entry that is in force for the column they apply to.
  void UpdateSortChecks();
  void ShowInspector();
  void RefreshInspector();
  // What the integrity scan found in the record's own line, as the inspector names it.
  QStringList FindingsOf(int position) const;
  // The column the row and header commands apply to: the one the menu opened on, else the
  // current cell's.
  int CommandColumn() const;

  CMainFrame* m_frame;
  CLedraView* m_view;
  CLedraDoc* m_document;
  QDockWidget* m_dock;
  CLineInspector* m_inspector;
  int m_menuColumn = -1;
  // The changes the inspector's line was shown with: others (a seal verified, a copy compared
  // with) show it anew, a rescan alone while the log is followed does not.
  const void* m_inspectedChanges = nullptr;
  bool m_dockShown = false;  // once shown, the dock keeps the size the user gives it
};
