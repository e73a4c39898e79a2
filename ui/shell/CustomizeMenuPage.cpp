/*
 * Shows the frame's menus or one context menu as a read-only tree of texts, icons and keys.
 * ShowFrameMenu and ShowContextMenu both clear the same preview and let AddItems walk the menus,
 * so the tree holds one kind at a time. The index of the context menu box records which kind is
 * shown: -1 stands for the frame's menus, and the context Reset button is enabled only for a
 * context menu.
 */
#include "CustomizeMenuPage.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

#include "CommandTable.h"
#include "MainFrame.h"

namespace {

constexpr int kTextColumn = 0;
constexpr int kKeyColumn = 1;
const QString kSeparatorText = QStringLiteral("----");

}  // namespace

CCustomizeMenuPage::CCustomizeMenuPage(CMainFrame* frame)
    : m_frame(frame),
      m_frameMenus(new QComboBox(this)),
      m_contextMenus(new QComboBox(this)),
      m_preview(new QTreeWidget(this)),
      m_resetFrameButton(new QPushButton(QStringLiteral("&Reset"), this)),
      m_resetContextButton(new QPushButton(QStringLiteral("R&eset"), this)) {
  m_frameMenus->setObjectName(QStringLiteral("frameMenus"));
  m_contextMenus->setObjectName(QStringLiteral("contextMenus"));
  m_preview->setObjectName(QStringLiteral("preview"));
  m_resetFrameButton->setObjectName(QStringLiteral("resetFrameButton"));
  m_resetContextButton->setObjectName(QStringLiteral("resetContextButton"));
  m_frameMenus->addItem(QStringLiteral("Default Menu"));
  for (const CMainFrame::NamedMenu& named : frame->GetContextMenus())
    m_contextMenus->addItem(named.name);
  // The box selects the first item it is given; -1 undoes that, so no context menu counts as
  // chosen at the start.
  m_contextMenus->setCurrentIndex(-1);
  m_preview->setColumnCount(2);
  m_preview->setHeaderLabels({QStringLiteral("Item"), QStringLiteral("Keys")});
  m_preview->header()->setSectionResizeMode(kTextColumn, QHeaderView::Stretch);

  auto* frameBox = new QGroupBox(QStringLiteral("Application Frame Menus"), this);
  auto* frameLayout = new QGridLayout(frameBox);
  frameLayout->addWidget(new QLabel(QStringLiteral("Show Menus for:"), frameBox), 0, 0);
  frameLayout->addWidget(m_frameMenus, 0, 1);
  frameLayout->addWidget(m_resetFrameButton, 0, 2);
  auto* contextBox = new QGroupBox(QStringLiteral("Context Menus"), this);
  auto* contextLayout = new QGridLayout(contextBox);
  contextLayout->addWidget(new QLabel(QStringLiteral("Select context menu:"), contextBox), 0, 0);
  contextLayout->addWidget(m_contextMenus, 0, 1);
  contextLayout->addWidget(m_resetContextButton, 0, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(frameBox);
  layout->addWidget(contextBox);
  layout->addWidget(m_preview, 1);

  // This box has a single item, so its index does not change when the user picks it. The activated
  // signal comes all the same, and that is how the user gets back from a context menu to the
  // frame's menus.
  connect(m_frameMenus, &QComboBox::activated, this, &CCustomizeMenuPage::ShowFrameMenu);
  connect(m_contextMenus, &QComboBox::currentIndexChanged, this,
          &CCustomizeMenuPage::ShowContextMenu);
  connect(m_resetFrameButton, &QPushButton::clicked, this, [this] {
    m_frame->ResetMenus();
    ShowFrameMenu();
  });
  // Both Reset buttons make the same ResetMenus call. They differ in which menu is drawn again
  // afterwards, since the preview holds copies of the texts and does not follow the actions.
  connect(m_resetContextButton, &QPushButton::clicked, this, [this] {
    m_frame->ResetMenus();
    ShowContextMenu(m_contextMenus->currentIndex());
  });
  ShowFrameMenu();
}

// Calls itself for each submenu with the new item as parent, so the tree nests as deeply as the
// menus do. Hidden actions are left out together with their submenus.
void CCustomizeMenuPage::AddItems(const QMenu* menu, QTreeWidgetItem* parent) {
  for (const QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    const QString text = action->isSeparator() ? kSeparatorText : action->text();
    auto* item = new QTreeWidgetItem(parent);
    // An action text of "Cu&t\tCtrl+X" is split at the tab: "Cu&t" goes through StripMnemonic to
    // the text column and "Ctrl+X" goes to the key column.
    item->setText(kTextColumn, CCommandTable::StripMnemonic(text.section(QLatin1Char('\t'), 0, 0)));
    // The key a menu shows: written after a tab, or else the action's first key.
    QString keys = text.section(QLatin1Char('\t'), 1);
    if (keys.isEmpty() && !action->isSeparator())
      keys = action->shortcut().toString(QKeySequence::NativeText);
    item->setText(kKeyColumn, keys);
    item->setIcon(kTextColumn, action->icon());
    if (action->menu()) AddItems(action->menu(), item);
  }
}

void CCustomizeMenuPage::ShowFrameMenu() {
  m_preview->clear();
  {
    const QSignalBlocker blocker(m_contextMenus);
    // With the index back at -1, picking the same context menu again is a change of index and
    // brings its signal; otherwise the preview would stay on the frame's menus.
    m_contextMenus->setCurrentIndex(-1);
  }
  for (const QMenu* menu : m_frame->GetFrameMenus()) {
    auto* top = new QTreeWidgetItem(m_preview, {CCommandTable::StripMnemonic(menu->title())});
    AddItems(menu, top);
  }
  m_preview->expandAll();
  m_resetContextButton->setEnabled(false);
}

void CCustomizeMenuPage::ShowContextMenu(int index) {
  const auto& menus = m_frame->GetContextMenus();
  // Tested before the preview is cleared, so an index of -1 leaves the tree as it is.
  if (index < 0 || index >= menus.size()) return;
  m_preview->clear();
  auto* top = new QTreeWidgetItem(m_preview, {menus[index].name});
  AddItems(menus[index].menu, top);
  m_preview->expandAll();
  m_resetContextButton->setEnabled(true);
}
