#include "LedraApp.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPrinter>
#include <QSettings>
#include <cstdio>

#include "AboutDlg.h"
#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "FileDialogSettings.h"
#include "FileName.h"
#include "LedraDoc.h"
#include "LedraVersion.h"
#include "LedraView.h"
#include "LogEvidence.h"
#include "MainFrame.h"
#include "SettingsFile.h"
#include "SingleDocTemplate.h"

namespace {

using Id = CCommandTable::CommandId;

constexpr int kIconSizes[] = {16, 24, 32, 48, 64, 128, 256};
const QString kIconPath = QStringLiteral(":/ledra/icons/ledra-%1.png");
// Behind the label "All Files (*.*)" the pattern is "*": on this system "*.*" would hide every
// file without a dot in its name. The dialog shows the label without the last parentheses.
const QString kAllFilesFilter = QStringLiteral("All Files (*.*) (*)");

// The list with each entry's time of use, to tell whether the settings need writing.
QStringList RecentEntries(const CRecentFileList& list) {
  QStringList entries;
  for (int i = 0; i < list.GetSize(); ++i) {
    entries.append(QString::number(list.GetUseTime(i)) + QLatin1Char(' ') + list[i]);
  }
  return entries;
}

}  // namespace

const QString CLedraApp::kRegistryKey = QStringLiteral("Local AppWizard-Generated Applications");
const QString CLedraApp::kRecentFileSection = QStringLiteral("Recent File List");
const QString CLedraApp::kRecentFileEntry = QStringLiteral("File%d");
const QString CLedraApp::kVersion = QStringLiteral(LEDRA_VERSION);

CLedraApp::CLedraApp(QObject* parent)
    : QObject(parent),
      m_recentFileList(kRecentFileSection, kRecentFileEntry, CRecentFileList::kDefaultSize) {}

CLedraApp::~CLedraApp() = default;

void CLedraApp::SetApplicationIdentity() {
  QCoreApplication::setOrganizationName(kRegistryKey);
  QCoreApplication::setApplicationName(CCommandTable::String(CCommandTable::AFX_IDS_APP_TITLE));
  QCoreApplication::setApplicationVersion(kVersion);
  QIcon icon;
  for (int size : kIconSizes) icon.addFile(kIconPath.arg(size), QSize(size, size));
  QApplication::setWindowIcon(icon);
}

PlausibleBounds CLedraApp::ReadBounds(QSettings& settings) {
  // What the log's check calls implausible. A value that does not read keeps its default and
  // says so once, on stderr.
  PlausibleBounds bounds;
  settings.beginGroup(QStringLiteral("Audit"));
  const QString amount = settings.value(QStringLiteral("MaxAmount")).toString();
  if (!amount.isEmpty() && !ReadAmountBound(amount.toStdString(), bounds.maxAmountMicros))
    std::fprintf(stderr, "ledra: Audit/MaxAmount: not a decimal amount, 10000.00 taken\n");
  const QString duration = settings.value(QStringLiteral("MaxDuration")).toString();
  if (!duration.isEmpty() && !ReadDurationBound(duration.toStdString(), bounds.maxDurationSeconds))
    std::fprintf(stderr, "ledra: Audit/MaxDuration: not H, H:MM or H:MM:SS, 24 hours taken\n");
  settings.endGroup();
  return bounds;
}

std::vector<SealPublicKey> CLedraApp::ReadTrustedKeys(QSettings& settings) {
  // The auditors' public keys, one "ledra-ed25519 BASE64 COMMENT" line each; a line that is no
  // key is said once, on stderr, and left out.
  std::vector<SealPublicKey> keys;
  settings.beginGroup(QStringLiteral("Audit"));
  for (const QString& line : settings.value(QStringLiteral("TrustedKeys")).toStringList()) {
    SealPublicKey key;
    if (ParsePublicKeyLine(line.toStdString(), key))
      keys.push_back(key);
    else
      std::fprintf(stderr, "ledra: Audit/TrustedKeys: not a public key, left out: %s\n",
                   line.left(40).toLocal8Bit().constData());
  }
  settings.endGroup();
  return keys;
}

CMainFrame* CLedraApp::GetMainWnd() const {
  return m_pDocTemplate ? m_pDocTemplate->GetFrame() : nullptr;
}

