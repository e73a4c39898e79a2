#include "MainFrame.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDockWidget>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPaintEvent>
#include <QPainter>

#include "MenuBar.h"
#include "OfficeStyle.h"
#include "StatusBar.h"
#include "ToolBar.h"
#include "ToolBarsCustomizeDialog.h"

using C = CCommandTable;

namespace {

QIcon FrameIcon() {
  QIcon icon;
  const QDir icons(QStringLiteral(":/ledra/icons"));
  for (const QString& file : icons.entryList({QStringLiteral("ledra-*.png")}, QDir::Files))
    icon.addFile(icons.filePath(file));
  return icon;
}

}  // namespace

CMainFrame::CMainFrame(QWidget* parent) : QMainWindow(parent) {
  setObjectName(QStringLiteral("MainFrame"));
  m_menuBar = new CMenuBar(this);
  m_toolBar = new CToolBar(this);
  m_statusBar = new CStatusBar(this);
  setWindowTitle(C::String(C::AFX_IDS_APP_TITLE));
  setWindowIcon(FrameIcon());
  setAcceptDrops(true);
  CreateActions();
  // Keys of commands that nothing handles are swallowed before any widget of the frame sees
  // them; menus, windows of their own, are watched for the prompts of disabled items.
  qApp->installEventFilter(this);
}

CMainFrame::~CMainFrame() {
  // The focus moves as the window's widgets go, after the frame's own members have gone: the
  // focus handlers must not hear of it then.
  if (qApp) disconnect(qApp, nullptr, this, nullptr);
  // Before the bars go: the dialog lets go of the toolbar as it closes.
  if (m_customizeDialog) delete m_customizeDialog.data();
}

void CMainFrame::CreateActions() {
  for (const C::Command& command : C::Commands()) {
    const int id = command.id;
    auto* action = new QAction(C::MenuText(id), this);
    action->setIconText(C::DisplayName(id));
    action->setToolTip(C::DisplayName(id));
    action->setStatusTip(C::Prompt(id));
    action->setShortcuts(C::DefaultKeys(id));
    action->setShortcutContext(Qt::WindowShortcut);
    action->setData(id);
    action->setEnabled(false);
    connect(action, &QAction::triggered, this, [this, id] {
      const auto handler = ActiveHandler(id);  // a copy: the handler may reroute itself
      if (handler) handler();
    });
    addAction(action);
    m_actions.insert(id, action);
    UpdateMenuText(id);
  }
  m_actions[C::ID_VIEW_STATUS_BAR]->setCheckable(true);
  m_actions[C::ID_VIEW_STATUS_BAR]->setChecked(true);
  SetHandler(C::ID_VIEW_STATUS_BAR,
             [this] { OnToggleStatusBar(m_actions[C::ID_VIEW_STATUS_BAR]->isChecked()); });
  SetHandler(C::ID_VIEW_CUSTOMIZE, [this] { OnCustomize(); });
  m_actions[C::ID_VIEW_PROBLEMS]->setCheckable(true);
  SetHandler(C::ID_VIEW_PROBLEMS,
             [this] { m_problemsDock->setVisible(m_actions[C::ID_VIEW_PROBLEMS]->isChecked()); });
}

CToolBarsCustomizeDialog* CMainFrame::GetCustomizeDialog() const {
  return m_customizeDialog;
}

QAction* CMainFrame::GetAction(int id) const {
  return m_actions.value(id, nullptr);
}

void CMainFrame::SetHandler(int id, std::function<void()> handler) {
  QAction* action = GetAction(id);
  if (!action) return;
  if (handler)
    m_handlers.insert(id, std::move(handler));
  else
    m_handlers.remove(id);
  UpdateEnabled(id);
}

void CMainFrame::SetFocusHandler(int id, QWidget* scope, std::function<void()> handler) {
  if (!GetAction(id) || !scope) return;
  if (m_focusHandlers.isEmpty())
    connect(qApp, &QApplication::focusChanged, this, [this] {
      for (const int focusId : m_focusHandlers.uniqueKeys()) UpdateEnabled(focusId);
    });
  m_focusHandlers.insert(id, {scope, std::move(handler)});
  UpdateEnabled(id);
}

std::function<void()> CMainFrame::ActiveHandler(int id) const {
  const QWidget* focus = QApplication::focusWidget();
  for (auto it = m_focusHandlers.constFind(id); it != m_focusHandlers.cend() && it.key() == id;
       ++it) {
    const QWidget* scope = it.value().scope;
    if (focus && scope && (scope == focus || scope->isAncestorOf(focus))) return it.value().handler;
  }
  return m_handlers.value(id);
}

void CMainFrame::UpdateEnabled(int id) {
  if (QAction* action = GetAction(id)) action->setEnabled(static_cast<bool>(ActiveHandler(id)));
}

bool CMainFrame::HasHandler(int id) const {
  return m_handlers.contains(id);
}

