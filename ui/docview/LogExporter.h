#pragma once

#include <QObject>
#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <vector>

#include "BackgroundJob.h"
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
// Threads: Start and Cancel run on the GUI thread; the writing is a CBackgroundJob that holds
// the records it writes (a snapshot's) and checks the cancel flag every 4096 records;
// finished() arrives on the GUI thread. Cancel never waits (a write to a stalled disk may last):
// it says finished(kCancelled) at once, and the abandoned job removes its temporary file when
// its write returns.
class CLogExporter : public QObject {
  Q_OBJECT

 public:
  enum Check { kWritable, kTargetIsLog, kTargetNotAFile };
  enum Result { kDone, kCancelled, kFailed };

  struct Job {
    std::shared_ptr<const CKRecordset> log;
    std::vector<int> records;  // positions, in the order the list shows them
    std::vector<int> columns;  // the column texts written, as the list shows them; none: all
    ExportFormat format = ExportFormat::kColumnsCsv;
    CKCodePage codePage = CKCodePage::Default();
    QString logPath;  // the open log; the typed export's file column
    TotalsKey totalsKey = TotalsKey::kShift;
    PlausibleBounds bounds;  // of the totals
    QString partialNote;     // the log is the first part of the file: the totals table says so
    QString target;
    /// For tests: runs on the export's thread before each write, to hold it as a stalled disk
    /// would.
    std::function<void()> beforeWrite;
  };

  explicit CLogExporter(QObject* parent = nullptr);
  ~CLogExporter() override;  // cancels

  /// Whether `target` may be written while `logPath` is open: not when it is the log itself
  /// (also through a link, a relative path or another name of the same file), nor when it is
  /// something else than a file (a folder, a device).
  static Check CheckTarget(const QString& target, const QString& logPath);

  /// Starts writing; false when an export runs or CheckTarget refuses the target.
  bool Start(Job job);
  /// errno of the thread that could not start when Start returned false for that; else 0.
  int StartError() const { return m_startError; }
  void Cancel();
  bool IsRunning() const { return m_job.IsRunning(); }
  const QString& GetTarget() const { return m_target; }
  uint64_t RecordsDone() const { return m_done->load(std::memory_order_relaxed); }
  uint64_t RecordsTotal() const { return m_total; }

 signals:
  /// `problem` says why a failed export failed.
  void finished(int result, const QString& problem);

 private:
  // Writes `job`; the result and its problem. Runs on the job's thread.
  static std::pair<int, QString> Run(const Job& job, std::atomic<uint64_t>& done,
                                     const std::atomic<bool>& cancelled);

  CBackgroundJob m_job;
  QString m_target;
  uint64_t m_total = 0;
  int m_startError = 0;
  std::shared_ptr<std::atomic<uint64_t>> m_done = std::make_shared<std::atomic<uint64_t>>(0);
};
