/*
 * Ties the commands that check the open log against a seal, an older copy or its remembered lines
 * to the document's CLogEvidence, and shows the outcome in the frame. A command asks for a file,
 * hands its path to the evidence object and notes it for the session. When the document reports a
 * new state, OnDocumentUpdated() refreshes the status bar pane and the Problems title and sets the
 * command handlers again, since some of them need a named log.
 */
#include "EvidenceCommands.h"

#include <QAction>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QSettings>

#include "CommandTable.h"
#include "ElidingLabel.h"
#include "LedraDoc.h"
#include "LineChanges.h"
#include "LogEvidence.h"
#include "MainFrame.h"
#include "StatusBar.h"

using C = CCommandTable;

namespace {

// Milliseconds given for the note on a forgotten log; the other messages here pass no time.
constexpr int kNoteMs = 5000;

}  // namespace

// The frame's status bar and its Remember Logs action, and the document's evidence object, must
// exist by now: they are used at once and without a test.
CEvidenceCommands::CEvidenceCommands(CMainFrame* frame, CLedraDoc* document)
    : QObject(frame), m_frame(frame), m_document(document), m_pane(new CElidingLabel) {
  m_pane->setObjectName(QStringLiteral("ChangesPane"));
  m_pane->hide();
  // Right of the message pane, left of the key indicators.
  m_frame->GetStatusBar()->insertPermanentWidget(1, m_pane);

  CLogEvidence* evidence = m_document->GetEvidence();
  QAction* remember = frame->GetAction(C::ID_VIEW_REMEMBER_LOGS);
  remember->setCheckable(true);
  // Set before toggled is connected, so taking over the present state does not call
  // SetRemembering().
  remember->setChecked(evidence->IsRemembering());
  // Toggled also when the workspace brings back the choice of the last run.
  connect(remember, &QAction::toggled, evidence, &CLogEvidence::SetRemembering);
  frame->SetHandler(C::ID_VIEW_REMEMBER_LOGS,
                    [evidence, remember] { evidence->SetRemembering(remember->isChecked()); });
  connect(evidence, &CLogEvidence::storeFailed, this,
          [this](const QString& text) { m_frame->GetStatusBar()->showMessage(text); });
  connect(m_document, &CDocument::updated, this, &CEvidenceCommands::OnDocumentUpdated);
  // Nothing on the screen changes when a log is forgotten: the status bar says it was.
  connect(evidence, &CLogEvidence::forgotten, this, [this](const QString& path) {
    m_frame->GetStatusBar()->showMessage(
        tr("Forgot %1: its next open will not tell what changed in it")
            .arg(QFileInfo(path).fileName()),
        kNoteMs);
  });
  // Called by hand because the file commands get their handlers only in there, and the pane must
  // match the document without waiting for its next update.
  OnDocumentUpdated(CDocument::kHintInitialUpdate);
}

// Returns an empty path when the user cancels, which callers take as doing nothing. The filter is
// no check of the file, as "All Files" is offered too.
QString CEvidenceCommands::ChooseFile(const QString& title, const QString& filter) {
  QFileDialog dialog(m_frame, title);
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::ExistingFile);
  dialog.setNameFilters({filter, QStringLiteral("All Files (*)")});
  dialog.setDirectory(QFileInfo(m_document->GetPathName()).absolutePath());
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  return dialog.selectedFiles().constFirst();
}

// Notes the log along with the seal, so SessionSeal() can tell which log it was for. Clearing the
// copy keeps at most one of the two paths set; CompareWith() does the reverse.
void CEvidenceCommands::VerifyWithSeal(const QString& sealPath) {
  m_document->GetEvidence()->VerifyWithSeal(sealPath);
  m_sessionLog = m_document->GetPathName();
  m_sessionSeal = sealPath;
  m_sessionCopy.clear();
}

void CEvidenceCommands::CompareWith(const QString& copyPath) {
  m_document->GetEvidence()->CompareWith(copyPath);
  m_sessionLog = m_document->GetPathName();
  m_sessionCopy = copyPath;
  m_sessionSeal.clear();
}

