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
}

void CLedraDoc::SetFollowing(bool follow) {
  if (m_following == follow) return;
  m_following = follow;
  if (!follow && m_tailLoader && !m_readingRest) CancelTail();
  UpdateWatching();
  if (follow) CheckForGrowth();
}

void CLedraDoc::UpdateWatching() {
  const QString path = GetPathName();
  const bool watch = m_following && !m_followStopped && !path.isEmpty();
  const QStringList files = m_watcher->files();
  if (!files.isEmpty() && (!watch || files != QStringList{path})) m_watcher->removePaths(files);
  // A name the watcher cannot take (gone for now) is still looked at by the size check.
  if (watch && m_watcher->files().isEmpty()) m_watcher->addPath(path);
  if (!watch) {
    m_sizeCheck->stop();
  } else if (!m_sizeCheck->isActive()) {
    m_sizeCheck->start();
  }
}

void CLedraDoc::StopFollowing() {
  m_followStopped = true;
  if (m_tailLoader && !m_readingRest) CancelTail();
  UpdateWatching();
}

void CLedraDoc::CheckForGrowth() {
  if (!m_following || m_followStopped || GetPathName().isEmpty() || m_loader) return;
  if (m_tailLoader || m_rescan.joinable() || m_appendsHeld) {
    m_checkAgain = true;
    return;
  }
  m_checkAgain = false;
  // A watch ends when the name is removed or renamed; the file may be back by now.
  if (m_watcher->files().isEmpty()) UpdateWatching();
  StartTail(false);
}

void CLedraDoc::HoldAppends(bool hold) {
  m_appendsHeld = hold;
  if (hold) return;
  if (m_hasHeldTail) {
    m_hasHeldTail = false;
    AppendRows(m_heldTail);
    if (!m_heldRestPath.isEmpty()) emit loaded(std::exchange(m_heldRestPath, QString()));
  }
  // Later: this may be called while the records are being replaced.
  if (m_checkAgain) QTimer::singleShot(0, this, &CLedraDoc::CheckForGrowth);
}

bool CLedraDoc::StartTail(bool restOfOpen) {
  const QString path = restOfOpen ? m_openingPath : GetPathName();
  LoadOptions options;
  options.beforeRead = m_readHook;
  int error = 0;
  CLogLoader* loader = CLogLoader::StartTail(
      FileNameToBytes(path), m_log.GetSource(), m_openSize, options,
      [this](const CLogLoader::Result& result, CKRLog& tail, CKIntegrityReport&) {
        OnTailDone(result, tail);
      },
      error);
  if (loader == nullptr) return false;
  m_tailLoader = loader;
  m_readingRest = restOfOpen;
  return true;
}

void CLedraDoc::CancelTail() {
  if (m_tailLoader) std::exchange(m_tailLoader, nullptr)->Cancel();
  m_readingRest = false;
}

void CLedraDoc::OnTailDone(const CLogLoader::Result& result, CKRLog& tail) {
  m_tailLoader = nullptr;
  const bool rest = std::exchange(m_readingRest, false);
  const QString path = rest ? std::exchange(m_openingPath, QString()) : GetPathName();
  switch (result.code) {
    case kLoadOk:
      if (m_appendsHeld) {
        m_heldTail.Swap(tail);
        m_hasHeldTail = true;
        if (rest) m_heldRestPath = path;
        return;
      }
      AppendRows(tail);
      if (rest) emit loaded(path);
      break;
    case kLoadChanged:
      StopFollowing();
      if (rest) MarkPartial();
      emit changedOnDisk(path);
      return;
    default:
      if (rest) {
        // The rows of the first part stay; why the rest could not be read is worth a word.
        ShowFileError(
            LoadFailureText(path, result.outcome.error != 0 ? result.outcome.error : ENOENT));
        StopFollowing();
        MarkPartial();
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
  // A scan still running is waited for and its report dropped: the next one takes its place.
  const bool dropped = JoinRescan();
  const int countBefore = m_log.GetCount();
  const size_t notesBefore = m_log.GetLineNotes().size();
  UpdateAllViews(kHintAppending);
  m_firstAppended = m_log.AppendTail(tail);
  UpdateAllViews(kHintRowsAppended);
  emit rowsAppended();
  if (dropped || m_firstAppended != countBefore || m_log.GetCount() != countBefore ||
      m_log.GetLineNotes().size() != notesBefore)
    StartRescan();
}

void CLedraDoc::StartRescan() {
  JoinRescan();
  const unsigned generation = ++m_rescanGeneration;
  auto report = std::make_shared<CKIntegrityReport>();
  // The scan goes on with the lines ended since it last ran; the report takes a last line
  // without its line feed too, which the next tail reads again. False without memory (the report
  // of fewer records then stays).
  const auto scan = [this, report] {
    try {
      if (!m_scan) {
        m_scan = std::make_unique<CKIntegrityScan>();
        m_scan->SetBounds(m_bounds);
      }
      m_scanned = m_scan->Add(m_log, m_scanned, m_log.GetSource().lineFeeds);
      m_scan->Snapshot(*report, m_log, m_scanned);
      return true;
    } catch (const std::bad_alloc&) {
      ResetScan();  // it stopped halfway: the next one starts over
      return false;
    }
  };
  try {
    m_rescan = std::thread([this, report, generation, scan] {
      const bool made = scan();
      // The document outlives this thread (it joins it), so `this` is valid here; the call is
      // dropped should the document go before it runs.
      QMetaObject::invokeMethod(
          this,
          [this, report, generation, made] { OnRescanDone(made ? report : nullptr, generation); },
          Qt::QueuedConnection);
    });
  } catch (const std::system_error&) {
    if (scan()) {
      m_integrity = report;
      UpdateAllViews(kHintIntegrityChanged);
    }
  }
}

void CLedraDoc::OnRescanDone(std::shared_ptr<const CKIntegrityReport> report, unsigned generation) {
  // A result for records that have changed since (JoinRescan counted on) is of no use.
  if (generation != m_rescanGeneration) return;
  if (m_rescan.joinable()) m_rescan.join();
  if (report != nullptr) {
    m_integrity = std::move(report);
    UpdateAllViews(kHintIntegrityChanged);
  }
  if (m_checkAgain) CheckForGrowth();
}

void CLedraDoc::ResetScan() {
  m_scan.reset();
  m_scanned = {};
}

bool CLedraDoc::JoinRescan() {
  if (!m_rescan.joinable()) return false;
  // The scan reads memory only: waiting for it is short.
  m_rescan.join();
  ++m_rescanGeneration;
  return true;
}
