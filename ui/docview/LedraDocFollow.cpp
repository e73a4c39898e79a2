// Following the open file: the rest of a two-step open and lines appended later are read as a
// tail on a loader's thread and added at the end on the GUI thread; the integrity report is then
// brought up to date off the GUI thread, the scan going on where it stopped.
#include <QFileSystemWatcher>
#include <QMetaObject>
#include <QTimer>
#include <cerrno>
#include <memory>
#include <system_error>
#include <utility>

#include "FileName.h"
#include "IntegrityScan.h"
#include "LedraDoc.h"
#include "Tariff.h"

namespace {

// The watcher tells of most writes at once; this slow look at the file catches what it misses
// (a file system without notifications, a watch lost to a rename) within a second.
constexpr int kSizeCheckMs = 1000;

}  // namespace

void CLedraDoc::InitFollowing() {
  m_watcher = new QFileSystemWatcher(this);
  connect(m_watcher, &QFileSystemWatcher::fileChanged, this, &CLedraDoc::CheckForGrowth);
  m_sizeCheck = new QTimer(this);
  m_sizeCheck->setInterval(kSizeCheckMs);
  connect(m_sizeCheck, &QTimer::timeout, this, &CLedraDoc::CheckForGrowth);
  InitRecheck();
}

void CLedraDoc::SetFollowing(bool follow) {
  if (m_following == follow) return;
  m_following = follow;
  if (!follow && m_state != LogState::kReadingRest) CancelTail();
  UpdateWatching();
  if (follow) CheckForGrowth();
  RescanIfCutLineRuleChanged();
}

void CLedraDoc::UpdateWatching() {
  const QString path = GetPathName();
  const bool watch = m_following && !path.isEmpty() &&
                     (m_state == LogState::kWhole || m_state == LogState::kReadingRest);
  const QStringList files = m_watcher->files();
  if (!files.isEmpty() && (!watch || files != QStringList{path})) m_watcher->removePaths(files);
  // A name the watcher cannot take (gone for now) is still looked at by the size check.
  if (watch && m_watcher->files().isEmpty()) m_watcher->addPath(path);
  if (!watch) {
    m_sizeCheck->stop();
  } else if (!m_sizeCheck->isActive()) {
    m_sizeCheck->start();
  }
  UpdateRecheck();
}

void CLedraDoc::CheckForGrowth() {
  if (!m_following || m_state != LogState::kWhole || GetPathName().isEmpty() || m_loader) return;
  if (m_tailLoader) {
    m_checkAgain = true;
    return;
  }
  m_checkAgain = false;
  // A watch ends when the name is removed or renamed; the file may be back by now.
  if (m_watcher->files().isEmpty()) UpdateWatching();
  StartTail(false);
}

bool CLedraDoc::StartTail(bool restOfOpen) {
  const QString path = restOfOpen ? m_openingPath : GetPathName();
  LoadOptions options;
  options.beforeRead = m_readHook;
  int error = 0;
  CLogLoader* loader = CLogLoader::StartTail(
      FileNameToBytes(path), GetLog().GetSource(), m_openSize, options,
      [this, restOfOpen](const CLogLoader::Result& result, CKRLog& tail, CKIntegrityReport&) {
        OnTailDone(result, tail, restOfOpen);
      },
      error);
  if (loader == nullptr) return false;
  m_tailLoader = loader;
  return true;
}

void CLedraDoc::CancelTail() {
  if (m_tailLoader) std::exchange(m_tailLoader, nullptr)->Cancel();
}

void CLedraDoc::OnTailDone(const CLogLoader::Result& result, CKRLog& tail, bool restOfOpen) {
  m_tailLoader = nullptr;
  const QString path = restOfOpen ? std::exchange(m_openingPath, QString()) : GetPathName();
  // A file gone or unreadable for now is looked at again with the next check; meanwhile the
  // window says so.
  const QString problem = result.code == kLoadOk || result.code == kLoadChanged || restOfOpen
                              ? QString()
                              : QString::fromStdString(LoadErrorText(
                                    result.outcome.error != 0 ? result.outcome.error : ENOENT));
  if (problem != m_readProblem) {
    m_readProblem = problem;
    emit stateChanged();
  }
  switch (result.code) {
    case kLoadOk:
      AppendRows(tail);
      if (restOfOpen) {
        EnterState(LogState::kWhole);
        emit loaded(path);
      }
      break;
    case kLoadChanged:
      EnterState(restOfOpen ? LogState::kPartial : LogState::kChangedOnDisk);
      emit changedOnDisk(path);
      // Which lines changed, at once: the tail's look tells only that something did.
      if (!restOfOpen) StartRecheck(false);
      return;
    default:
      if (restOfOpen) {
        // The rows of the first part stay; why the rest could not be read is worth a word.
        ShowFileError(
            LoadFailureText(path, result.outcome.error != 0 ? result.outcome.error : ENOENT));
        EnterState(LogState::kPartial);
        emit openStopped(path);
        return;
      }
      // A file gone or unreadable for now is looked at again with the next check.
      break;
  }
  if (m_checkAgain) CheckForGrowth();
}

