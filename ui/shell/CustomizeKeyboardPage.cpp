/*
 * Lets the user pick a command by category and edit its list of shortcut keys. Control runs one
 * way: the category fills the command list, the selected command fills the key list, and the typed
 * key is then looked up among the keys of the command table. Assign and Remove fetch the command's
 * keys from the frame, change that list, write it back and redraw, so the page keeps no second
 * copy of the keys that could go stale.
 */
#include "CustomizeKeyboardPage.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequenceEdit>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "CommandTable.h"
#include "MainFrame.h"

using C = CCommandTable;

namespace {

// Each command row carries its id under this role, so SelectedCommand need not work back from the
// displayed name.
constexpr int kIdRole = Qt::UserRole;

}  // namespace

CCustomizeKeyboardPage::CCustomizeKeyboardPage(CMainFrame* frame)
    : m_frame(frame),
      m_categoryList(CToolBarsCustomizeDialog::Categories(frame)),
      m_categories(new QComboBox(this)),
      m_commands(new QListWidget(this)),
      m_description(new QLabel(this)),
      m_currentKeys(new QListWidget(this)),
      m_newKey(new QKeySequenceEdit(this)),
      m_assignedTo(new QLabel(this)),
      m_assignButton(new QPushButton(QStringLiteral("&Assign"), this)),
      m_removeButton(new QPushButton(QStringLiteral("&Remove"), this)),
      m_resetAllButton(new QPushButton(QStringLiteral("Reset A&ll"), this)) {
  m_categories->setObjectName(QStringLiteral("categories"));
  m_commands->setObjectName(QStringLiteral("commands"));
  m_currentKeys->setObjectName(QStringLiteral("currentKeys"));
  m_newKey->setObjectName(QStringLiteral("newKey"));
  m_assignButton->setObjectName(QStringLiteral("assignButton"));
  m_removeButton->setObjectName(QStringLiteral("removeButton"));
  m_resetAllButton->setObjectName(QStringLiteral("resetAllButton"));
  m_description->setWordWrap(true);
  for (const auto& category : m_categoryList) m_categories->addItem(category.name);

  auto* commands = new QVBoxLayout;
  commands->addWidget(new QLabel(QStringLiteral("Category:"), this));
  commands->addWidget(m_categories);
  commands->addWidget(new QLabel(QStringLiteral("Commands:"), this));
  commands->addWidget(m_commands, 1);
  auto* keys = new QVBoxLayout;
  keys->addWidget(new QLabel(QStringLiteral("Current Keys:"), this));
  keys->addWidget(m_currentKeys, 1);
  keys->addWidget(new QLabel(QStringLiteral("Press new shortcut key:"), this));
  keys->addWidget(m_newKey);
  keys->addWidget(m_assignedTo);
  auto* buttons = new QVBoxLayout;
  for (QPushButton* button : {m_assignButton, m_removeButton, m_resetAllButton})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* columns = new QHBoxLayout;
  columns->addLayout(commands, 1);
  columns->addLayout(keys, 1);
  columns->addLayout(buttons);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(columns, 1);
  layout->addWidget(new QLabel(QStringLiteral("Description:"), this));
  layout->addWidget(m_description);

  connect(m_categories, &QComboBox::currentIndexChanged, this,
          &CCustomizeKeyboardPage::ShowCategory);
  connect(m_commands, &QListWidget::currentRowChanged, this, &CCustomizeKeyboardPage::ShowCommand);
  connect(m_currentKeys, &QListWidget::currentRowChanged, this,
          [this](int row) { m_removeButton->setEnabled(row >= 0); });
  connect(m_newKey, &QKeySequenceEdit::keySequenceChanged, this,
          &CCustomizeKeyboardPage::ShowNewKey);
  connect(m_assignButton, &QPushButton::clicked, this, &CCustomizeKeyboardPage::Assign);
  connect(m_removeButton, &QPushButton::clicked, this, &CCustomizeKeyboardPage::Remove);
  connect(m_resetAllButton, &QPushButton::clicked, this, &CCustomizeKeyboardPage::ResetAll);
  // The combo box took its first item as current before the signals were connected, so the first
  // category has to be shown by hand.
  ShowCategory(0);
}

