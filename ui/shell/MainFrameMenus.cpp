// The frame's menus: menu 128 on the menu bar, the bar list, View > "&Encoding" and the context
// menus offered for customisation.
#include <QActionGroup>
#include <QDockWidget>
#include <QMenu>

#include "KCodePage.h"
#include "MainFrame.h"
#include "MenuBar.h"
#include "OfficeStyle.h"
#include "StatusBar.h"
#include "ToolBar.h"

using C = CCommandTable;

namespace {

bool Holds(const C::MenuItem& popup, int id) {
  for (const C::MenuItem& item : popup.items)
    if (item.kind == C::MenuItem::kCommand && item.id == id) return true;
  return false;
}

}  // namespace

QMenu* CMainFrame::CreateMenu(const C::MenuItem& popup, QWidget* parent) {
  auto* menu = new QMenu(QString::fromLatin1(popup.text), parent);
  for (const C::MenuItem& item : popup.items) {
    switch (item.kind) {
      case C::MenuItem::kCommand:
        menu->addAction(m_actions.value(item.id));
        // The code pages follow the status bar item, before what the View menu gained later.
        if (item.id == C::ID_VIEW_STATUS_BAR) CreateEncodingMenu(menu);
        break;
      case C::MenuItem::kSeparator:
        menu->addSeparator();
        break;
      case C::MenuItem::kPopup:
        menu->addMenu(CreateMenu(item, menu));
        break;
    }
  }
  if (Holds(popup, C::ID_VIEW_TOOLBAR))
    connect(menu, &QMenu::aboutToShow, this, [this, menu] { FillBarListMenu(menu); });
  if (Holds(popup, C::ID_FILE_OPEN)) m_fileMenu = menu;
  if (Holds(popup, C::ID_VIEW_RESET_COLUMNS)) m_columnsMenu = menu;
  // A prompt must not outlive the menu that showed it.
  connect(menu, &QMenu::aboutToHide, m_statusBar, &QStatusBar::clearMessage);
  return menu;
}

void CMainFrame::CreateMenus() {
  m_menuBar->Clear();
  for (const C::MenuItem& popup : C::MainMenu()) m_menuBar->AddMenu(CreateMenu(popup, m_menuBar));
  m_contextMenus.clear();
  const std::pair<int, const C::MenuItem*> contextMenus[] = {
      {C::IDS_EDIT_MENU, &C::EditContextMenu()},
      {C::IDS_EXPLORER, &C::ExplorerContextMenu()},
      {C::IDS_LIST_MENU, &C::ListContextMenu()}};
  for (const auto& [nameId, popup] : contextMenus) {
    QMenu* menu = CreateMenu(*popup, this);
    COfficeStyle::Apply(menu);
    m_contextMenus.append({C::String(nameId), menu});
  }
}

QMenu* CMainFrame::GetContextMenu(const QString& name) const {
  for (const NamedMenu& named : m_contextMenus)
    if (named.name == name) return named.menu;
  return nullptr;
}

QList<QMenu*> CMainFrame::GetFrameMenus() const {
  return m_menuBar->GetMenus();
}

void CMainFrame::FillBarListMenu(QMenu* menu) {
  menu->clear();
  // Hidden before the frame was first shown, the bar never told its action.
  m_toolBar->toggleViewAction()->setChecked(!m_toolBar->isHidden());
  menu->addAction(m_toolBar->toggleViewAction());
  // Every dockable window, in the order they were made: Problems first.
  for (QDockWidget* dock : m_docks)
    if (dock) menu->addAction(dock->toggleViewAction());
  menu->addSeparator();
  menu->addAction(m_actions.value(C::ID_VIEW_CUSTOMIZE));
}

QMenu* CMainFrame::createPopupMenu() {
  auto* menu = new QMenu(this);
  COfficeStyle::Apply(menu);
  FillBarListMenu(menu);
  return menu;
}

void CMainFrame::CreateEncodingMenu(QMenu* viewMenu) {
  QMenu* menu = viewMenu->addMenu(C::EncodingMenuText());
  m_codePages = new QActionGroup(this);
  m_codePages->setExclusive(true);
  for (const CKCodePage::Listed& codePage : CKCodePage::List()) {
    QAction* action = menu->addAction(QString::fromLatin1(codePage.label));
    const QString name = QString::fromLatin1(codePage.name);
    action->setData(name);
    action->setCheckable(true);
    m_codePages->addAction(action);
    connect(action, &QAction::triggered, this, [this, name] { emit codePageChosen(name); });
  }
  m_codePages->actions().constFirst()->setChecked(true);
}

bool CMainFrame::SetCheckedCodePage(const QString& name) {
  if (!m_codePages) return false;
  for (QAction* action : m_codePages->actions()) {
    if (action->data().toString().compare(name, Qt::CaseInsensitive) == 0) {
      action->setChecked(true);
      return true;
    }
  }
  return false;
}

QString CMainFrame::GetCheckedCodePage() const {
  const QAction* checked = m_codePages ? m_codePages->checkedAction() : nullptr;
  return checked ? checked->data().toString() : QString();
}

void CMainFrame::UpdateMenuText(int id) {
  QAction* action = GetAction(id);
  if (!action) return;
  const QList<QKeySequence> keys = action->shortcuts();
  // Keyless commands keep whatever text they carry (the recent-file entries change theirs).
  if (keys.isEmpty() && C::DefaultKeys(id).isEmpty()) return;
  // The item's text is its name alone: menus show the first key beside it, and assistive
  // technology reads the name without the key.
  action->setText(C::MenuText(id).section(QLatin1Char('\t'), 0, 0));
}

void CMainFrame::ResetMenus() {
  for (const C::Command& command : C::Commands()) UpdateMenuText(command.id);
}

void CMainFrame::SetCommandKeys(int id, const QList<QKeySequence>& keys) {
  QAction* action = GetAction(id);
  if (!action) return;
  // A key belongs to one command: the new owner takes it from the old.
  for (auto it = m_actions.cbegin(); it != m_actions.cend(); ++it) {
    if (it.key() == id) continue;
    QList<QKeySequence> others = it.value()->shortcuts();
    if (others.removeIf([&keys](const QKeySequence& key) { return keys.contains(key); }) > 0) {
      it.value()->setShortcuts(others);
      UpdateMenuText(it.key());
    }
  }
  QList<QKeySequence> unique;
  for (const QKeySequence& key : keys)
    if (!key.isEmpty() && !unique.contains(key)) unique.append(key);
  action->setShortcuts(unique);
  UpdateMenuText(id);
}

QList<QKeySequence> CMainFrame::GetCommandKeys(int id) const {
  const QAction* action = GetAction(id);
  return action ? action->shortcuts() : QList<QKeySequence>();
}

void CMainFrame::ResetCommandKeys() {
  for (const C::Command& command : C::Commands()) {
    m_actions.value(command.id)->setShortcuts(C::DefaultKeys(command.id));
    UpdateMenuText(command.id);
  }
}
