#include "LedraDoc.h"

#include <QFileInfo>
#include <cerrno>
#include <utility>

#include "FileName.h"
#include "LineChanges.h"
#include "LogEvidence.h"
#include "Numbers.h"

namespace {

// A file larger than this opens in two steps: this much of it shows at once (about 17,000 rows,
// read in a few milliseconds), and the rest follows.
constexpr uint64_t kFirstPartBytes = uint64_t{4} << 20;

}  // namespace

CLedraDoc::CLedraDoc(QObject* parent)
    : CDocument(parent),
      m_snapshot(std::make_shared<CKLogSnapshot>(std::make_shared<CKRLog>(),
                                                 std::make_shared<CKIntegrityReport>())),
      m_evidence(nullptr),
      m_firstPartBytes(kFirstPartBytes) {
  InitFollowing();
  m_evidence = new CLogEvidence(this);
}

CLedraDoc::~CLedraDoc() {
  if (m_loader) std::exchange(m_loader, nullptr)->Cancel();
  CancelTail();
}

bool CLedraDoc::OnNewDocument() {
  CancelOpen();
  if (!CDocument::OnNewDocument()) return false;
  CKRLog empty;
  ReplaceLog(empty);
  EnterState(LogState::kNone);
  return true;
}

bool CLedraDoc::IsIdle() const {
  return m_loader == nullptr && m_tailLoader == nullptr && !m_rescan.IsRunning() &&
         !m_recheck.IsRunning() && CBackgroundJob::RunningCount() == 0;
}

void CLedraDoc::EnterState(LogState state) {
  const LogState was = std::exchange(m_state, state);
  if (state != LogState::kWhole) m_readProblem.clear();
  if (state == LogState::kChangedOnDisk || state == LogState::kPartial) CancelTail();
  // Until the file is opened whole again, the title says the rows are not all of it.
  if (state == LogState::kPartial) {
    SetTitle(tr("%1 (partial)").arg(QFileInfo(GetPathName()).fileName()));
  } else if (was == LogState::kPartial) {
    SetTitle(QFileInfo(GetPathName()).fileName());
  }
  UpdateWatching();
  if (was != state) emit stateChanged();
  RescanIfCutLineRuleChanged();
}

CKIntegrityScan::CutLastLine CLedraDoc::CutLastLineRule() const {
  const bool followed = m_following && m_state == LogState::kWhole;
  if (followed || m_state == LogState::kReadingRest || m_state == LogState::kPartial)
    return CKIntegrityScan::CutLastLine::kLeaveOut;
  return CKIntegrityScan::CutLastLine::kTakeAsIncomplete;
}

void CLedraDoc::RescanIfCutLineRuleChanged() {
  // Following stopped or started: a cut last line becomes a notice, or stops being one.
  if (m_loader == nullptr && EndsInCutLine() && CutLastLineRule() != m_reportCut) StartRescan();
}

void CLedraDoc::Publish(std::shared_ptr<const CKRLog> log,
                        std::shared_ptr<const CKIntegrityReport> integrity) {
  LogSnapshot before = std::exchange(
      m_snapshot, std::make_shared<CKLogSnapshot>(std::move(log), std::move(integrity)));
  // The last holder frees the records; when that is this thread, a job frees them instead, as
  // a big log takes a while to free.
  if (before.use_count() == 1 && before->GetLog().GetCount() > 0) {
    int error = 0;
    auto* held = new LogSnapshot(std::move(before));
    if (!CBackgroundJob::RunDetached([held] { delete held; }, [] {}, error)) delete held;
  }
}

QString CLedraDoc::PartialNote() const {
  if (!IsPartial()) return QString();
  constexpr double kMegabyte = 1024.0 * 1024.0;
  return tr("partial: %1 records of the file's first %2 MB")
      .arg(QString::fromStdString(FormatGrouped(static_cast<uint64_t>(GetLog().GetCount()))))
      .arg(static_cast<double>(GetLog().GetSource().size) / kMegabyte, 0, 'f', 1);
}