void CCustomizeKeyboardPage::ShowCategory(int index) {
  // Clearing the list and setting the row would otherwise run ShowCommand through
  // currentRowChanged; the single call at the end replaces those.
  const QSignalBlocker blocker(m_commands);
  m_commands->clear();
  // A combo box without items has index -1. The command list then stays empty and ShowCommand runs
  // with id 0.
  if (index >= 0 && index < m_categoryList.size()) {
    for (int id : m_categoryList[index].ids) {
      auto* item = new QListWidgetItem(C::DisplayName(id), m_commands);
      item->setData(kIdRole, id);
    }
  }
  m_commands->setCurrentRow(0);
  ShowCommand();
}

int CCustomizeKeyboardPage::SelectedCommand() const {
  const QListWidgetItem* item = m_commands->currentItem();
  // 0 means that no command is selected. ShowCommand, ShowNewKey, Assign and Remove test for it,
  // so a real command must not have the id 0.
  return item ? item->data(kIdRole).toInt() : 0;
}

QKeySequence CCustomizeKeyboardPage::NewKey() const {
  // One key per entry, like the accelerator table; a chord's first key counts.
  const QKeySequence typed = m_newKey->keySequence();
  // Typing Ctrl+K, Ctrl+C gives Ctrl+K. The test for empty comes first because an empty sequence
  // has no first key to take.
  return typed.isEmpty() ? QKeySequence() : QKeySequence(typed[0]);
}

void CCustomizeKeyboardPage::ShowCommand() {
  const int id = SelectedCommand();
  m_description->setText(id ? C::Prompt(id) : QString());
  m_currentKeys->clear();
  // The rows keep the order of GetCommandKeys. Remove depends on that, since it uses the row
  // number as an index into the same list.
  for (const QKeySequence& key : m_frame->GetCommandKeys(id))
    m_currentKeys->addItem(key.toString(QKeySequence::NativeText));
  m_currentKeys->setCurrentRow(0);
  // If the list was empty and stays empty, the row remains -1 and no currentRowChanged arrives, so
  // the button is also set here.
  m_removeButton->setEnabled(m_currentKeys->currentItem() != nullptr);
  ShowNewKey();
}

void CCustomizeKeyboardPage::ShowNewKey() {
  const QKeySequence key = NewKey();
  QString owner;
  // The search includes the selected command itself, so typing a key it already has names it as
  // the owner. Should several commands hold the key, the last one in the table is named.
  for (const C::Command& command : C::Commands())
    if (!key.isEmpty() && m_frame->GetCommandKeys(command.id).contains(key))
      owner = C::DisplayName(command.id);
  m_assignedTo->setText(owner.isEmpty() ? QString() : QStringLiteral("Assigned to: ") + owner);
  m_assignButton->setEnabled(SelectedCommand() != 0 && !key.isEmpty());
}

void CCustomizeKeyboardPage::Assign() {
  const int id = SelectedCommand();
  const QKeySequence key = NewKey();
  if (!id || key.isEmpty()) return;
  QList<QKeySequence> keys = m_frame->GetCommandKeys(id);
  // With Ctrl+S present, a typed F2 gives the list Ctrl+S, F2, while a typed Ctrl+S leaves it as
  // it was. Only this command's list is changed here.
  if (!keys.contains(key)) keys.append(key);
  m_frame->SetCommandKeys(id, keys);
  // The key was copied above, so the field can be emptied now; its change signal also runs
  // ShowNewKey, which clears the owner text.
  m_newKey->clear();
  ShowCommand();
}

void CCustomizeKeyboardPage::Remove() {
  const int id = SelectedCommand();
  const int row = m_currentKeys->currentRow();
  QList<QKeySequence> keys = m_frame->GetCommandKeys(id);
  // The row is checked against the list just fetched, not against the rows on screen, so removeAt
  // cannot run past its end.
  if (!id || row < 0 || row >= keys.size()) return;
  keys.removeAt(row);
  m_frame->SetCommandKeys(id, keys);
  ShowCommand();
}

void CCustomizeKeyboardPage::ResetAll() {
  m_frame->ResetCommandKeys();
  ShowCommand();
}
