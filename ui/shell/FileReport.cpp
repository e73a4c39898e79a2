/*
 * Makes the audit report on a worker thread and brings the outcome back to the window.
 * OnAuditReport asks for a name and calls Start, which copies what the job needs on the GUI thread
 * and runs the static Write on a QThread. Write checks the paths, builds the report, adds the
 * comparison if a seal or copy is given and writes the PDF last. The result is posted back to
 * OnFinished, which clears m_running, tells the user and emits reportFinished. Write uses no
 * members, so it also works without a window.
 */
#include "FileReport.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPointer>
#include <QSaveFile>
#include <QThread>
#include <ctime>

#include "AuditReport.h"
#include "AuditReportPdf.h"
#include "BackgroundJob.h"
#include "CommandTable.h"
#include "Document.h"
#include "FileName.h"
#include "LedraDoc.h"
#include "LedraVersion.h"
#include "LedraView.h"
#include "LogComparison.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "LogStream.h"
#include "MainFrame.h"
#include "StatusBar.h"

namespace {

using C = CCommandTable;

constexpr int kDoneMessageMs = 5000;

// A free function has no tr() of its own, so the class is named as the translation context.
QString Title() {
  return QCoreApplication::translate("CFileReport", "Audit Report");
}

// Compares device and inode rather than names, so a symbolic link, a hard link or another spelling
// of the path counts as the same file. False when either file cannot be examined, as with a PDF
// that does not exist yet.
bool SameFile(const QString& a, const QString& b) {
  struct stat first, second;
  return ::stat(QFile::encodeName(a).constData(), &first) == 0 &&
         ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

}  // namespace

CFileReport::CFileReport(CMainFrame* frame, CLedraDoc* document, CLedraView* view)
    : QObject(frame), m_frame(frame), m_document(document), m_view(view) {
  connect(m_document, &CDocument::updated, this, &CFileReport::OnDocumentUpdated);
  // Sets the command's handler for the state the document is in now, without waiting for its first
  // update.
  OnDocumentUpdated(CDocument::kHintInitialUpdate);
}

// Does not wait for a running report: the posted result finds its QPointer null and is dropped.
CFileReport::~CFileReport() = default;

namespace {

// The comparison section: the log against a seal or an older copy, as the viewer made it.
bool AttachComparison(CKAuditReport& report, const QString& logPath, const QString& sealPath,
                      const QString& copyPath, QString& error) {
  int code = 0;
  // This function owns the descriptor from here on, so each early return below has to close it.
  const int fd = OpenLogForStream(QFile::encodeName(logPath).constData(), code);
  if (fd < 0) {
    error = QString::fromStdString(LoadErrorText(code));
    return false;
  }
  ComparisonReport compared;
  ComparisonStatus status = ComparisonStatus::kDone;
  CKLogSeal seal;
  AuditComparison comparison;
  // The seal wins when both paths are given; the older copy is then not opened.
  if (!sealPath.isEmpty()) {
    if (const SealStatus opened = seal.Open(QFile::encodeName(sealPath).constData(), code);
        opened != SealStatus::kOk) {
      ::close(fd);
      error = QStringLiteral("%1: %2").arg(PrintableFileName(sealPath),
                                           QString::fromLatin1(SealStatusText(opened)));
      return false;
    }
    status = CKLogComparison::Verify(seal, fd, compared, code);
    if (status == ComparisonStatus::kSealInconsistent) {
      ::close(fd);
      error = QStringLiteral("%1: %2").arg(PrintableFileName(sealPath),
                                           QString::fromLatin1(SealInconsistentText()));
      return false;
    }
  } else {
    const int oldFd = OpenLogForStream(QFile::encodeName(copyPath).constData(), code);
    if (oldFd < 0) {
      ::close(fd);
      error = QStringLiteral("%1: %2").arg(PrintableFileName(copyPath),
                                           QString::fromStdString(LoadErrorText(code)));
      return false;
    }
    int failedSide = 0;
    // The older copy goes first and the log second. The copy can be closed right after, while the
    // log stays open for MakeComparison.
    status = CKLogComparison::Diff(oldFd, fd, compared, code, failedSide);
    ::close(oldFd);
  }
  const bool made =
      status == ComparisonStatus::kDone &&
      CKAuditReport::MakeComparison(
          compared,
          sealPath.isEmpty() ? AuditComparison::Kind::kOlderCopy : AuditComparison::Kind::kSeal, fd,
          CKAuditReport::kMaxListed, comparison, code);
  ::close(fd);
  // Reached both when the comparison did not end in kDone and when its section could not be made;
  // the two share one text.
  if (!made) {
    error = QStringLiteral("the comparison could not be made again");
    return false;
  }
  // Kept as the bytes of the file name in the file system's encoding, not as display text.
  comparison.against = QFile::encodeName(sealPath.isEmpty() ? copyPath : sealPath).toStdString();
  if (!sealPath.isEmpty()) {
    comparison.sealedAt = seal.GetHeader().sealedAt;
    comparison.sealedSize = seal.GetHeader().size;
    comparison.sealedSha256 = seal.GetHeader().sha256;
    comparison.sealCode = seal.GetCode();
    comparison.signer = seal.SignerText();
    comparison.afterCode = seal.GetAfterCode();
  }
  report.SetComparison(std::move(comparison));
  return true;
}

}  // namespace

// The steps run from cheap checks to the full read, and the PDF writer is called last, so a
// failure in an earlier step returns before anything is written to pdfPath.
bool CFileReport::Write(const QString& logPath, const QString& pdfPath,
                        const PlausibleBounds& bounds, const CKCodePage& codePage, QString& error,
                        const QString& sealPath, const QString& copyPath) {
  // Checked without waiting: a FIFO by that name would hold the reader.
  const QString problem = CDocument::ReadProblem(logPath);
  if (!problem.isEmpty()) {
    error = problem;
    return false;
  }
  if (SameFile(logPath, pdfPath)) {
    error = QStringLiteral("%1 is the log itself; Ledra never writes to a log")
                .arg(PrintableFileName(pdfPath));
    return false;
  }
  // Covers the seal and the older copy alike; an empty path means that one is not in use.
  for (const QString& compared : {sealPath, copyPath}) {
    if (!compared.isEmpty() && SameFile(compared, pdfPath)) {
      error = QStringLiteral("%1 is the file compared with; Ledra never writes to it")
                  .arg(PrintableFileName(pdfPath));
      return false;
    }
  }
  CKAuditReport report;
  CKAuditReport::Options options;
  options.bounds = bounds;
  options.reportTime = std::time(nullptr);
  options.ledraVersion = LEDRA_VERSION;
  // A printed report lists fewer lines than the JSON does; the counts stay whole.
  options.maxListed = 2000;
  int code = 0;
  switch (report.Build(QFile::encodeName(logPath).toStdString(), options, code)) {
    case AuditStatus::kOk:
      break;
    case AuditStatus::kChanged:
      error = QStringLiteral("the file changed while it was being read");
      return false;
    case AuditStatus::kCannotRead:
    case AuditStatus::kFailed:
      // A failure that left no error code is reported as EIO, so the text does not describe error
      // 0.
      error = QString::fromStdString(LoadErrorText(code != 0 ? code : EIO));
      return false;
  }
  // With both paths empty the report simply has no comparison section. If a comparison was asked
  // for and fails, the whole report fails rather than going out without it.
  if ((!sealPath.isEmpty() || !copyPath.isEmpty()) &&
      !AttachComparison(report, logPath, sealPath, copyPath, error))
    return false;
  return AuditReportPdf::Write(report, codePage, pdfPath, error);
}

void CFileReport::OnDocumentUpdated(int) {
  const bool open = !m_document->GetPathName().isEmpty();
  m_frame->SetHandler(
      C::ID_FILE_AUDIT_REPORT,
      open ? std::function<void()>([this] { OnAuditReport(); }) : std::function<void()>());
}

void CFileReport::OnAuditReport() {
  if (m_running) return;
  const QFileInfo log(m_document->GetPathName());
  QFileDialog dialog(m_frame, Title());
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  dialog.setNameFilters({tr("PDF Files (*.pdf)"), tr("All Files (*)")});
  // Added when the name is typed without a suffix: "march" becomes "march.pdf".
  dialog.setDefaultSuffix(QStringLiteral("pdf"));
  dialog.setDirectory(log.absolutePath());
  // For "day.log" this offers "day-audit.pdf".
  dialog.selectFile(log.completeBaseName() + QStringLiteral("-audit.pdf"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  Start(dialog.selectedFiles().constFirst());
}

bool CFileReport::Start(const QString& pdfPath) {
  // Both conditions are tested here again because the dialog runs an event loop, during which the
  // log may be closed or another report started.
  if (m_running || m_document->GetPathName().isEmpty()) return false;
  // Everything the worker needs is copied here on the GUI thread and captured by value, so it
  // never reads m_document or m_view, which may change meanwhile.
  const QString logPath = m_document->GetPathName();
  const PlausibleBounds bounds = m_document->GetBounds();
  const CKCodePage codePage = m_view->GetCodePage();
  const unsigned generation = ++m_generation;
  // Without a source both paths are empty and no comparison is made.
  const auto [sealPath, copyPath] =
      m_comparisonSource ? m_comparisonSource() : std::pair<QString, QString>();
  // The worker only carries this pointer along; it is tested and used in the posted call, on the
  // GUI thread.
  QPointer<CFileReport> self(this);
  CBackgroundJob::PrepareDelivery();
  // A QThread, not a bare thread: the text layout of the PDF uses timers of its thread.
  QThread* thread = QThread::create([self, generation, logPath, pdfPath, bounds, codePage,
                                     sealPath = sealPath, copyPath = copyPath] {
    QString problem;
    bool ok = false;
    // An exception that left the thread's function would end the program. One caught here becomes
    // a failed report with the text for ENOMEM, and the result is still posted, so m_running gets
    // cleared.
    try {
      ok = Write(logPath, pdfPath, bounds, codePage, problem, sealPath, copyPath);
    } catch (const std::exception&) {
      problem = QString::fromStdString(LoadErrorText(ENOMEM));
    }
    // The window may be gone by now; then nobody hears of it.
    CBackgroundJob::PostToGuiThread([self, generation, ok, problem, pdfPath] {
      if (self) self->OnFinished(generation, ok, problem, pdfPath);
    });
  });
  // The thread object has no parent, so it is freed through its own finished signal.
  connect(thread, &QThread::finished, thread, &QObject::deleteLater);
  thread->start();
  // A thread that could not start is neither running nor finished. Its finished signal will not
  // come, so it is deleted by hand, and m_running is still false for the next try.
  if (!thread->isRunning() && !thread->isFinished()) {
    delete thread;
    QMessageBox::warning(m_frame, Title(),
                         tr("Cannot write the audit report: no thread could start."));
    return false;
  }
  // Set after the start without a race: the result arrives through the GUI thread's event queue,
  // which is not served before this method returns.
  m_running = true;
  m_frame->SetMessageText(
      tr("Writing the audit report of %1...").arg(QFileInfo(logPath).fileName()));
  return true;
}

void CFileReport::OnFinished(unsigned generation, bool ok, const QString& problem,
                             const QString& pdfPath) {
  // Only the result of the latest Start counts: with m_generation at 3, a result numbered 2 is
  // dropped before it touches m_running or the status bar.
  if (generation != m_generation) return;
  // Cleared before the message and the signal, so a receiver of reportFinished may call Start
  // again.
  m_running = false;
  m_frame->SetMessageText(QString());
  const QString name = QFileInfo(pdfPath).fileName();
  if (ok) {
    m_frame->GetStatusBar()->showMessage(tr("Audit report written to %1").arg(name),
                                         kDoneMessageMs);
  } else {
    QMessageBox::warning(m_frame, Title(),
                         tr("Cannot write the audit report to %1.\n%2").arg(name, problem));
  }
  emit reportFinished(ok, problem);
}
