/*
 * Carries an export from the menu command to its closing message. The dialog turns the chosen
 * filter into a format and calls Export, which gathers what the writer needs into one job and
 * starts m_exporter. While that runs, a timer redraws the progress text and an event filter on the
 * application watches for Esc. Both are switched on only after a successful start and off again in
 * OnFinished, which reports the result and emits exportFinished. IsRunning is tested on both ways
 * in, so one export runs at a time.
 */
#include "FileExport.h"

#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <cstring>

#include "CommandTable.h"
#include "LedraDoc.h"
#include "LedraView.h"
#include "MainFrame.h"
#include "StatusBar.h"
#include "TotalsBar.h"
#include "TotalsView.h"

using C = CCommandTable;

namespace {

constexpr int kProgressIntervalMs = 100;
constexpr int kDoneMessageMs = 5000;

QString Title() {
  return C::String(C::AFX_IDS_APP_TITLE);
}

}  // namespace

// The order matters: OnFileExport fills the dialog's filters from this list and uses the position
// of the chosen filter as an index back into it.
const std::vector<CFileExport::Choice>& CFileExport::Choices() {
  static const std::vector<Choice> choices = {
      {"CSV, column texts as shown (*.csv)", ExportFormat::kColumnsCsv},
      {"TSV, column texts as shown (*.tsv)", ExportFormat::kColumnsTsv},
      {"JSON Lines, column texts as shown (*.jsonl)", ExportFormat::kColumnsJsonLines},
      {"Typed CSV for other tools (*.csv)", ExportFormat::kTypedCsv},
      {"Typed JSON Lines for other tools (*.jsonl)", ExportFormat::kTypedJsonLines},
      {"Totals table as CSV (*.csv)", ExportFormat::kTotalsCsv},
  };
  return choices;
}

CFileExport::CFileExport(CMainFrame* frame, CLedraDoc* document, CLedraView* view,
                         CTotalsBar* totals)
    : QObject(frame), m_frame(frame), m_document(document), m_view(view), m_totals(totals) {
  m_progressTimer = new QTimer(this);
  m_progressTimer->setInterval(kProgressIntervalMs);
  connect(m_progressTimer, &QTimer::timeout, this, &CFileExport::ShowProgress);
  connect(&m_exporter, &CLogExporter::finished, this, &CFileExport::OnFinished);
  connect(m_document, &CDocument::updated, this, &CFileExport::OnDocumentUpdated);
}

// qApp is null once the application object is gone. Removing a filter that is not installed does
// nothing, so no test for a running export is needed.
CFileExport::~CFileExport() {
  if (qApp) qApp->removeEventFilter(this);
}

// Runs on every update, whatever the hint, and goes by the path alone: a document without one gets
// an empty handler.
void CFileExport::OnDocumentUpdated(int hint) {
  Q_UNUSED(hint);
  const bool open = !m_document->GetPathName().isEmpty();
  m_frame->SetHandler(C::ID_FILE_EXPORT, open ? std::function<void()>([this] { OnFileExport(); })
                                              : std::function<void()>());
}

std::vector<int> CFileExport::ShownRecords() const {
  return m_view->ShownRecords();
}

void CFileExport::OnFileExport() {
  if (IsRunning()) return;
  // Rows of part of a file: the dialog and the name offered say so.
  const QString partial = m_document->PartialNote();
  QFileDialog dialog(m_frame, partial.isEmpty() ? tr("Export") : tr("Export (%1)").arg(partial));
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setFileMode(QFileDialog::AnyFile);
  QStringList filters;
  for (const Choice& choice : Choices()) filters << QString::fromLatin1(choice.filter);
  dialog.setNameFilters(filters);
  const QFileInfo log(m_document->GetPathName());
  dialog.setDirectory(log.absolutePath());
  // completeBaseName drops only the last suffix: "day.1.log" offers "day.1.csv", or
  // "day.1-partial.csv" when only part of the file was read.
  const QString baseName =
      partial.isEmpty() ? log.completeBaseName() : log.completeBaseName() + tr("-partial");
  dialog.selectFile(baseName + QStringLiteral(".csv"));
  // The name follows the chosen format's extension.
  connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
    // Takes what follows "(*." and cuts the closing bracket: "Totals table as CSV (*.csv)" gives
    // "csv)" and then "csv". A new entry in Choices must end in this same form.
    const QString suffix = filter.section(QStringLiteral("(*."), 1).chopped(1);
    dialog.setDefaultSuffix(suffix);
    const QStringList selected = dialog.selectedFiles();
    if (!selected.isEmpty())
      dialog.selectFile(QFileInfo(selected.first()).completeBaseName() + QLatin1Char('.') + suffix);
  });
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  // The filter, not the extension, decides the format, since three choices share .csv. A filter
  // that is not found gives -1, which std::max turns into the first choice.
  const int choice = static_cast<int>(filters.indexOf(dialog.selectedNameFilter()));
  Export(dialog.selectedFiles().constFirst(), Choices()[std::max(0, choice)].format);
}