void CLedraDoc::AppendRows(CKRLog& tail) {
  if (!tail.GetSource().isTail) {
    tail.Clear();  // nothing was appended
    return;
  }
  // A newer snapshot shares the records of the one before; whoever reads that one goes on.
  auto grown = std::make_shared<CKRLog>();
  grown->ShareFrom(GetLog());
  const int countBefore = grown->GetCount();
  const size_t notesBefore = grown->GetNoteCount();
  m_firstAppended = grown->AppendTail(tail);
  const bool changed = m_firstAppended != countBefore || grown->GetCount() != countBefore ||
                       grown->GetNoteCount() != notesBefore;
  Publish(std::move(grown), GetIntegrityShared());
  UpdateAllViews(kHintRowsAppended);
  emit rowsAppended();
  if (changed) StartRescan();
}

void CLedraDoc::StartRescan() {
  if (m_rescan.IsRunning()) {
    m_rescanAgain = true;
    return;
  }
  m_rescanAgain = false;
  // A new scan (of a log opened anew) takes the tariff inferred from the log on the job.
  if (!m_scan) {
    m_scan = std::make_unique<CKIntegrityScan>();
    m_scan->SetBounds(m_bounds);
    m_tariff.reset();
  }
  // The job owns the scan while it runs and hands it back with the report; a job whose result
  // is dropped (another log came) takes the scan with it.
  struct Work {
    std::shared_ptr<const CKRLog> log;
    std::unique_ptr<CKIntegrityScan> scan;
    CKIntegrityScan::Position scanned;
    std::shared_ptr<CKIntegrityReport> report;
    std::shared_ptr<const CKTariff> tariff;
  };
  auto work = std::make_shared<Work>();
  work->log = GetLogShared();
  const CKIntegrityScan::CutLastLine cut = CutLastLineRule();
  work->scan = std::move(m_scan);
  work->scanned = m_scanned;
  work->tariff = m_tariff;
  const bool started =
      m_rescan.Start([this, work, cut](const CBackgroundJob::Context&) -> CBackgroundJob::Apply {
        // The scan takes only lines that have their line feed, which an append never reads again,
        // and goes on where it stopped; the report takes a last line without its line feed too.
        bool made = false;
        try {
          work->report = std::make_shared<CKIntegrityReport>();
          if (!work->tariff)
            work->tariff = std::make_shared<const CKTariff>(InferTariff(*work->log));
          // The amounts of the records the scan takes now, checked on a few threads.
          const uint64_t lastLine = work->log->GetSource().lineFeeds;
          int to = work->scanned.record;
          while (to < work->log->GetCount() && work->log->GetLineNumber(to) <= lastLine) ++to;
          std::vector<TariffHit> hits;
          CheckTariffRange(*work->tariff, *work->log, work->scanned.record, to, hits);
          work->scan->TakeTariffHits(std::move(hits));
          work->scanned = work->scan->Add(*work->log, work->scanned, lastLine);
          work->scan->Snapshot(*work->report, *work->log, work->scanned, cut);
          made = true;
        } catch (const std::bad_alloc&) {
          // It stopped halfway: the next one starts over; the report of fewer records stays.
          work->scan.reset();
          work->scanned = {};
        }
        return [this, work, made, cut] {
          m_scan = std::move(work->scan);
          m_scanned = work->scanned;
          m_tariff = work->tariff;
          // The report is of the records the job started from; rows appended since are in the next.
          if (made) {
            m_reportCut = cut;
            Publish(GetLogShared(), work->report);
            UpdateAllViews(kHintIntegrityChanged);
          }
          if (m_rescanAgain) {
            StartRescan();
          } else {
            RescanIfCutLineRuleChanged();
          }
        };
      });
  if (!started) {
    // No thread: the report of fewer records stays until the next append tries again.
    m_scan = std::move(work->scan);
    m_tariff = work->tariff;
  }
}