void CMainFrame::SetView(QWidget* view) {
  setCentralWidget(view);
}

void CMainFrame::SetDocumentTitle(const QString& docTitle) {
  const QString appTitle = C::String(C::AFX_IDS_APP_TITLE);
  setWindowTitle(docTitle.isEmpty() ? appTitle : docTitle + QStringLiteral(" - ") + appTitle);
}

void CMainFrame::SetMessageText(const QString& text) {
  m_statusBar->SetIdleText(text);
}

void CMainFrame::closeEvent(QCloseEvent* event) {
  SaveWorkspace();
  if (m_customizeDialog) m_customizeDialog->close();
  QMainWindow::closeEvent(event);
  if (!event->isAccepted()) return;
  // Bars and docks that float are windows of their own: they go with the frame, and so does the
  // program, whatever the window manager counts as its last window.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
    if (child->isWindow() && child->isVisible()) child->hide();
  emit closed();
}

namespace {

QStringList LocalFiles(const QMimeData* data) {
  QStringList paths;
  if (!data || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls())
    if (url.isLocalFile()) paths.append(url.toLocalFile());
  return paths;
}

// A read-only viewer takes a copy of a dropped file, whatever the drag proposes: a source that
// honours a move would delete the original.
bool AcceptAsCopy(QDropEvent* event) {
  if (LocalFiles(event->mimeData()).isEmpty() || !(event->possibleActions() & Qt::CopyAction)) {
    event->ignore();
    return false;
  }
  event->setDropAction(Qt::CopyAction);
  event->accept();
  return true;
}

}  // namespace

void CMainFrame::dragEnterEvent(QDragEnterEvent* event) {
  AcceptAsCopy(event);
}

void CMainFrame::dragMoveEvent(QDragMoveEvent* event) {
  AcceptAsCopy(event);
}

void CMainFrame::dropEvent(QDropEvent* event) {
  if (AcceptAsCopy(event)) emit filesDropped(LocalFiles(event->mimeData()));
}

void CMainFrame::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  COfficeStyle::PaintBarArea(painter, rect());
}

bool CMainFrame::IsSwallowedKey(const QKeyEvent* event) const {
  const int key = event->key();
  if (key == 0 || key == Qt::Key_unknown || key == Qt::Key_Shift || key == Qt::Key_Control ||
      key == Qt::Key_Alt || key == Qt::Key_Meta)
    return false;
  const QKeySequence pressed(
      QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(key)));
  for (const QAction* action : m_actions) {
    if (action->isEnabled()) continue;
    for (const QKeySequence& keys : action->shortcuts())
      if (keys.matches(pressed) == QKeySequence::ExactMatch) return true;
  }
  return false;
}

bool CMainFrame::IsOwnMenu(const QMenu* menu) const {
  for (const QWidget* widget = menu; widget; widget = widget->parentWidget())
    if (widget == this) return true;
  return false;
}

void CMainFrame::ActivateMenuBar() {
  // F10 opens the first menu; the arrows then walk the menus and their items, Esc leaves.
  QMenuBar* bar = m_menuBar->GetMenuBar();
  if (bar->isVisible() && !bar->actions().isEmpty()) {
    bar->setActiveAction(bar->actions().constFirst());
  } else if (!m_menuBar->GetMenus().isEmpty()) {
    // Docked at a side the bar shows its menus as buttons.
    m_menuBar->GetMenus().constFirst()->popup(m_menuBar->mapToGlobal(QPoint(0, 0)));
  }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event) {
  switch (event->type()) {
    case QEvent::KeyPress:
      if (watched->isWidgetType() && static_cast<QWidget*>(watched)->window() == this) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (IsSwallowedKey(key)) return true;
        if (key->key() == Qt::Key_F10 && key->modifiers() == Qt::NoModifier) {
          ActivateMenuBar();
          return true;
        }
      }
      break;
    case QEvent::MouseMove:
      // Menus do not highlight disabled items, yet their prompts belong in the status bar too.
      if (const auto* menu = qobject_cast<QMenu*>(watched); menu && IsOwnMenu(menu)) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QAction* item = menu->actionAt(mouse->position().toPoint());
        if (item && !item->isEnabled() && !item->isSeparator())
          m_statusBar->showMessage(item->statusTip());
      }
      break;
    case QEvent::Paint:
      // A dockable window paints on the bar area; its texts are the palette's.
      if (auto* dock = qobject_cast<QDockWidget*>(watched); dock && m_docks.contains(dock)) {
        QPainter painter(dock);
        painter.fillRect(static_cast<QPaintEvent*>(event)->rect(), DockBackground(dock->palette()));
      }
      break;
    case QEvent::MouseButtonDblClick:
      if (watched == static_cast<QObject*>(m_integrityPane)) {
        ShowProblems();
        return true;
      }
      break;
    default:
      break;
  }
  return QMainWindow::eventFilter(watched, event);
}
