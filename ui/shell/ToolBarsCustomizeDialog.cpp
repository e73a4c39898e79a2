/*
 * Shows the pages for changing toolbars, keys and menus, and switches the frame's toolbar into
 * customise mode for as long as the dialog is visible. Categories sorts the commands for display:
 * it walks the frame's menus, with CollectIds gathering the ids, and adds a list of the whole
 * command table at the end.
 */
#include "ToolBarsCustomizeDialog.h"

#include <QDialogButtonBox>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "CommandTable.h"
#include "CustomizeCommandsPage.h"
#include "CustomizeKeyboardPage.h"
#include "CustomizeMenuPage.h"
#include "CustomizeToolbarsPage.h"
#include "MainFrame.h"
#include "ToolBar.h"

using C = CCommandTable;

namespace {

// Appends the commands of a menu in menu order, with those of submenus in the place where the
// submenu stands.
void CollectIds(const QMenu* menu, QList<int>& ids) {
  for (const QAction* action : menu->actions()) {
    if (action->menu()) {
      CollectIds(action->menu(), ids);
      continue;
    }
    bool ok = false;
    const int id = action->data().toInt(&ok);
    // Entries whose data is no number or no known command are passed over. Each id is taken once
    // per list, yet it can still appear under two menus, as every top-level menu starts a new
    // list.
    if (ok && C::Find(id) && id != C::ID_VIEW_TOOLBAR && !ids.contains(id)) ids.append(id);
  }
}

}  // namespace

CToolBarsCustomizeDialog::CToolBarsCustomizeDialog(CMainFrame* frame)
    : QDialog(frame), m_frame(frame), m_pages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("customizeDialog"));
  setWindowTitle(QStringLiteral("Customize"));
  // The toolbar must stay usable while the dialog is open, since buttons are dragged on it and
  // commands are dropped there.
  setModal(false);
  m_pages->addTab(new CCustomizeCommandsPage(frame), QStringLiteral("Commands"));
  m_pages->addTab(new CCustomizeToolbarsPage(frame), QStringLiteral("Toolbars"));
  m_pages->addTab(new CCustomizeKeyboardPage(frame), QStringLiteral("Keyboard"));
  m_pages->addTab(new CCustomizeMenuPage(frame), QStringLiteral("Menu"));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
  // The Close button has the reject role, so its click arrives as rejected.
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(m_pages);
  layout->addWidget(buttons);
}

QList<CToolBarsCustomizeDialog::Category> CToolBarsCustomizeDialog::Categories(
    const CMainFrame* frame) {
  QList<Category> categories;
  for (const QMenu* menu : frame->GetFrameMenus()) {
    Category category{C::StripMnemonic(menu->title()), {}};
    CollectIds(menu, category.ids);
    // A menu without commands from the table gets no category.
    if (!category.ids.isEmpty()) categories.append(category);
  }
  Category all{QStringLiteral("All Commands"), {}};
  for (const C::Command& command : C::Commands())
    if (command.id != C::ID_VIEW_TOOLBAR) all.ids.append(command.id);
  categories.append(all);
  return categories;
}

// Tied to showing and hiding rather than to construction, so the mode ends however the dialog is
// closed and returns if the same dialog is shown again.
void CToolBarsCustomizeDialog::showEvent(QShowEvent* event) {
  m_frame->GetToolBar()->SetCustomizeMode(true);
  QDialog::showEvent(event);
}

void CToolBarsCustomizeDialog::hideEvent(QHideEvent* event) {
  m_frame->GetToolBar()->SetCustomizeMode(false);
  QDialog::hideEvent(event);
}
