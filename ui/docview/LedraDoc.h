#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <vector>

#include "BackgroundJob.h"
#include "Document.h"
#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "LoadedCheck.h"
#include "LogLoader.h"
#include "LogSnapshot.h"

class CLineChanges;
class CLogEvidence;

class QFileSystemWatcher;
class QTimer;

// The log document: owns the snapshot of the open file's records and the one way they get
// there, the background open. It only reads: nothing it does writes, creates or removes a file.
//
// A big file opens in two steps: its first part at once, so rows show within moments, then the
// rest, read like lines appended to the file and added at the end. While following is on, lines
// appended to the open file are read the same way (watched, and looked for once a second), and
// the lines already loaded are compared with the file now and then, slowly, in the background
// (an edit in place that lands with an append is no growth: it shows as lines edited on disk).
//
// Threads: GUI thread only. The records are an immutable, shared snapshot (CKLogSnapshot): an
// open, an append or a new integrity report publishes a new one, sharing the records of the
// one before, and every reader on another thread keeps the one it started with. An open runs on
// a CLogLoader's thread into records of the loader's own; a tail is read on a loader's thread
// from a copy of what the records came from; the integrity report of grown records is made on a
// job of the document's own from the snapshot it was started for, and so is the comparison of
// the loaded lines with the file (which sleeps between its slices: its cancel is seen within
// 50 ms). Nothing is ever joined or waited for on the GUI thread.
class CLedraDoc : public CDocument {
  Q_OBJECT

 public:
  /// Where the open log stands. Its transitions are made in EnterState only.
  enum class LogState {
    kNone,           // no file
    kReadingRest,    // the rest of a two-step open is being read
    kWhole,          // all that the file held is in; followed when following is on
    kChangedOnDisk,  // the file changed in a way appending cannot show: following stopped
    kPartial,        // the rest of the file could not be read or was stopped: following stopped
  };

  explicit CLedraDoc(QObject* parent = nullptr);
  ~CLedraDoc() override;  // abandons a running open

  // Also abandons a running open, and empties the records: rows of the last file under
  // "Untitled" would mislead.
  bool OnNewDocument() override;
  /// Starts opening `path` in the background; opened(), openCancelled() or openFailed() tells how
  /// it ended. False, with the file-error warning shown and nothing changed, when `path` fails the
  /// readability check; an open that was running then goes on.
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;  // refuses: returns false, writes nothing

  /// Abandons a running open; the document keeps what it has. While the rest of a two-step
  /// open is read, the rows shown stay and openStopped() tells.
  void CancelOpen();
  bool IsOpening() const { return m_loader != nullptr || m_state == LogState::kReadingRest; }
  const QString& GetOpeningPath() const { return m_openingPath; }
  uint64_t OpenBytesDone() const;
  uint64_t OpenBytesTotal() const;

  LogState GetState() const { return m_state; }
  /// Why the followed file cannot be read now (it is gone or unreadable); empty while it can.
  /// Looked at again with every check; stateChanged() tells when it changes.
  const QString& GetReadProblem() const { return m_readProblem; }
  /// Following the open file's growth; on by default.
  void SetFollowing(bool follow);
  bool IsFollowing() const { return m_following; }
  /// Following has stopped until the file is opened again: it changed on disk in a way that
  /// appending cannot show, or the rest of an open was stopped.
  bool IsFollowStopped() const {
    return m_state == LogState::kChangedOnDisk || m_state == LogState::kPartial;
  }
  /// The rows are the first part of the file only: the rest was stopped or failed.
  bool IsPartial() const { return m_state == LogState::kPartial; }
  /// What an export or a copy made from a partial log says of it: "partial: 17,000 records of
  /// the file's first 4.0 MB"; empty while the log is whole.
  QString PartialNote() const;
  /// Looks for appended lines now, as the file watcher and the size check do.
  void CheckForGrowth();
  /// The first position that the last addition of rows changed or added.
  int GetFirstAppended() const { return m_firstAppended; }
  /// The records end in a line without its line feed. While the file is followed that line is
  /// still being written and no finding; otherwise it carries an incomplete-last-line notice.
  bool EndsInCutLine() const { return GetLog().GetSource().resume < GetLog().GetSource().size; }
  /// For tests: a file larger than this opens in two steps, its first `bytes` first.
  void SetFirstPartBytes(uint64_t bytes) { m_firstPartBytes = bytes; }
  /// For tests: no append, rescan, recheck, open or tail job runs or is on its way.
  bool IsIdle() const;
  /// Compares the lines loaded with what the file holds now, at once and without pauses, as
  /// when a tail finds the file changed (tests; instead of waiting for the next recheck). False
  /// when the log is not followed whole.
  bool RecheckLoadedNow();
  /// While the log is followed whole, its loaded lines are compared with the file now and then;
  /// a comparison is due or runs.
  bool IsRecheckingLoaded() const;

  /// Takes `log` and its integrity report (none: an empty one) in place of the current records.
  void ReplaceLog(CKRLog& log, CKIntegrityReport* integrity = nullptr);

  /// For tests: runs on the reading threads before every read of the file (LoadOptions::
  /// beforeRead), to hold a read as a stalled disk would.
  void SetReadHook(std::function<void(uint64_t offset, size_t bytes)> hook) {
    m_readHook = std::move(hook);
  }