bool CLedraApp::InitInstance(const CCommandLineInfo& cmdInfo) {
  // Before the first QSettings: making one reads the file.
  CSettingsFile::Check();
  PlausibleBounds bounds;
  std::vector<SealPublicKey> trustedKeys;
  {
    QSettings settings;
    m_recentFileList.ReadList(settings);
    m_savedRecentFiles = RecentEntries(m_recentFileList);
    bounds = ReadBounds(settings);
    trustedKeys = ReadTrustedKeys(settings);
  }
  m_pDocTemplate =
      std::make_unique<CSingleDocTemplate>(CCommandTable::String(CCommandTable::IDR_MAINFRAME));
  connect(m_pDocTemplate.get(), &CSingleDocTemplate::documentOpened, this,
          &CLedraApp::OnDocumentOpened);
  if (!m_pDocTemplate->CreateDocumentFrame()) {
    const QString message = tr("Failed to create empty document.");
    std::fprintf(stderr, "ledra: %s\n", qPrintable(message));
    QMessageBox::critical(nullptr, CCommandTable::String(CCommandTable::AFX_IDS_APP_TITLE),
                          message);
    return false;
  }
  m_pDocTemplate->GetDocument()->SetBounds(bounds);
  m_pDocTemplate->GetDocument()->GetEvidence()->SetTrustedKeys(std::move(trustedKeys));
  ConnectCommands();
  UpdateRecentFileMenu();
  // The code page of the command line wins over the one the workspace brought back.
  if (!cmdInfo.m_strEncoding.isEmpty()) m_pDocTemplate->SetCodePage(cmdInfo.m_strEncoding);

  if (cmdInfo.m_nShellCommand == CCommandLineInfo::FileOpen) {
    const QString& path = cmdInfo.m_strFileName;
    // Also on stderr: started from a shell or a script, the box alone may go unseen.
    const QString problem = CDocument::ReadProblem(path);
    if (!problem.isEmpty()) {
      std::fprintf(stderr, "ledra: %s: %s\n", PrintableFileName(path).toLocal8Bit().constData(),
                   problem.toLocal8Bit().constData());
    }
    if (!m_pDocTemplate->OpenDocumentFile(path)) {
      m_pDocTemplate->DestroyFrame();
      return false;
    }
  } else {
    m_pDocTemplate->NewDocument();
  }

  CMainFrame* frame = GetMainWnd();
  // Maximised or normal as the saved placement says, never minimised.
  frame->setWindowState(frame->windowState() & ~Qt::WindowMinimized);
  frame->show();
  m_pDocTemplate->GetView()->GetListCtrl().setFocus();
  return true;
}

int CLedraApp::ExitInstance() {
  // An open still reading (a stalled disk) is dropped, not waited for: its result must not
  // reach a program that is shutting down.
  if (m_pDocTemplate) m_pDocTemplate->CancelOpen();
  SaveRecentFileList();
  CSettingsFile::Release();
  return 0;
}

void CLedraApp::ConnectCommands() {
  CMainFrame* frame = GetMainWnd();
  frame->SetHandler(Id::ID_FILE_NEW, [this] { OnFileNew(); });
  frame->SetHandler(Id::ID_FILE_OPEN, [this] { OnFileOpen(); });
  frame->SetHandler(Id::ID_FILE_SAVE, [this] { OnFileSave(); });
  frame->SetHandler(Id::ID_FILE_PRINT_SETUP, [this] { OnFilePrintSetup(); });
  frame->SetHandler(Id::ID_APP_EXIT, [this] { OnAppExit(); });
  frame->SetHandler(Id::ID_APP_ABOUT, [this] { OnAppAbout(); });
  // A dropped file opens as if chosen in the Open dialog; of several, the first. Queued: a
  // warning box must not run inside the drag and drop's own loop.
  connect(
      frame, &CMainFrame::filesDropped, this,
      [this](const QStringList& paths) { OpenDocumentFile(paths.constFirst()); },
      Qt::QueuedConnection);
}

bool CLedraApp::OpenDocumentFile(const QString& path) {
  return m_pDocTemplate->OpenDocumentFile(path);
}

void CLedraApp::OnDocumentOpened(const QString& path) {
  m_recentFileList.Add(path);
  SaveRecentFileList();
  UpdateRecentFileMenu();
}

void CLedraApp::OnFileNew() {
  m_pDocTemplate->NewDocument();
}

void CLedraApp::OnFileOpen() {
  QString fileName;
  if (DoPromptFileName(fileName, tr("Open"), true)) OpenDocumentFile(fileName);
}

void CLedraApp::OnFileSave() {
  CLedraDoc* document = m_pDocTemplate->GetDocument();
  QString path = document->GetPathName();
  // As for any document: without a path, or with a read-only one, ask for a name first. The
  // permission bits count too: to the superuser every file is writable.
  const QFileInfo info(path);
  const bool readOnly =
      !info.isWritable() ||
      !(info.permissions() & (QFile::WriteOwner | QFile::WriteGroup | QFile::WriteOther));
  if (path.isEmpty() || readOnly) {
    QString newName = path.isEmpty() ? document->GetTitle() : path;
    if (!DoPromptFileName(newName, tr("Save As"), false)) return;
    path = newName;
  }
  // The document refuses. Nothing is removed afterwards either, not even a file that the user
  // agreed to replace in the dialog.
  document->OnSaveDocument(path);
}

