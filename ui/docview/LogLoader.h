#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>
#include <thread>

#include "IntegrityReport.h"
#include "KRecordset.h"

// Loads a log file on a background thread into a recordset of its own, so that the window keeps
// answering and a cancelled load leaves the open document untouched.
class CLogLoader : public QObject {
  Q_OBJECT

 public:
  explicit CLogLoader(QObject* parent = nullptr);
  ~CLogLoader() override;  // cancels and joins a running load

  /// Starts loading `path`; false when a load is already running.
  bool Start(const QString& path);
  void Cancel();
  bool IsRunning() const { return m_running; }
  const QString& GetPath() const { return m_path; }
  uint64_t BytesDone() const { return m_progress.load(std::memory_order_relaxed); }
  uint64_t BytesTotal() const { return m_total; }
  /// The loaded records, valid after finished(); hand them to CLedraDoc::AdoptLog.
  CKRLog& GetLog() { return *m_log; }
  /// The integrity scan of the loaded records, made on the loader's thread.
  CKIntegrityReport& GetIntegrity() { return m_integrity; }

 signals:
  /// On the GUI thread. `result` is a LoadResult (kLoadOk, kLoadCannotOpen, kLoadCancelled).
  void finished(int result);

 private:
  QString m_path;
  std::unique_ptr<CKRLog> m_log;
  CKIntegrityReport m_integrity;
  std::thread m_thread;
  std::atomic<uint64_t> m_progress{0};
  std::atomic<bool> m_cancel{false};
  uint64_t m_total = 0;
  bool m_running = false;
};
