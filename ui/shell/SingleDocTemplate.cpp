#include "SingleDocTemplate.h"

#include <QApplication>
#include <QFileInfo>
#include <QKeyEvent>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <utility>

#include "EvidenceCommands.h"
#include "FileExport.h"
#include "FileReport.h"
#include "FollowCommands.h"
#include "KCodePage.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "ListCommands.h"
#include "MainFrame.h"
#include "ProblemsModel.h"
#include "ProblemsView.h"
#include "StatusBar.h"
#include "TimelineBar.h"
#include "TotalsBar.h"
#include "ViewCommands.h"

namespace {

// Often enough for the percentage to move smoothly, rarely enough to cost nothing.
constexpr int kProgressIntervalMs = 100;
constexpr double kDefaultScreenShare = 0.75;
// Long enough to read a sentence.
constexpr int kNoteMs = 5000;
const QString kUntitled = QStringLiteral("Untitled");

}  // namespace

CSingleDocTemplate::CSingleDocTemplate(const QString& docString, QObject* parent)
    : QObject(parent), m_docStrings(docString.split(QLatin1Char('\n'))) {
  m_progressTimer = new QTimer(this);
  m_progressTimer->setInterval(kProgressIntervalMs);
  connect(m_progressTimer, &QTimer::timeout, this, &CSingleDocTemplate::ShowProgress);
}

CSingleDocTemplate::~CSingleDocTemplate() {
  if (qApp) qApp->removeEventFilter(this);
  // The view lets go of the document before the document goes.
  DestroyFrame();
}

QString CSingleDocTemplate::GetDocString(DocStringIndex index) const {
  return index < m_docStrings.size() ? m_docStrings[index] : QString();
}

bool CSingleDocTemplate::CreateDocumentFrame() {
  if (m_frame) return true;
  if (!m_document) {
    m_document = std::make_unique<CLedraDoc>();
    connect(m_document.get(), &CLedraDoc::opened, this, [this](const QString& path) {
      // A big file shows its first rows while the rest is read: the progress goes on.
      if (!m_document->IsOpening()) EndOpen();
      // After every open the keyboard goes to the list, wherever it was.
      if (m_view) m_view->GetListCtrl().setFocus();
      emit documentOpened(path);
    });
    connect(m_document.get(), &CLedraDoc::openCancelled, this, [this](const QString& path) {
      EndOpen();
      emit openCancelled(path);
    });
    connect(m_document.get(), &CLedraDoc::openFailed, this, [this](const QString& path) {
      EndOpen();
      emit openFailed(path);
    });
    // The rest of a big file is in, was stopped, or could not follow a changed file.
    for (auto signal : {&CLedraDoc::loaded, &CLedraDoc::openStopped, &CLedraDoc::changedOnDisk}) {
      connect(m_document.get(), signal, this, [this] {
        if (m_progressTimer->isActive() && !m_document->IsOpening()) EndOpen();
      });
    }
  }
  m_frame = std::make_unique<CMainFrame>();
  if (!m_frame->OnCreate()) {
    m_frame.reset();
    return false;
  }
  m_view = new CLedraView;
  m_frame->SetView(m_view);
  m_view->SetDocument(m_document.get());
  CLedraDoc* document = m_document.get();
  auto* problems = new CProblemsView;
  problems->SetDocument(document);
  m_frame->SetProblemsView(problems);
  connect(problems, &CProblemsView::recordChosen, this, &CSingleDocTemplate::SelectRecord);
  connect(problems, &CProblemsView::lineChosen, this, &CSingleDocTemplate::SelectLine);
  connect(document, &CDocument::updated, m_frame.get(), [this, document](int hint) {
    if (hint != CDocument::kHintInitialUpdate && hint != CDocument::kHintIntegrityChanged) return;
    const bool named = !document->GetPathName().isEmpty();
    m_frame->SetIntegrityText(named ? CProblemsModel::Summary(document->GetIntegrity())
                                    : QString());
  });
  m_document->SetMessageParent(m_frame.get());
  new CViewCommands(m_frame.get(), m_view);
  connect(m_document.get(), &CDocument::titleChanged, m_frame.get(), &CMainFrame::SetDocumentTitle);
  // Before the workspace loads: it brings the inspector's dock back where it was.
  m_listCommands = new CListCommands(m_frame.get(), m_view, m_document.get());
  // Before the workspace loads, which brings back the Totals window's place.
  m_totalsBar = new CTotalsBar(m_frame.get(), m_document.get(), m_view);
  m_fileExport = new CFileExport(m_frame.get(), m_document.get(), m_view, m_totalsBar);
  m_fileReport = new CFileReport(m_frame.get(), m_document.get(), m_view);
  // Before the workspace loads, which brings back the Timeline's place.
  m_timelineBar = new CTimelineBar(m_frame.get(), m_document.get(), m_view);
  // Before the workspace loads, which brings back whether the log is followed.
  new CFollowCommands(m_frame.get(), this, m_document.get());
  // Before the workspace loads, which brings back whether logs seen are remembered.
  m_evidenceCommands = new CEvidenceCommands(m_frame.get(), m_document.get());
  // The audit report compares again with what the session compared the log with.
  m_fileReport->SetComparisonSource([commands = m_evidenceCommands] {
    return std::pair(commands->SessionSeal(), commands->SessionCopy());
  });
  // Connected before the workspace loads: it brings back the code page chosen last time.
  connect(m_frame.get(), &CMainFrame::codePageChosen, this, &CSingleDocTemplate::SetCodePage);
  m_frame->ArrangeDocks();
  SetDefaultPlacement();
  m_frame->LoadWorkspace();
  SetDefaultTitle();
  m_frame->SetDocumentTitle(m_document->GetTitle());
  m_view->OnInitialUpdate();
  return true;
}

