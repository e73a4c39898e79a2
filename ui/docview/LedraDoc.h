#pragma once

#include <functional>

#include "Document.h"
#include "IntegrityReport.h"
#include "KRecordset.h"
#include "LogLoader.h"

// The log document: owns the records of the open file and the one way they get there, the
// background open. It only reads: nothing it does writes, creates or removes a file.
//
// Threads: GUI thread only. An open runs on a CLogLoader's thread into records of the loader's
// own; the document takes them over in ReplaceLog, on the GUI thread, once the load has finished.
// Cancelling never waits for the loader's thread.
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

  /// Abandons a running open; the document keeps what it has.
  void CancelOpen();
  bool IsOpening() const { return m_loader != nullptr; }
  const QString& GetOpeningPath() const { return m_openingPath; }
  uint64_t OpenBytesDone() const { return m_loader ? m_loader->BytesDone() : 0; }
  uint64_t OpenBytesTotal() const { return m_loader ? m_loader->BytesTotal() : 0; }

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
  /// What the integrity scan found in m_log; made with it, never on the GUI thread for a
  /// background load.
  const CKIntegrityReport& GetIntegrity() const { return m_integrity; }

 signals:
  /// The records of `path` are the document's, and the views show them.
  void opened(const QString& path);
  void openCancelled(const QString& path);
  /// The open of `path` ended without records; the warning has been shown, nothing changed.
  void openFailed(const QString& path);

 private:
  void OnLoadDone(const CLogLoader::Result& result, CKRLog& log, CKIntegrityReport& integrity);

  CKRLog m_log;
  CKIntegrityReport m_integrity;
  CLogLoader* m_loader = nullptr;  // while an open runs; it deletes itself
  QString m_openingPath;
  std::function<void(uint64_t offset, size_t bytes)> m_readHook;
};
