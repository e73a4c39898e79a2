#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <thread>

#include "Document.h"
#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LogLoader.h"

class CLineChanges;
class CLogEvidence;

class QFileSystemWatcher;
class QTimer;

// The log document: owns the records of the open file and the one way they get there, the
// background open. It only reads: nothing it does writes, creates or removes a file.
//
// A big file opens in two steps: its first part at once, so rows show within moments, then the
// rest, read like lines appended to the file and added at the end. While following is on, lines
// appended to the open file are read the same way (watched, and looked for once a second).
//
// Threads: GUI thread only. An open runs on a CLogLoader's thread into records of the loader's
// own; the document takes them over in ReplaceLog, on the GUI thread, once the load has finished.
// A tail (the rest of an open, or appended lines) is read on a loader's thread from a copy of
// what the records came from, and added in AppendRows on the GUI thread. Cancelling never waits
// for a loader's thread. The integrity report of grown records is made anew on a thread of the
// document's own that reads m_log; nothing changes m_log while it runs (ReplaceLog and the
// destructor wait for it: it reads memory only).
class CLedraDoc : public CDocument {
  Q_OBJECT

 public:
  explicit CLedraDoc(QObject* parent = nullptr);
  ~CLedraDoc() override;  // abandons a running open

  // Also abandons a running open, and empties m_log: rows of the last file under "Untitled"
  // would mislead.
  bool OnNewDocument() override;
  /// Starts opening `path` in the background; opened(), openCancelled() or openFailed() tells how
  /// it ended. False, with the file-error warning shown and nothing changed, when `path` fails the
  /// readability check; an open that was running then goes on.
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;  // refuses: returns false, writes nothing

  /// Abandons a running open; the document keeps what it has. While the rest of a two-step
  /// open is read, the rows shown stay and openStopped() tells.
  void CancelOpen();
  bool IsOpening() const { return m_loader != nullptr || m_readingRest; }
  const QString& GetOpeningPath() const { return m_openingPath; }
  uint64_t OpenBytesDone() const;
  uint64_t OpenBytesTotal() const;

  /// Following the open file's growth; on by default.
  void SetFollowing(bool follow);
  bool IsFollowing() const { return m_following; }
  /// Following has stopped until the file is opened again: it changed on disk in a way that
  /// appending cannot show, or the rest of an open was stopped.
  bool IsFollowStopped() const { return m_followStopped; }
  /// The rows are the first part of the file only: the rest was stopped or failed.
  bool IsPartial() const { return m_partial; }
  /// Looks for appended lines now, as the file watcher and the size check do.
  void CheckForGrowth();
  /// While held (an export reads the records), appended lines wait to be added.
  void HoldAppends(bool hold);
  /// The first position that the last addition of rows changed or added.
  int GetFirstAppended() const { return m_firstAppended; }
  /// For tests: a file larger than this opens in two steps, its first `bytes` first.
  void SetFirstPartBytes(uint64_t bytes) { m_firstPartBytes = bytes; }

  /// Takes `log` and its integrity report (none: an empty one) in place of the current records,
  /// the one place where they change: the views let go of the old rows first. `log` and
  /// `integrity` receive the old ones.
  void ReplaceLog(CKRLog& log, CKIntegrityReport* integrity = nullptr);

  /// For tests: runs on the reading threads before every read of the file (LoadOptions::
  /// beforeRead), to hold a read as a stalled disk would.
  void SetReadHook(std::function<void(uint64_t offset, size_t bytes)> hook) {
    m_readHook = std::move(hook);
  }

  const CKRLog& GetLog() const { return m_log; }
  /// What an amount and a duration must stay within (a setting); takes effect at the next open.
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }
  const PlausibleBounds& GetBounds() const { return m_bounds; }
  /// What the integrity scan found in m_log; made with it, never on the GUI thread for a
  /// background load.
  const CKIntegrityReport& GetIntegrity() const { return *m_integrity; }
  /// The same report, shared: a reader on another thread keeps the one it started with while the
  /// document takes a newer one.
  std::shared_ptr<const CKIntegrityReport> GetIntegrityShared() const { return m_integrity; }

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

 private:
  static QString LoadFailureText(const QString& path, int error);
  void OnLoadDone(const CLogLoader::Result& result, CKRLog& log, CKIntegrityReport& integrity,
                  bool firstPart);
  // Following (LedraDocFollow.cpp).
  void InitFollowing();
  bool StartTail(bool restOfOpen);
  void OnRescanDone(std::shared_ptr<const CKIntegrityReport> report, unsigned generation);
  void OnTailDone(const CLogLoader::Result& result, CKRLog& tail);
  void AppendRows(CKRLog& tail);
  void CancelTail();
  void StartRescan();
  // Waits for a running scan, whose report is then dropped; false when none ran.
  bool JoinRescan();
  void ResetScan();
  void UpdateWatching();
  void StopFollowing();
  void MarkPartial();

  CKRLog m_log;
  // Replaced, never changed in place: readers on other threads may hold the one before.
  std::shared_ptr<const CKIntegrityReport> m_integrity = std::make_shared<CKIntegrityReport>();
  std::shared_ptr<const CLineChanges> m_lineChanges;
  CLogEvidence* m_evidence;
  CLogLoader* m_loader = nullptr;  // while an open runs; it deletes itself
  QString m_openingPath;
  std::function<void(uint64_t offset, size_t bytes)> m_readHook;
  PlausibleBounds m_bounds;

  uint64_t m_firstPartBytes;
  CLogLoader* m_tailLoader = nullptr;  // while a tail is read; it deletes itself
  bool m_readingRest = false;          // the tail is the rest of an open
  uint64_t m_restFrom = 0;             // bytes of the file that the first part read
  uint64_t m_openSize = 0;             // of the file at the open
  bool m_following = true;
  bool m_followStopped = false;
  bool m_partial = false;
  bool m_checkAgain = false;  // growth was seen while a tail or a scan ran
  bool m_appendsHeld = false;
  CKRLog m_heldTail;
  bool m_hasHeldTail = false;
  QString m_heldRestPath;  // the held tail is the rest of the open of this file
  int m_firstAppended = 0;
  QFileSystemWatcher* m_watcher = nullptr;
  QTimer* m_sizeCheck = nullptr;
  std::thread m_rescan;
  unsigned m_rescanGeneration = 0;
  // The scan the report of appended rows comes from. It takes only lines that have their line
  // feed, which an append never reads again, and goes on where it stopped. The rescan thread
  // owns these while it runs.
  std::unique_ptr<CKIntegrityScan> m_scan;
  CKIntegrityScan::Position m_scanned;
};