// Keys are compared by the key alone, so a known key under another comment is not added again and
// still returns true. A file that cannot be read as a key shows an error, changes nothing and
// returns false.
bool CEvidenceCommands::AddTrustedKey(const QString& keyPath) {
  SealPublicKey key;
  std::string problem;
  if (!ReadPublicKey(QFile::encodeName(keyPath).toStdString(), key, problem)) {
    m_document->ShowFileError(
        tr("Cannot trust %1: %2")
            .arg(QFileInfo(keyPath).fileName(), QString::fromStdString(problem)));
    return false;
  }
  CLogEvidence* evidence = m_document->GetEvidence();
  std::vector<SealPublicKey> keys = evidence->GetTrustedKeys();
  bool known = false;
  for (const SealPublicKey& trusted : keys) known = known || trusted.key == key.key;
  const QString id = QString::fromStdString(KeyId(key.key));
  if (!known) {
    keys.push_back(key);
    evidence->SetTrustedKeys(keys);
    // Kept as the lines key new prints, where the next start reads them.
    QSettings settings;
    settings.beginGroup(QStringLiteral("Audit"));
    // The new line is appended to the stored ones, which stay as they are; with nothing stored
    // yet, the list starts empty.
    QStringList lines = settings.value(QStringLiteral("TrustedKeys")).toStringList();
    lines.append(QString::fromStdString(PublicKeyLine(key)));
    settings.setValue(QStringLiteral("TrustedKeys"), lines);
    settings.endGroup();
  }
  m_frame->GetStatusBar()->showMessage(
      (known ? tr("Already trusted: %1, key %2") : tr("Trusted from now on: %1, key %2"))
          .arg(QString::fromStdString(key.comment), id));
  return true;
}

// The path is not cleared when another log is opened, only withheld: after verifying A, opening B
// gives an empty text, and going back to A gives the seal again.
QString CEvidenceCommands::SessionSeal() const {
  return m_sessionLog == m_document->GetPathName() ? m_sessionSeal : QString();
}

QString CEvidenceCommands::SessionCopy() const {
  return m_sessionLog == m_document->GetPathName() ? m_sessionCopy : QString();
}

void CEvidenceCommands::OnDocumentUpdated(int hint) {
  if (hint != CDocument::kHintInitialUpdate && hint != CDocument::kHintIntegrityChanged) return;
  const auto changes = m_document->GetLineChanges();
  m_pane->setText(changes ? changes->Summary() : QString());
  m_pane->setVisible(changes != nullptr);
  // The Problems window says against which seal, signed by whom, its findings are.
  const QString identity = changes ? changes->GetSealIdentity() : QString();
  // Passed on even when empty, so that the identity of an earlier seal is replaced.
  m_frame->SetProblemsTitle(identity);
  // A log is needed for all but the setting.
  const bool named = !m_document->GetPathName().isEmpty();
  // Gives an empty function while the document has no path. The test is made at this update and
  // not when the command runs, so the handlers must be set again when a log is opened.
  const auto handler = [named](std::function<void()> run) {
    return named ? std::move(run) : std::function<void()>();
  };
  m_frame->SetHandler(C::ID_FILE_VERIFY_SEAL, handler([this] {
                        const QString seal =
                            ChooseFile(tr("Verify With Seal"), tr("Seals (*.seal)"));
                        if (!seal.isEmpty()) VerifyWithSeal(seal);
                      }));
  m_frame->SetHandler(C::ID_FILE_COMPARE_WITH, handler([this] {
                        const QString copy = ChooseFile(tr("Compare With"), tr("Logs (*.log)"));
                        if (!copy.isEmpty()) CompareWith(copy);
                      }));
  // A setting: no log is needed.
  m_frame->SetHandler(C::ID_FILE_ADD_TRUSTED_KEY, [this] {
    const QString key = ChooseFile(tr("Add Trusted Key"), tr("Public keys (*.pub)"));
    if (!key.isEmpty()) AddTrustedKey(key);
  });
  m_frame->SetHandler(C::ID_EDIT_FORGET_LOG,
                      handler([this] { m_document->GetEvidence()->ForgetLog(); }));
}
