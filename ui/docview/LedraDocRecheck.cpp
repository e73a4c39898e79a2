// Comparing the lines loaded with the file while it is followed. A tail only looks at the last
// bytes loaded and at samples of the big reads; an edit in place elsewhere that lands together
// with an append would go unseen. So a job reads the loaded part again now and then, slowly (at
// most a few percent of one core), and compares it with the records of the snapshot it started
// with. A changed line becomes a line-edited finding with both texts, and following stops: the
// rows keep what was loaded until the log is opened again.
#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QTimer>
#include <memory>
#include <utility>

#include "FileName.h"
#include "LedraDoc.h"
#include "LineChanges.h"
#include "LineComparison.h"
#include "OpenFile.h"

namespace {

// The next comparison starts this long after one ends; one of a 1 GB log takes under a minute
// at the pace (RecheckPace), so it is compared again at least once a minute.
constexpr int kRecheckIntervalMs = 5000;

struct RecheckResult {
  std::vector<LoadedEdit> edits;
};

}  // namespace

void CLedraDoc::InitRecheck() {
  m_recheckTimer = new QTimer(this);
  m_recheckTimer->setSingleShot(true);
  m_recheckTimer->setInterval(kRecheckIntervalMs);
  connect(m_recheckTimer, &QTimer::timeout, this, [this] { StartRecheck(true); });
}

bool CLedraDoc::IsRecheckingLoaded() const {
  return m_recheckTimer->isActive() || m_recheck.IsRunning();
}

bool CLedraDoc::RecheckLoadedNow() {
  return m_state == LogState::kWhole && StartRecheck(false);
}

void CLedraDoc::UpdateRecheck() {
  const bool due = m_following && m_state == LogState::kWhole && !GetPathName().isEmpty();
  if (due) {
    if (!m_recheck.IsRunning() && !m_recheckTimer->isActive()) m_recheckTimer->start();
    return;
  }
  m_recheckTimer->stop();
  // The comparison that a tail started when it found the file changed goes on: it tells what.
  if (!m_following || m_state != LogState::kChangedOnDisk) m_recheck.Cancel();
}

bool CLedraDoc::StartRecheck(bool paced) {
  m_recheckTimer->stop();
  if (!m_following || GetPathName().isEmpty() || m_loader != nullptr) return false;
  if (paced && m_state != LogState::kWhole) return false;
  const QString path = GetPathName();
  RecheckPace pace;
  if (!paced) pace.bytesPerSecond = 0;
  auto result = std::make_shared<RecheckResult>();
  const bool started = m_recheck.Start(
      [this, log = GetLogShared(), name = FileNameToBytes(path).toStdString(), path, pace,
       result](const CBackgroundJob::Context& context) -> CBackgroundJob::Apply {
        int error = 0;
        struct stat info {};
        const int fd = OpenRegularFile(name.c_str(), error, &info);
        // Another file under the name, or none, is the tail's to tell.
        if (fd >= 0) {
          const CKRecordset::Source& source = log->GetSource();
          if (static_cast<uint64_t>(info.st_dev) == source.device &&
              static_cast<uint64_t>(info.st_ino) == source.inode) {
            try {
              CKLoadedCheck check(fd, *log);
              check.Run(pace, &context.cancelled, error);
              result->edits = check.GetEdits();
            } catch (const std::bad_alloc&) {
              result->edits.clear();  // looked at again next time
            }
          }
          ::close(fd);
        }
        return [this, path, result] {
          if (path != GetPathName()) return;
          if (!result->edits.empty()) {
            OnEditedOnDisk(path, std::move(result->edits));
            return;
          }
          UpdateRecheck();
        };
      });
  // No thread: looked at again when the next one is due.
  if (!started) UpdateRecheck();
  return started;
}

void CLedraDoc::OnEditedOnDisk(const QString& path, std::vector<LoadedEdit> edits) {
  auto changes = std::make_shared<CLineChanges>(CLineChanges::kWhileOpen, std::string(),
                                                PrintableFileName(QFileInfo(path).fileName()));
  std::vector<LineChange> rows;
  rows.reserve(edits.size());
  for (LoadedEdit& edit : edits) {
    rows.push_back({LineChangeKind::kEdited, edit.line, edit.line});
    changes->AddOldText(edit.line, std::move(edit.loaded));
    changes->AddNewText(edit.line, std::move(edit.now));
  }
  changes->Take(rows, GetLog().GetSource().lineFeeds, 0, false);
  changes->Place(GetLog());
  SetLineChanges(std::move(changes));
  if (m_state == LogState::kWhole) {
    EnterState(LogState::kChangedOnDisk);
    emit changedOnDisk(path);
  }
}