bool CFileExport::Export(const QString& target, ExportFormat format) {
  // Tested again although OnFileExport did so: the dialog runs an event loop in between, and this
  // method can also be called directly.
  if (IsRunning()) return false;
  const QString logPath = m_document->GetPathName();
  const QString name = QFileInfo(target).fileName();
  // The target is checked before a job is built, so a refused one starts nothing and emits no
  // exportFinished.
  switch (CLogExporter::CheckTarget(target, logPath)) {
    case CLogExporter::kTargetIsLog:
      QMessageBox::warning(m_frame, Title(),
                           tr("%1 is the log that is open.\nLedra never writes to a log: choose "
                              "another file.")
                               .arg(name));
      return false;
    case CLogExporter::kTargetNotAFile:
      QMessageBox::warning(m_frame, Title(), tr("%1 is not a file.").arg(target));
      return false;
    case CLogExporter::kWritable:
      break;
  }
  CLogExporter::Job job;
  // The rows the list shows and the records they are rows of: one state of the log, which the
  // export writes however the log grows meanwhile.
  job.log = m_view->GetShownLog();
  job.records = ShownRecords();
  // Column texts as shown: the hidden columns stay out, as in Copy Row with Titles.
  for (int column = 0; column < kColumnCount; ++column)
    if (m_view->IsColumnShown(column)) job.columns.push_back(column);
  job.format = format;
  job.codePage = m_view->GetCodePage();
  job.logPath = logPath;
  job.totalsKey = m_totals->GetTotalsView().GetKey();
  job.bounds = m_document->GetBounds();
  job.partialNote = m_document->PartialNote();
  job.target = target;
  // Kept apart from the job, which is moved away on the next line, because OnFinished needs the
  // note as it was when the export began.
  m_exportedPartial = job.partialNote;
  if (!m_exporter.Start(std::move(job))) {
    // No thread for the export (EAGAIN) means no memory for its stack, or no thread to give.
    const int error = m_exporter.StartError() == EAGAIN ? ENOMEM : m_exporter.StartError();
    // A start that fails with error 0 returns false without a message.
    if (error != 0)
      QMessageBox::warning(
          m_frame, Title(),
          tr("Cannot export to %1.\n%2").arg(name, QString::fromLocal8Bit(strerror(error))));
    return false;
  }
  // Installed on the application because key events go to whichever widget has the focus, not to
  // this object.
  qApp->installEventFilter(this);
  m_progressTimer->start();
  // Shows the text at once instead of after the first timer interval.
  ShowProgress();
  return true;
}

// Only passes the request on; the timer and the event filter stay until OnFinished.
void CFileExport::Cancel() {
  m_exporter.Cancel();
}

void CFileExport::ShowProgress() {
  const uint64_t total = m_exporter.RecordsTotal();
  // Holds the count at the total, so the text cannot pass 100%.
  const uint64_t done = std::min(m_exporter.RecordsDone(), total);
  // Multiplies before dividing, as whole numbers would otherwise give 0 until the end: 999 of 1000
  // gives 99. A total of 0 shows 0% and avoids a division by zero.
  const int percent = total == 0 ? 0 : static_cast<int>(done * 100 / total);
  m_frame->SetMessageText(tr("Exporting to %1... %2%  (Esc to cancel)")
                              .arg(QFileInfo(m_exporter.GetTarget()).fileName())
                              .arg(percent));
}

void CFileExport::OnFinished(int result, const QString& problem) {
  // The timer stops before the text is cleared; a warning box runs its own event loop, in which a
  // late tick would write the progress text back.
  m_progressTimer->stop();
  if (qApp) qApp->removeEventFilter(this);
  m_frame->SetMessageText(QString());
  const QString name = QFileInfo(m_exporter.GetTarget()).fileName();
  if (result == CLogExporter::kFailed) {
    QMessageBox::warning(m_frame, Title(), tr("Cannot export to %1.\n%2").arg(name, problem));
  } else if (result == CLogExporter::kDone) {
    QString done = tr("Exported %1 records to %2").arg(m_exporter.RecordsTotal()).arg(name);
    if (!m_exportedPartial.isEmpty()) done += QStringLiteral(" (%1)").arg(m_exportedPartial);
    m_frame->GetStatusBar()->showMessage(done, kDoneMessageMs);
  }
  // Emitted for every result, also one that is neither kFailed nor kDone and so shows no message.
  // After a failure it comes once the warning is closed.
  emit exportFinished(result);
}

bool CFileExport::eventFilter(QObject* watched, QEvent* event) {
  // Esc cancels an export while the main window has the keyboard, not while a dialog or menu has.
  if (event->type() == QEvent::KeyPress && IsRunning() &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
      QApplication::activeModalWidget() == nullptr &&
      QApplication::activePopupWidget() == nullptr) {
    // Gives null for objects that are not widgets, such as a QWindow; their events pass on
    // untouched.
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == m_frame) {
      Cancel();
      // True consumes the key, so the focused widget does not act on the same Esc.
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}