bool CLedraDoc::OnOpenDocument(const QString& path) {
  uint64_t size = 0;
  if (!CheckReadable(path, &size)) return false;
  int error = 0;
  LoadOptions options;
  options.beforeRead = m_readHook;
  const bool twoSteps = size > m_firstPartBytes;
  if (twoSteps) options.maxBytes = m_firstPartBytes;
  // The first part of a file is cut by the reading, a followed file's last line may be half
  // written: neither is a finding.
  const auto cut = twoSteps || m_following ? CKIntegrityScan::CutLastLine::kLeaveOut
                                           : CKIntegrityScan::CutLastLine::kTakeAsIncomplete;
  CLogLoader* loader = CLogLoader::Start(
      FileNameToBytes(path), size, options, m_bounds, cut,
      [this, twoSteps, cut](const CLogLoader::Result& result, CKRLog& log,
                            CKIntegrityReport& integrity) {
        OnLoadDone(result, log, integrity, twoSteps, cut);
      },
      error);
  if (loader == nullptr) {
    // No thread for the load (EAGAIN): the system had no memory for its stack, or no thread to
    // give, which a person reads as memory that is short too.
    ShowFileError(LoadFailureText(path, error == EAGAIN ? ENOMEM : error));
    return false;
  }
  // Only now that the new open runs does the one before it give way, and following with it.
  CancelOpen();
  CancelTail();
  m_recheck.Cancel();
  m_loader = loader;
  m_openingPath = path;
  m_openSize = size;
  return true;
}

void CLedraDoc::CancelOpen() {
  if (m_loader) {
    std::exchange(m_loader, nullptr)->Cancel();
    emit openCancelled(std::exchange(m_openingPath, QString()));
    return;
  }
  if (m_state == LogState::kReadingRest) {
    // The rows of the first part stay; following would read the rest after all, so it stops.
    EnterState(LogState::kPartial);
    emit openStopped(std::exchange(m_openingPath, QString()));
  }
}

QString CLedraDoc::LoadFailureText(const QString& path, int error) {
  return error == ENOMEM ? tr("Not enough memory to open %1").arg(PrintableFileName(path))
                         : CannotOpenText(path, QString::fromStdString(LoadErrorText(error)));
}

uint64_t CLedraDoc::OpenBytesDone() const {
  if (m_loader) return m_loader->BytesDone();
  if (m_state == LogState::kReadingRest && m_tailLoader)
    return m_restFrom + m_tailLoader->BytesDone();
  return 0;
}

uint64_t CLedraDoc::OpenBytesTotal() const {
  return IsOpening() ? m_openSize : 0;
}

bool CLedraDoc::OnSaveDocument(const QString&) {
  return false;
}

void CLedraDoc::ReplaceLog(CKRLog& log, CKIntegrityReport* integrity) {
  emit logReplacing();
  // A tail or a scan of the records going away would not fit the new ones.
  CancelTail();
  m_recheck.Cancel();
  m_rescan.Cancel();
  m_rescanAgain = false;
  m_scan.reset();
  m_tariff.reset();
  m_scanned = {};
  auto records = std::make_shared<CKRLog>();
  records->Swap(log);
  auto report = std::make_shared<CKIntegrityReport>();
  if (integrity != nullptr) report->Swap(*integrity);
  Publish(std::move(records), std::move(report));
  m_lineChanges.reset();
}

void CLedraDoc::SetLineChanges(std::shared_ptr<const CLineChanges> changes) {
  m_lineChanges = std::move(changes);
  UpdateAllViews(kHintIntegrityChanged);
}

void CLedraDoc::OnLoadDone(const CLogLoader::Result& result, CKRLog& log,
                           CKIntegrityReport& integrity, bool firstPart,
                           CKIntegrityScan::CutLastLine cut) {
  m_loader = nullptr;
  const QString path = std::exchange(m_openingPath, QString());
  const int error = result.outcome.error;
  switch (result.code) {
    case kLoadCancelled:
      emit openCancelled(path);
      return;
    case kLoadChanged:
      ShowFileError(tr("%1 changed while it was being read").arg(PrintableFileName(path)));
      emit openFailed(path);
      return;
    case kLoadFailed:
      ShowFileError(LoadFailureText(path, error));
      emit openFailed(path);
      return;
    case kLoadCannotOpen:
      // A name that has become a FIFO or a device since the check is refused as at the check.
      if (error == kErrorNotRegularFile) {
        ShowFileError(CannotOpenText(path, QString::fromStdString(LoadErrorText(error))));
        emit openFailed(path);
        return;
      }
      // A file gone since the check opens as an empty list, as the user asked for it.
      break;
    default:
      break;
  }
  ReplaceLog(log, &integrity);
  m_reportCut = cut;
  SetPathName(path);
  UpdateAllViews(kHintInitialUpdate);
  SetModifiedFlag(false);
  EnterState(LogState::kWhole);
  // The rest of a big file is read like lines appended to it; the open lasts until it is in.
  if (firstPart && result.code == kLoadOk) {
    m_restFrom = GetLog().GetSource().size;
    m_openingPath = path;
    if (StartTail(true)) {
      EnterState(LogState::kReadingRest);
    } else {
      m_openingPath.clear();
      EnterState(LogState::kPartial);
    }
  }
  emit opened(path);
  if (m_state != LogState::kReadingRest) emit loaded(path);
}
