#pragma once

#include <QHash>
#include <QList>
#include <QMainWindow>
#include <QPointer>
#include <functional>

#include "CommandTable.h"

class CMenuBar;
class CStatusBar;
class CToolBar;
class CToolBarsCustomizeDialog;
class QActionGroup;
class QDockWidget;
class QLabel;
class QMenu;
class QSettings;

// The main window: the menu bar, the toolbar "Standard", the view and the status bar, in the
// blue look. Every command of the command table is one action here; a command is enabled exactly
// while it has a handler, and the keys of a command without one do nothing.
class CMainFrame : public QMainWindow {
  Q_OBJECT

 public:
  struct NamedMenu {
    QString name;
    QMenu* menu;
  };

  explicit CMainFrame(QWidget* parent = nullptr);
  ~CMainFrame() override;

  /// Builds the bars and menus. False when a part cannot be made (the toolbar's images are
  /// missing); the frame must not be shown then.
  bool OnCreate();

  void SetView(QWidget* view);
  /// Puts `view` into the dockable window "Problems" (hidden until View > Problems or a double
  /// click on the status bar's integrity pane shows it).
  void SetProblemsView(QWidget* view);
  QDockWidget* GetProblemsDock() const { return m_problemsDock; }
  /// Puts every dockable window made so far into one area below the view, as tabs: whatever the
  /// window's size, the list keeps its width and each window the whole width for its columns.
  /// The saved workspace, loaded afterwards, may place them elsewhere.
  void ArrangeDocks();
  /// The status bar's integrity pane: "300 records · 13 bad · 2 gaps"; empty hides it.
  void SetIntegrityText(const QString& text);
  /// The Problems window's title: "Problems", with `detail` after it when given.
  void SetProblemsTitle(const QString& detail);
  QString GetIntegrityText() const;
  void ShowProblems();

  QAction* GetAction(int id) const;
  /// Routes command `id` to `handler`; an empty handler takes the route away again.
  void SetHandler(int id, std::function<void()> handler);
  bool HasHandler(int id) const;
  /// Routes command `id` to `handler` while the keyboard focus is inside `scope`, ahead of the
  /// command's own handler: a window of its own answers Copy while it has the focus. The command
  /// is enabled while either applies.
  void SetFocusHandler(int id, QWidget* scope, std::function<void()> handler);

  /// The File menu; the recent-file entries go where action ID_FILE_MRU_FILE1 stands.
  QMenu* GetFileMenu() const { return m_fileMenu; }
  /// "Edit" and "Explorer": menus offered for customisation; no window opens them.
  const QList<NamedMenu>& GetContextMenus() const { return m_contextMenus; }
  /// The context menu of that name ("List": the log list's rows); nullptr for none.
  QMenu* GetContextMenu(const QString& name) const;
  /// View > "&Columns", which the list's header also opens.
  QMenu* GetColumnsMenu() const { return m_columnsMenu; }
  QList<QMenu*> GetFrameMenus() const;

  /// Title "NAME - Ledra 1.0"; just "Ledra 1.0" for an empty name.
  void SetDocumentTitle(const QString& docTitle);
  /// A message that stays in the status bar's message pane (load progress); an empty text
  /// brings back "Ready".
  void SetMessageText(const QString& text);

  /// The window placement, the bars and the customisations, from and to QSettings group
  /// "Workspace". Missing or damaged values leave the defaults.
  void LoadWorkspace();
  void SaveWorkspace() const;

  /// Checks the entry of View > "&Encoding" for iconv name `name` without emitting
  /// codePageChosen; false for a name the menu does not offer.
  bool SetCheckedCodePage(const QString& name);
  QString GetCheckedCodePage() const;

  CToolBar* GetToolBar() const { return m_toolBar; }
  CMenuBar* GetMenuBar() const { return m_menuBar; }
  CStatusBar* GetStatusBar() const { return m_statusBar; }
  /// The keys of every command as the user has them.
  void SetCommandKeys(int id, const QList<QKeySequence>& keys);
  QList<QKeySequence> GetCommandKeys(int id) const;
  void ResetCommandKeys();
  /// Rebuilds the menus' texts from the command table and the current keys.
  void ResetMenus();

  QMenu* createPopupMenu() override;
  /// The Customize dialog if it is open.
  CToolBarsCustomizeDialog* GetCustomizeDialog() const;

 signals:
  void codePageChosen(const QString& name);
  /// Local files were dropped on the window, in the order the drag lists them.
  void filesDropped(const QStringList& paths);
  /// The window was closed for good: the program ends with it.
  void closed();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void CreateActions();
  void CreateMenus();
  QMenu* CreateMenu(const CCommandTable::MenuItem& popup, QWidget* parent);
  void FillBarListMenu(QMenu* menu);
  void CreateEncodingMenu(QMenu* viewMenu);
  bool CreateToolBar();
  void CreateStatusBar();
  void UpdateMenuText(int id);
  void OnCustomize();
  void OnToggleStatusBar(bool show);
  void CreateProblemsDock();
  // Behind a dockable window's title and contents, whatever the palette is by then.
  static QColor DockBackground(const QPalette& palette);
  void DockBar(QToolBar* bar);
  void DockMenuBarAtTop();
  // Floating bars restored before the frame shows wait for it, then come up on top of it.
  void HoldFloatingBars();
  // A floating bar or window restored where its caption is not wholly on a screen moves in; one
  // restored as a sliver takes a usable size.
  void BringFloatingOnScreen();
  void SetBarsOffScreen(bool offScreen);
  void ShowHeldBars();
  bool IsSwallowedKey(const QKeyEvent* event) const;
  bool IsOwnMenu(const QMenu* menu) const;
  void ActivateMenuBar();
  // The log list's columns (MainFrameColumns.cpp), within the workspace's group.
  void SaveListColumns(QSettings& settings) const;
  void LoadListColumns(QSettings& settings);

  CMenuBar* m_menuBar = nullptr;
  CToolBar* m_toolBar = nullptr;
  CStatusBar* m_statusBar = nullptr;
  QDockWidget* m_problemsDock = nullptr;
  QLabel* m_integrityPane = nullptr;

  QHash<int, QAction*> m_actions;
  QHash<int, std::function<void()>> m_handlers;
  struct FocusHandler {
    QPointer<QWidget> scope;
    std::function<void()> handler;
  };
  QMultiHash<int, FocusHandler> m_focusHandlers;
  std::function<void()> ActiveHandler(int id) const;
  void UpdateEnabled(int id);
  QMenu* m_fileMenu = nullptr;
  QMenu* m_columnsMenu = nullptr;
  QList<NamedMenu> m_contextMenus;
  QActionGroup* m_codePages = nullptr;
  QPointer<CToolBarsCustomizeDialog> m_customizeDialog;
  bool m_created = false;
  // Floating bars and docks restored before the frame showed: shown after it, as its own.
  QList<QPointer<QWidget>> m_heldBars;
  QList<QPointer<QDockWidget>> m_docks;  // in the order they were made
};
