/*
 * Ties one checkable row to the frame's toolbar in both directions: checking the row shows or
 * hides the toolbar, and a change of the toolbar's visibility from elsewhere updates the check.
 */
#include "CustomizeToolbarsPage.h"

#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

#include "MainFrame.h"
#include "ToolBar.h"

CCustomizeToolbarsPage::CCustomizeToolbarsPage(CMainFrame* frame)
    : m_frame(frame),
      m_toolbars(new QListWidget(this)),
      m_resetButton(new QPushButton(QStringLiteral("&Reset"), this)) {
  m_toolbars->setObjectName(QStringLiteral("toolbars"));
  m_resetButton->setObjectName(QStringLiteral("resetButton"));
  CToolBar* toolBar = frame->GetToolBar();
  auto* item = new QListWidgetItem(toolBar->windowTitle(), m_toolbars);
  item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
  m_toolbars->setCurrentRow(0);
  SyncChecks();

  auto* layout = new QGridLayout(this);
  layout->addWidget(new QLabel(QStringLiteral("Toolbars:"), this), 0, 0);
  layout->addWidget(m_toolbars, 1, 0, 2, 1);
  layout->addWidget(m_resetButton, 1, 1, Qt::AlignTop);
  layout->setRowStretch(2, 1);

  connect(m_toolbars, &QListWidget::itemChanged, this, [toolBar](QListWidgetItem* changed) {
    toolBar->setVisible(changed->checkState() == Qt::Checked);
  });
  connect(toolBar, &QToolBar::visibilityChanged, this, &CCustomizeToolbarsPage::SyncChecks);
  connect(m_resetButton, &QPushButton::clicked, toolBar, &CToolBar::ResetButtons);
}

void CCustomizeToolbarsPage::SyncChecks() {
  // Without the blocker, setCheckState would send itemChanged, and its handler would call
  // setVisible on the toolbar in answer to the toolbar's own change.
  const QSignalBlocker blocker(m_toolbars);
  // isHidden tells whether the toolbar itself was hidden. A toolbar that is off screen only
  // because its window is not shown still counts as shown.
  const bool shown = !m_frame->GetToolBar()->isHidden();
  m_toolbars->item(0)->setCheckState(shown ? Qt::Checked : Qt::Unchecked);
}