  /// The records and their report as they are now; a reader on another thread holds it.
  LogSnapshot GetSnapshot() const { return m_snapshot; }
  const CKRLog& GetLog() const { return m_snapshot->GetLog(); }
  std::shared_ptr<const CKRLog> GetLogShared() const { return m_snapshot->GetLogShared(); }
  /// What an amount and a duration must stay within (a setting); takes effect at the next open.
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }
  const PlausibleBounds& GetBounds() const { return m_bounds; }
  /// What the integrity scan found in the records; made with them, never on the GUI thread for
  /// a background load. After an append, until the next report is in, it covers the records
  /// before the append.
  const CKIntegrityReport& GetIntegrity() const { return m_snapshot->GetIntegrity(); }
  std::shared_ptr<const CKIntegrityReport> GetIntegrityShared() const {
    return m_snapshot->GetIntegrityShared();
  }

  /// The lines changed against an earlier state of the log (since it was last opened, a seal,
  /// another copy); null when none was compared. Gone with the records they were found in.
  std::shared_ptr<const CLineChanges> GetLineChanges() const { return m_lineChanges; }
  /// Sends kHintIntegrityChanged: the Problems window, the status bar and F8 take them.
  void SetLineChanges(std::shared_ptr<const CLineChanges> changes);
  /// What keeps the logs seen and compares the open one.
  CLogEvidence* GetEvidence() const { return m_evidence; }

 signals:
  /// The records of `path` are the document's, and the views show them; for a big file the
  /// first part of it, loaded() tells when the rest is in.
  void opened(const QString& path);
  /// All that `path` held at its open is in (also right after opened() for a small file).
  void loaded(const QString& path);
  /// The rest of a two-step open of `path` was stopped; the rows shown stay.
  void openStopped(const QString& path);
  /// Rows were added at the end (GetFirstAppended), and the views show them.
  void rowsAppended();
  /// `path` shrank or its loaded bytes changed: nothing shown changes, following stopped.
  void changedOnDisk(const QString& path);
  void openCancelled(const QString& path);
  /// The open of `path` ended without records; the warning has been shown, nothing changed.
  void openFailed(const QString& path);
  /// GetState() changed.
  void stateChanged();
  /// The records are about to give way to another log's (or none).
  void logReplacing();

 private:
  static QString LoadFailureText(const QString& path, int error);
  void OnLoadDone(const CLogLoader::Result& result, CKRLog& log, CKIntegrityReport& integrity,
                  bool firstPart, CKIntegrityScan::CutLastLine cut);
  void EnterState(LogState state);
  void Publish(std::shared_ptr<const CKRLog> log,
               std::shared_ptr<const CKIntegrityReport> integrity);
  // Following (LedraDocFollow.cpp).
  void InitFollowing();
  bool StartTail(bool restOfOpen);
  void OnTailDone(const CLogLoader::Result& result, CKRLog& tail, bool restOfOpen);
  void AppendRows(CKRLog& tail);
  void CancelTail();
  void StartRescan();
  void UpdateWatching();
  CKIntegrityScan::CutLastLine CutLastLineRule() const;
  void RescanIfCutLineRuleChanged();
  // Comparing the loaded lines with the file (LedraDocRecheck.cpp).
  void InitRecheck();
  void UpdateRecheck();
  bool StartRecheck(bool paced);
  void OnEditedOnDisk(const QString& path, std::vector<LoadedEdit> edits);

  LogSnapshot m_snapshot;
  LogState m_state = LogState::kNone;
  std::shared_ptr<const CLineChanges> m_lineChanges;
  CLogEvidence* m_evidence;
  CLogLoader* m_loader = nullptr;  // while an open runs; it deletes itself
  QString m_openingPath;
  std::function<void(uint64_t offset, size_t bytes)> m_readHook;
  PlausibleBounds m_bounds;

  uint64_t m_firstPartBytes;
  CLogLoader* m_tailLoader = nullptr;  // while a tail is read; it deletes itself
  uint64_t m_restFrom = 0;             // bytes of the file that the first part read
  uint64_t m_openSize = 0;             // of the file at the open
  bool m_following = true;
  bool m_checkAgain = false;  // growth was seen while a tail ran
  QString m_readProblem;
  int m_firstAppended = 0;
  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_sizeCheck = nullptr;

  // The integrity report of appended rows is made by one job at a time, from the scan of the
  // records before, which goes on where it stopped; the running job owns the scan.
  CBackgroundJob m_rescan;
  bool m_rescanAgain = false;  // rows were added while it ran
  std::unique_ptr<CKIntegrityScan> m_scan;
  std::shared_ptr<const CKTariff> m_tariff;  // what m_scan's amounts are checked against
  CKIntegrityScan::Position m_scanned;
  // What the report of the current records made of a cut last line.
  CKIntegrityScan::CutLastLine m_reportCut = CKIntegrityScan::CutLastLine::kLeaveOut;

  // One comparison of the loaded lines with the file at a time, of the snapshot it started
  // with; the next is due a while after it ends.
  CBackgroundJob m_recheck;
  QTimer* m_recheckTimer = nullptr;
};
