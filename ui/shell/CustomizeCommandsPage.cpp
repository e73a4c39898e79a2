/*
 * Lists the commands of a chosen category and puts one on the frame's toolbar, by dragging it
 * there or with the button. A new category row makes ShowCategory refill the command list and
 * select its first entry, and that change makes ShowCommand update the description and the button.
 * The command id stored in each list item is what the drag, the button and the description all
 * work from.
 */
#include "CustomizeCommandsPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>

#include "CommandTable.h"
#include "MainFrame.h"
#include "ToolBar.h"

using C = CCommandTable;

namespace {

// Where an item keeps its command id; mimeData and SelectedCommand read it back.
constexpr int kIdRole = Qt::UserRole;

// Items leave as commands the toolbar understands, and are copied, never moved out.
class CommandList : public QListWidget {
 public:
  using QListWidget::QListWidget;

 protected:
  QStringList mimeTypes() const override {
    return {QString::fromLatin1(CToolBar::kCommandMimeType)};
  }
  // The id travels as decimal text, so Open is sent as "57601". Only the first item is sent. Null
  // for an empty list means that no drag starts.
  QMimeData* mimeData(const QList<QListWidgetItem*>& items) const override {
    if (items.isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CToolBar::kCommandMimeType),
                  QByteArray::number(items.first()->data(kIdRole).toInt()));
    return mime;
  }
  // With a move, the view would remove the dragged item from the list after the drop.
  Qt::DropActions supportedDropActions() const override { return Qt::CopyAction; }
};

}  // namespace

CCustomizeCommandsPage::CCustomizeCommandsPage(CMainFrame* frame)
    : m_frame(frame),
      m_categoryList(CToolBarsCustomizeDialog::Categories(frame)),
      m_categories(new QListWidget(this)),
      m_commands(new CommandList(this)),
      m_description(new QLabel(this)),
      m_addButton(new QPushButton(QStringLiteral("&Add to Toolbar"), this)) {
  m_categories->setObjectName(QStringLiteral("categories"));
  m_commands->setObjectName(QStringLiteral("commands"));
  m_addButton->setObjectName(QStringLiteral("addButton"));
  m_commands->setUniformItemSizes(true);
  m_commands->setIconSize(QSize(C::kToolBarImageSize, C::kToolBarImageSize));
  m_commands->setDragEnabled(true);
  m_commands->setDragDropMode(QAbstractItemView::DragOnly);
  m_commands->setDefaultDropAction(Qt::CopyAction);
  m_description->setWordWrap(true);
  // Rows are added in the order of m_categoryList, so ShowCategory can use a row as its index.
  for (const auto& category : m_categoryList) m_categories->addItem(category.name);

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("To add a command to the toolbar, drag it there "
                                              "or choose it and click Add to Toolbar."),
                               this),
                    0, 0, 1, 2);
  layout->addWidget(new QLabel(QStringLiteral("Categories:"), this), 1, 0);
  layout->addWidget(new QLabel(QStringLiteral("Commands:"), this), 1, 1);
  layout->addWidget(m_categories, 2, 0);
  layout->addWidget(m_commands, 2, 1);
  layout->addWidget(new QLabel(QStringLiteral("Description:"), this), 3, 0);
  layout->addWidget(m_description, 3, 1);
  layout->addWidget(m_addButton, 4, 1, Qt::AlignRight);
  layout->setColumnStretch(1, 2);

  connect(m_categories, &QListWidget::currentRowChanged, this,
          &CCustomizeCommandsPage::ShowCategory);
  connect(m_commands, &QListWidget::currentRowChanged, this, &CCustomizeCommandsPage::ShowCommand);
  connect(m_addButton, &QPushButton::clicked, this, [this] {
    if (const int id = SelectedCommand()) m_frame->GetToolBar()->InsertButton(-1, id);
  });
  // Comes after the connects, so that this first selection already fills the command list and the
  // description.
  m_categories->setCurrentRow(0);
}

void CCustomizeCommandsPage::ShowCategory(int row) {
  m_commands->clear();
  // The row is -1 when no category is current; the command list then stays empty.
  if (row < 0 || row >= m_categoryList.size()) return;
  for (int id : m_categoryList[row].ids) {
    const QAction* action = m_frame->GetAction(id);
    // Passing m_commands as the parent also adds the item to the list, which owns it. A command
    // without an action is still listed, with an empty icon.
    auto* item =
        new QListWidgetItem(action ? action->icon() : QIcon(), C::DisplayName(id), m_commands);
    item->setData(kIdRole, id);
  }
  m_commands->setCurrentRow(0);
}

// 0 means that nothing is selected, which works because no command has the id 0.
int CCustomizeCommandsPage::SelectedCommand() const {
  const QListWidgetItem* item = m_commands->currentItem();
  return item ? item->data(kIdRole).toInt() : 0;
}

// Reads the current item instead of taking the signal's row, and with none it clears the
// description and disables the button.
void CCustomizeCommandsPage::ShowCommand() {
  const int id = SelectedCommand();
  m_description->setText(id ? C::Prompt(id) : QString());
  m_addButton->setEnabled(id != 0);
}
