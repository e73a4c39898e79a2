#include "FollowCommands.h"

#include <QAction>
#include <QFileInfo>
#include <QLabel>

#include "ElidingLabel.h"
#include "FileName.h"
#include "LedraDoc.h"
#include "MainFrame.h"
#include "SingleDocTemplate.h"
#include "StatusBar.h"

using C = CCommandTable;

namespace {

QString DisplayName(const QString& path) {
  return PrintableFileName(QFileInfo(path).fileName());
}

}  // namespace

CFollowCommands::CFollowCommands(CMainFrame* frame, CSingleDocTemplate* docTemplate,
                                 CLedraDoc* document)
    : QObject(frame),
      m_frame(frame),
      m_template(docTemplate),
      m_document(document),
      m_statePane(new CElidingLabel(frame->GetStatusBar())) {
  m_statePane->setObjectName(QStringLiteral("LogState"));
  m_statePane->hide();
  // Right of the message pane (index 0 is the message pane itself: Qt would put it last, right
  // of the key indicators), left of the key indicators.
  m_frame->GetStatusBar()->insertPermanentWidget(1, m_statePane);
  connect(m_document, &CLedraDoc::stateChanged, this, &CFollowCommands::UpdateStatePane);
  // A last line waiting for its line feed comes and goes with the lines read.
  connect(m_document, &CLedraDoc::rowsAppended, this, &CFollowCommands::UpdateStatePane);
  connect(m_document, &CLedraDoc::opened, this, &CFollowCommands::UpdateStatePane);
  QAction* follow = frame->GetAction(C::ID_VIEW_FOLLOW_LOG);
  follow->setCheckable(true);
  follow->setChecked(m_document->IsFollowing());
  // Toggled also when the workspace brings back the choice of the last run.
  connect(follow, &QAction::toggled, m_document, &CLedraDoc::SetFollowing);
  connect(follow, &QAction::toggled, this, &CFollowCommands::UpdateStatePane);
  frame->SetHandler(C::ID_VIEW_FOLLOW_LOG,
                    [this, follow] { m_document->SetFollowing(follow->isChecked()); });

  connect(m_document, &CDocument::updated, this, &CFollowCommands::OnDocumentUpdated);
  connect(m_document, &CLedraDoc::changedOnDisk, this,
          [this](const QString& path) { ShowNote(ChangedOnDiskText(path)); });
  connect(m_document, &CLedraDoc::openStopped, this, [this](const QString& path) {
    ShowNote(tr("Stopped reading %1: the rows read so far stay; press F5 to reload")
                 .arg(DisplayName(path)));
  });
  // An open that failed or was cancelled leaves the document, and its stopped following, as it
  // was: the end of the open clears the status bar, so the note is said again.
  for (auto signal : {&CSingleDocTemplate::openFailed, &CSingleDocTemplate::openCancelled}) {
    connect(m_template, signal, this, [this] {
      if (m_showingNote && m_document->IsFollowStopped()) m_frame->SetMessageText(m_note);
    });
  }
  OnDocumentUpdated(CDocument::kHintInitialUpdate);
}

QString CFollowCommands::ChangedOnDiskText(const QString& path) {
  return tr("%1 changed on disk: press F5 to reload").arg(DisplayName(path));
}

void CFollowCommands::OnDocumentUpdated(int hint) {
  if (hint != CDocument::kHintInitialUpdate) return;
  // Another file, or none: what was said of the one before no longer holds.
  if (m_showingNote) {
    m_showingNote = false;
    if (!m_document->IsOpening()) m_frame->SetMessageText(QString());
  }
  // "Untitled" has nothing to reload.
  const QString path = m_document->GetPathName();
  m_frame->SetHandler(C::ID_FILE_RELOAD,
                      path.isEmpty() ? std::function<void()>() : std::function<void()>([this] {
                        const QString current = m_document->GetPathName();
                        if (!current.isEmpty()) m_template->OpenDocumentFile(current);
                      }));
}

void CFollowCommands::UpdateStatePane() {
  const QString name = DisplayName(m_document->GetPathName());
  QString text;
  switch (m_document->GetState()) {
    case CLedraDoc::LogState::kChangedOnDisk:
      text = ChangedOnDiskText(m_document->GetPathName());
      break;
    case CLedraDoc::LogState::kPartial:
      text = tr("%1 is partial: press F5 to read it whole").arg(name);
      break;
    default:
      if (!m_document->GetReadProblem().isEmpty()) {
        text = tr("%1 cannot be read: %2").arg(name, m_document->GetReadProblem());
      } else if (m_document->GetState() == CLedraDoc::LogState::kWhole &&
                 m_document->IsFollowing() && m_document->EndsInCutLine()) {
        text = tr("%1: last line incomplete, waiting for its line feed").arg(name);
      }
      break;
  }
  m_statePane->setText(text);
  m_statePane->setVisible(!text.isEmpty());
}

void CFollowCommands::ShowNote(const QString& text) {
  m_showingNote = true;
  m_note = text;
  m_frame->SetMessageText(text);
}
