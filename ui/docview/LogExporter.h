#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>

#include "KCodePage.h"
#include "Totals.h"

class CKRecordset;

// What File > Export writes.
enum class ExportFormat {
  kColumnsCsv,  // the list's column texts, as shown
  kColumnsTsv,
  kColumnsJsonLines,
  kTypedCsv,  // typed values for other tools
  kTypedJsonLines,
  kTotalsCsv,  // the totals of the shown records by one key
};

// Writes the shown records of a log to a file the user chose, on a thread of its own. The file
// is written as a temporary file beside the target and renamed into place only when complete:
// a cancelled or failed export leaves the target as it was and no temporary file behind. The
// log itself is never written: a target that is the log (through any path) is refused.
//
// Threads: Start and Cancel run on the GUI thread; the worker reads the records and checks the
// cancel flag every 4096 records; finished() arrives on the GUI thread. The records must stay
// alive until finished() or until Cancel returns (it waits for the worker).
class CLogExporter : public QObject {
  Q_OBJECT

 public:
  enum Check { kWritable, kTargetIsLog, kTargetNotAFile };
  enum Result { kDone, kCancelled, kFailed };

  struct Job {
    const CKRecordset* log = nullptr;
    std::vector<int> records;  // positions, in the order the list shows them
    ExportFormat format = ExportFormat::kColumnsCsv;
    CKCodePage codePage = CKCodePage::Default();
    QString logPath;  // the open log; the typed export's file column
    TotalsKey totalsKey = TotalsKey::kShift;
    PlausibleBounds bounds;  // of the totals
    QString target;
  };

  explicit CLogExporter(QObject* parent = nullptr);
  ~CLogExporter() override;  // cancels and waits

  /// Whether `target` may be written while `logPath` is open: not when it is the log itself
  /// (also through a link, a relative path or another name of the same file), nor when it is
  /// something else than a file (a folder, a device).
  static Check CheckTarget(const QString& target, const QString& logPath);

  /// Starts writing; false when an export runs or CheckTarget refuses the target.
  bool Start(Job job);
  /// errno of the thread that could not start when Start returned false for that; else 0.
  int StartError() const { return m_startError; }
  void Cancel();
  bool IsRunning() const { return m_thread.joinable(); }
  const QString& GetTarget() const { return m_job.target; }
  uint64_t RecordsDone() const { return m_done.load(std::memory_order_relaxed); }
  uint64_t RecordsTotal() const { return m_job.records.size(); }

 signals:
  /// `problem` says why a failed export failed.
  void finished(int result, const QString& problem);

 private:
  void Run(unsigned generation);
  void OnFinished(unsigned generation, int result, const QString& problem);

  Job m_job;
  std::thread m_thread;
  int m_startError = 0;
  std::atomic<uint64_t> m_done{0};
  std::atomic<bool> m_cancel{false};
  unsigned m_generation = 0;
};