void CSingleDocTemplate::SetDefaultPlacement() {
  // Without a saved placement the window takes a good part of the screen, centred.
  const QScreen* screen = m_frame->screen();
  if (!screen) return;
  const QRect area = screen->availableGeometry();
  const QSize size(int(area.width() * kDefaultScreenShare),
                   int(area.height() * kDefaultScreenShare));
  m_frame->setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, size, area));
}

bool CSingleDocTemplate::SetCodePage(const QString& name) {
  const std::optional<CKCodePage> codePage = CKCodePage::Find(name.toStdString());
  if (!codePage || !m_view) return false;
  m_view->SetCodePage(*codePage);
  m_totalsBar->SetCodePage(*codePage);
  m_frame->SetCheckedCodePage(QString::fromStdString(codePage->Name()));
  return true;
}

void CSingleDocTemplate::DestroyFrame() {
  CancelOpen();
  m_view = nullptr;
  m_listCommands = nullptr;
  m_totalsBar = nullptr;
  m_fileExport = nullptr;
  m_fileReport = nullptr;
  m_timelineBar = nullptr;
  m_evidenceCommands = nullptr;
  m_frame.reset();
}

void CSingleDocTemplate::SetDefaultTitle() {
  const QString name = GetDocString(docName);
  m_document->SetTitle(name.isEmpty() ? kUntitled : name);
}

bool CSingleDocTemplate::NewDocument() {
  if (!CreateDocumentFrame()) return false;
  m_document->OnNewDocument();
  SetDefaultTitle();
  m_document->UpdateAllViews(CDocument::kHintInitialUpdate);
  m_document->SetModifiedFlag(false);
  return true;
}

bool CSingleDocTemplate::OpenDocumentFile(const QString& path) {
  if (!CreateDocumentFrame()) return false;
  if (!m_document->OnOpenDocument(path)) return false;
  qApp->installEventFilter(this);
  m_progressTimer->start();
  ShowProgress();
  return true;
}

void CSingleDocTemplate::SelectLine(FileLine line, RecordPos nearest) {
  if (!m_view) return;
  if (m_view->GoToLine(line) == CLedraView::kGoToDone) {
    m_view->GetListCtrl().setFocus();
    return;
  }
  SelectRecord(nearest);
  if (!m_view->IsFiltered() || m_view->GetSelectedRecord() == nearest)
    m_frame->GetStatusBar()->showMessage(
        tr("Line %1 holds no record; it shows with All Lines, without a filter and a sort.")
            .arg(line.value()),
        kNoteMs);
}

void CSingleDocTemplate::SelectRecord(RecordPos position) {
  if (!m_view || position.IsNone()) return;
  // A record the filter hides stays hidden: the filter is the user's, and dropping it unasked
  // would change what every other window counts. The status bar says why nothing moved.
  if (!m_view->SelectRecord(position)) {
    const CKRLog& log = m_document->GetLog();
    if (position.value() < log.GetCount() && m_view->IsFiltered())
      m_frame->GetStatusBar()->showMessage(
          tr("The record of line %1 is not shown: the filter hides it. Clear Filter shows it.")
              .arg(log.GetLineNumber(position.value())),
          kNoteMs);
    return;
  }
  m_view->GetListCtrl().setFocus();
}

bool CSingleDocTemplate::IsOpening() const {
  return m_document && m_document->IsOpening();
}

void CSingleDocTemplate::CancelOpen() {
  if (m_document) m_document->CancelOpen();
}

void CSingleDocTemplate::EndOpen() {
  m_progressTimer->stop();
  if (qApp) qApp->removeEventFilter(this);
  if (m_frame) m_frame->SetMessageText(QString());
}

void CSingleDocTemplate::ShowProgress() {
  if (!IsOpening() || !m_frame) return;
  const uint64_t total = m_document->OpenBytesTotal();
  const uint64_t done = std::min(m_document->OpenBytesDone(), total);
  const int percent = total == 0 ? 0 : int(done * 100 / total);
  m_frame->SetMessageText(tr("Opening %1... %2%  (Esc to cancel)")
                              .arg(QFileInfo(m_document->GetOpeningPath()).fileName())
                              .arg(percent));
}

bool CSingleDocTemplate::eventFilter(QObject* watched, QEvent* event) {
  // Esc cancels an open while the main window has the keyboard, not while a dialog or menu has.
  if (event->type() == QEvent::KeyPress && IsOpening() && m_frame &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      QApplication::activeModalWidget() == nullptr &&
      QApplication::activePopupWidget() == nullptr) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == m_frame.get()) {
      CancelOpen();
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
