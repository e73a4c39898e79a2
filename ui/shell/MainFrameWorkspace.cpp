// The workspace: window placement, bar layout and customisations, kept in QSettings group
// "Workspace" between runs.
#include <QSettings>
#include <optional>

#include "MainFrame.h"
#include "StatusBar.h"
#include "ToolBar.h"

using C = CCommandTable;

namespace {

// Raised when the bars change in a way an older saved layout cannot describe.
constexpr int kControlBarVersion = 1;

const QString kGroup = QStringLiteral("Workspace");
const QString kWindowPlacement = QStringLiteral("WindowPlacement");
const QString kControlBars = QStringLiteral("ControlBars");
const QString kToolBarButtons = QStringLiteral("ToolBarButtons");
const QString kKeyboard = QStringLiteral("Keyboard");
const QString kStatusBar = QStringLiteral("StatusBar");
const QString kCodePage = QStringLiteral("CodePage");

QString JoinIds(const QList<int>& ids) {
  QStringList texts;
  for (int id : ids) texts.append(QString::number(id));
  return texts.join(QLatin1Char(','));
}

// Nothing when the text holds anything but ids.
std::optional<QList<int>> SplitIds(const QString& text) {
  QList<int> ids;
  for (const QString& part : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    bool ok = false;
    ids.append(part.trimmed().toInt(&ok));
    if (!ok) return std::nullopt;
  }
  return ids;
}

}  // namespace

void CMainFrame::SaveWorkspace() const {
  QSettings settings;
  settings.remove(kGroup);
  settings.beginGroup(kGroup);
  settings.setValue(kWindowPlacement, saveGeometry());
  settings.setValue(kControlBars, saveState(kControlBarVersion));
  settings.setValue(kToolBarButtons, JoinIds(m_toolBar->GetButtons()));
  settings.setValue(kStatusBar, !m_statusBar->isHidden());
  settings.setValue(kCodePage, GetCheckedCodePage());
  settings.beginGroup(kKeyboard);
  for (const C::Command& command : C::Commands()) {
    const QList<QKeySequence> keys = GetCommandKeys(command.id);
    if (keys != C::DefaultKeys(command.id))
      settings.setValue(QString::number(command.id),
                        QKeySequence::listToString(keys, QKeySequence::PortableText));
  }
  settings.endGroup();
  settings.endGroup();
}

void CMainFrame::LoadWorkspace() {
  QSettings settings;
  settings.beginGroup(kGroup);
  // Each value stands alone: a damaged one leaves its part at the default.
  restoreGeometry(settings.value(kWindowPlacement).toByteArray());
  // Restored before the frame shows, a floating bar would be mapped below it: the bars wait.
  SetBarsOffScreen(!isVisible());
  restoreState(settings.value(kControlBars).toByteArray(), kControlBarVersion);
  HoldFloatingBars();

  if (settings.contains(kToolBarButtons)) {
    const auto buttons = SplitIds(settings.value(kToolBarButtons).toString());
    if (buttons) m_toolBar->SetButtons(*buttons);
  }

  ResetCommandKeys();
  settings.beginGroup(kKeyboard);
  for (const QString& key : settings.childKeys()) {
    bool ok = false;
    const int id = key.toInt(&ok);
    if (!ok || !GetAction(id)) continue;
    const QString text = settings.value(key).toString();
    SetCommandKeys(id, QKeySequence::listFromString(text, QKeySequence::PortableText));
  }
  settings.endGroup();

  OnToggleStatusBar(settings.value(kStatusBar, true).toBool());

  const QString codePage = settings.value(kCodePage).toString();
  if (!codePage.isEmpty() && SetCheckedCodePage(codePage))
    emit codePageChosen(GetCheckedCodePage());
  settings.endGroup();
}
