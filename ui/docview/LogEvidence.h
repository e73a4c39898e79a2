#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "LineChanges.h"
#include "SealKeys.h"

class CKSeenLog;
class CLedraDoc;
class QTimer;

// The document's evidence over time: what changed in the open log since it was last opened (its
// lines' fingerprints are kept in a folder of the viewer's own, never beside the log), against a
// seal, or against another copy. The changes go to the document (SetLineChanges), where the
// Problems window, the status bar and F8 find them. It only reads logs.
//
// Threads: GUI thread only. Hashing, comparing and the store's files are jobs on detached
// threads (CBackgroundJob::RunDetached), one at a time in the order asked for, so that a seal is
// written before the next open reads it. A job touches only what it was given: the fingerprints
// of the open log (CKSeenLog) belong to the running job and are handed back with its result. A
// job's result for a log no longer shown is dropped by its generation; a job of a log no longer
// shown stops at its next look at the cancel flag (once per 8 MB hashed).
class CLogEvidence : public QObject {
  Q_OBJECT

 public:
  explicit CLogEvidence(CLedraDoc* document);
  ~CLogEvidence() override;

  /// Keeping the fingerprints of the logs opened (on by default). Off: nothing is read from or
  /// written to the folder; on again: the open log is compared and kept now.
  void SetRemembering(bool remember);
  bool IsRemembering() const { return m_remembering; }
  /// The folder of the fingerprints: "seen" in the program's data folder unless set.
  void SetStoreFolder(const QString& folder) { m_storeFolder = folder; }
  QString GetStoreFolder() const { return m_storeFolder; }
  /// How many logs and bytes of fingerprints the folder keeps (the oldest go first).
  void SetStoreBounds(size_t maxLogs, uint64_t maxBytes) {
    m_maxLogs = maxLogs;
    m_maxBytes = maxBytes;
  }
  /// Where the fingerprints of the log at `logPath` are kept.
  QString SealPathOf(const QString& logPath) const;

  /// Removes the fingerprints of the open log; it is not kept again until it is opened again.
  void ForgetLog();
  /// The auditors' public keys a seal's signature is trusted from (the setting Audit/TrustedKeys).
  void SetTrustedKeys(std::vector<SealPublicKey> keys) { m_trustedKeys = std::move(keys); }
  const std::vector<SealPublicKey>& GetTrustedKeys() const { return m_trustedKeys; }
  /// Compares the open log with the seal at `sealPath`, or with the older copy at `copyPath`.
  /// A signed seal whose signature does not hold is refused; who signed is said beside the
  /// changes, and plainly when the key is not among the trusted keys.
  void VerifyWithSeal(const QString& sealPath);
  void CompareWith(const QString& copyPath);
  /// Jobs asked for and not yet ended.
  bool IsBusy() const { return m_running || !m_queue.empty(); }

 signals:
  /// The document's changes were set anew (against what: CLineChanges::Against).
  void compared(int against);
  /// The fingerprints of `logPath` were written to the folder, or removed.
  void stored(const QString& logPath);
  void forgotten(const QString& logPath);
  /// A comparison could not be made; `text` says why (also shown as the file-error warning).
  void refused(const QString& text);
  /// The seen log could not be written to the folder (a full disk, the file size limit); the
  /// log stays open and what was seen is written again later. Not a dialog: it may recur.
  void storeFailed(const QString& text);
  /// All jobs asked for have ended.
  void idle();

 private:
  struct Job {
    std::function<void()> work;  // on the job's thread
    std::function<void()> done;  // on the GUI thread, after work
  };
  void Enqueue(Job job);
  void StartNext();
  void OnReleasing();
  void OnLoaded(const QString& path);
  void OnRowsAppended();
  void StartSince();
  void StartExtend(bool write);
  void Refuse(const QString& text);
  void StoreFailed(int error);

  CLedraDoc* m_document;
  QString m_storeFolder;
  bool m_remembering = true;
  std::deque<Job> m_queue;
  bool m_running = false;
  unsigned m_generation = 0;  // of the log shown; a job's result for another is dropped
  std::shared_ptr<std::atomic<bool>> m_cancel;
  // What was seen of the open log; null while a job has it, before the first look and after
  // Forget.
  std::shared_ptr<CKSeenLog> m_seen;
  std::string m_seenPath;   // of the log it was seen of, as open() takes it
  bool m_seenHeld = false;  // a job has it
  bool m_forgotten = false;
  bool m_dirty = false;        // seen lines not yet written to the folder
  bool m_extendAgain = false;  // lines were appended while a job held it
  bool m_writeAgain = false;
  QTimer* m_writeTimer;
  std::vector<SealPublicKey> m_trustedKeys;
  size_t m_maxLogs;
  uint64_t m_maxBytes;
};
