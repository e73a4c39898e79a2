// The workspace: window placement, bar layout and customisations, kept in QSettings group
// "Workspace" between runs.
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QScreen>
#include <QSettings>
#include <QtEndian>
#include <optional>

#include "LedraView.h"
#include "MainFrame.h"
#include "SettingsFile.h"
#include "StatusBar.h"
#include "ToolBar.h"

using C = CCommandTable;

namespace {

// Raised when the bars change in a way an older saved layout cannot describe.
constexpr int kControlBarVersion = 1;
constexpr int kPlacementVersion = 1;
// A window smaller than this is no use; a saved placement that small gives way to the default.
constexpr QSize kSmallestUsableWindow(400, 300);
// At least this much of a window's title bar must lie on a screen for it to count as on screen.
constexpr QSize kSmallestVisiblePart(100, 20);

// Saved blobs are sealed: "LDRA", the format version, the payload's length and a SHA-256 of
// version and payload, then the payload. Qt is handed only a blob that verifies: a damaged bar
// layout could crash restoreState or leave the frame without its bars.
constexpr char kSealMagic[] = "LDRA";
constexpr qsizetype kSealHeaderSize = 4 + 4 + 4 + 32;

const QString kGroup = QStringLiteral("Workspace");
const QString kWindowPlacement = QStringLiteral("WindowPlacement");
const QString kControlBars = QStringLiteral("ControlBars");
const QString kToolBarButtons = QStringLiteral("ToolBarButtons");
const QString kKeyboard = QStringLiteral("Keyboard");
const QString kStatusBar = QStringLiteral("StatusBar");
const QString kCodePage = QStringLiteral("CodePage");
const QString kFollowLog = QStringLiteral("FollowLog");
const QString kRememberLogs = QStringLiteral("RememberLogsSeen");
const QString kAllLines = QStringLiteral("AllLines");

QByteArray SealHash(quint32 version, const QByteArray& payload) {
  QCryptographicHash hash(QCryptographicHash::Sha256);
  const quint32 bigEndian = qToBigEndian(version);
  hash.addData(QByteArrayView(reinterpret_cast<const char*>(&bigEndian), sizeof bigEndian));
  hash.addData(payload);
  return hash.result();
}

QByteArray Seal(const QByteArray& payload, int version) {
  QByteArray blob(kSealMagic, 4);
  const quint32 fields[] = {qToBigEndian(quint32(version)), qToBigEndian(quint32(payload.size()))};
  blob.append(reinterpret_cast<const char*>(fields), sizeof fields);
  blob.append(SealHash(quint32(version), payload));
  blob.append(payload);
  return blob;
}

// The payload of a blob sealed with `version`; nothing for anything else.
std::optional<QByteArray> Unseal(const QByteArray& blob, int version) {
  if (blob.size() < kSealHeaderSize || !blob.startsWith(kSealMagic)) return std::nullopt;
  const auto field = [&blob](int at) { return qFromBigEndian<quint32>(blob.constData() + at); };
  if (field(4) != quint32(version)) return std::nullopt;
  if (field(8) != quint32(blob.size() - kSealHeaderSize)) return std::nullopt;
  const QByteArray payload = blob.mid(kSealHeaderSize);
  if (blob.mid(12, 32) != SealHash(quint32(version), payload)) return std::nullopt;
  return payload;
}

// A title bar the user can reach: enough of the window's top on one screen.
bool IsOnScreen(const QRect& frame) {
  const QRect titleBar(frame.topLeft(), QSize(frame.width(), kSmallestVisiblePart.height()));
  for (const QScreen* screen : QGuiApplication::screens()) {
    const QRect seen = titleBar.intersected(screen->availableGeometry());
    if (seen.width() >= std::min(kSmallestVisiblePart.width(), frame.width()) &&
        seen.height() >= std::min(kSmallestVisiblePart.height(), frame.height()))
      return true;
  }
  return false;
}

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
  CSettingsFile::Check();
  QSettings settings;
  settings.remove(kGroup);
  settings.beginGroup(kGroup);
  settings.setValue(kWindowPlacement, Seal(saveGeometry(), kPlacementVersion));
  settings.setValue(kControlBars, Seal(saveState(kControlBarVersion), kControlBarVersion));
  settings.setValue(kToolBarButtons, JoinIds(m_toolBar->GetButtons()));
  settings.setValue(kStatusBar, !m_statusBar->isHidden());
  settings.setValue(kCodePage, GetCheckedCodePage());
  settings.setValue(kFollowLog, m_actions[C::ID_VIEW_FOLLOW_LOG]->isChecked());
  settings.setValue(kRememberLogs, m_actions[C::ID_VIEW_REMEMBER_LOGS]->isChecked());
  settings.setValue(kAllLines, m_actions[C::ID_VIEW_ALL_LINES]->isChecked());
  SaveListColumns(settings);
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
  const QRect defaultPlacement = geometry();
  const auto placement = Unseal(settings.value(kWindowPlacement).toByteArray(), kPlacementVersion);
  if (placement && restoreGeometry(*placement)) {
    const QSize size = isMaximized() ? normalGeometry().size() : geometry().size();
    if (size.width() < kSmallestUsableWindow.width() ||
        size.height() < kSmallestUsableWindow.height() || !IsOnScreen(frameGeometry())) {
      setWindowState(Qt::WindowNoState);
      setGeometry(defaultPlacement);
    }
  }
  // Restored before the frame shows, a floating bar would be mapped below it: the bars wait.
  SetBarsOffScreen(!isVisible());
  const auto bars = Unseal(settings.value(kControlBars).toByteArray(), kControlBarVersion);
  if (bars) restoreState(*bars, kControlBarVersion);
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
  // Whoever follows the log hears of it through the action's toggled().
  m_actions[C::ID_VIEW_FOLLOW_LOG]->setChecked(settings.value(kFollowLog, true).toBool());
  m_actions[C::ID_VIEW_REMEMBER_LOGS]->setChecked(settings.value(kRememberLogs, true).toBool());
  m_actions[C::ID_VIEW_ALL_LINES]->setChecked(settings.value(kAllLines, false).toBool());
  LoadListColumns(settings);

  const QString codePage = settings.value(kCodePage).toString();
  if (!codePage.isEmpty() && SetCheckedCodePage(codePage))
    emit codePageChosen(GetCheckedCodePage());
  settings.endGroup();
}