void CLedraApp::OnFilePrintSetup() {
  if (!m_printer) m_printer = std::make_unique<QPrinter>();
  QPageSetupDialog dialog(m_printer.get(), GetMainWnd());
  dialog.setWindowTitle(tr("Print Setup"));
  dialog.exec();
}

void CLedraApp::OnOpenRecentFile(int index) {
  if (index < 0 || index >= m_recentFileList.GetSize()) return;
  if (OpenDocumentFile(m_recentFileList[index])) return;
  m_recentFileList.Remove(index);
  SaveRecentFileList();
  UpdateRecentFileMenu();
}

void CLedraApp::OnAppExit() {
  if (CMainFrame* frame = GetMainWnd()) frame->close();
}

void CLedraApp::OnAppAbout() {
  CAboutDlg dialog(GetMainWnd());
  dialog.exec();
}

void CLedraApp::ConfigureFileDialog(QFileDialog& dialog, bool openFileDialog) {
  // The platform's own dialogs may not take the hidden pattern behind the label.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setOption(QFileDialog::HideNameFilterDetails);
  dialog.setNameFilter(kAllFilesFilter);
  if (openFileDialog) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
}

bool CLedraApp::DoPromptFileName(QString& fileName, const QString& title, bool openFileDialog) {
  // The dialog's own state (its last folder among it) stays in the program's settings.
  std::unique_ptr<QFileDialog> dialog;
  FileDialogSettings::Run([&] { dialog = std::make_unique<QFileDialog>(GetMainWnd(), title); });
  ConfigureFileDialog(*dialog, openFileDialog);
  const QString current = m_pDocTemplate->GetDocument()->GetPathName();
  if (!current.isEmpty()) dialog->setDirectory(QFileInfo(current).absolutePath());
  if (!fileName.isEmpty()) dialog->selectFile(fileName);
  const bool chosen = dialog->exec() == QDialog::Accepted && !dialog->selectedFiles().isEmpty();
  if (chosen) fileName = dialog->selectedFiles().constFirst();
  FileDialogSettings::Run([&] { dialog.reset(); });
  return chosen;
}

void CLedraApp::SaveRecentFileList() {
  // Each write waits for the disk; an unchanged list is not written again on the way out.
  if (RecentEntries(m_recentFileList) == m_savedRecentFiles) return;
  CSettingsFile::Check();
  QSettings settings;
  // Writing merges in what another running instance saved meanwhile.
  m_recentFileList.WriteList(settings);
  m_savedRecentFiles = RecentEntries(m_recentFileList);
}

void CLedraApp::UpdateRecentFileMenu() {
  CMainFrame* frame = GetMainWnd();
  if (!frame) return;
  QMenu* fileMenu = frame->GetFileMenu();
  QAction* first = frame->GetAction(Id::ID_FILE_MRU_FILE1);
  if (!fileMenu || !first) return;
  if (m_recentFileActions.isEmpty()) {
    // Entries 2 and later follow the first, before whatever came after "Recent File".
    const QList<QAction*> actions = fileMenu->actions();
    const qsizetype at = actions.indexOf(first);
    QAction* before = at >= 0 && at + 1 < actions.size() ? actions[at + 1] : nullptr;
    for (int i = 1; i < m_recentFileList.GetMaxSize(); ++i) {
      auto* action = new QAction(fileMenu);
      action->setStatusTip(CCommandTable::Prompt(Id::ID_FILE_MRU_FILE1));
      connect(action, &QAction::triggered, this, [this, i] { OnOpenRecentFile(i); });
      fileMenu->insertAction(before, action);
      m_recentFileActions.append(action);
    }
  }
  const int count = m_recentFileList.GetSize();
  if (count == 0) {
    first->setText(CCommandTable::MenuText(Id::ID_FILE_MRU_FILE1));
    frame->SetHandler(Id::ID_FILE_MRU_FILE1, nullptr);
  } else {
    first->setText(m_recentFileList.GetMenuText(0));
    frame->SetHandler(Id::ID_FILE_MRU_FILE1, [this] { OnOpenRecentFile(0); });
  }
  for (int i = 1; i <= m_recentFileActions.size(); ++i) {
    QAction* action = m_recentFileActions[i - 1];
    action->setVisible(i < count);
    if (i < count) action->setText(m_recentFileList.GetMenuText(i));
  }
}
