#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "BackgroundJob.h"
#include "KRecordset.h"
#include "RecordFilter.h"
#include "RecordSort.h"

// Makes the rows a filter and a sort show: the positions of the records that pass the filter,
// in file order, then sorted; or, for records grown at the end, the rows made before with the
// new records filtered, sorted and merged in, so that work keeps up with a growing log.
//
// Threads: Start, Cancel and the destructor run on the GUI thread; the work is a
// CBackgroundJob that reads only the records and rows the request holds. A newer request
// supersedes an older one; Cancel never waits.
class CShownRowsWorker : public QObject {
  Q_OBJECT

 public:
  struct Request {
    std::shared_ptr<const CKRecordset> log;
    std::optional<RecordFilter> filter;  // none: every record
    int column = 0;
    SortOrder order = SortOrder::kFileOrder;
    // A merge: rows made for the records before `first` (of an older state of `log`, whose
    // records before `first` it shares); only the records from `first` on are looked at.
    std::shared_ptr<const std::vector<int32_t>> base;
    int first = 0;
  };

  explicit CShownRowsWorker(QObject* parent = nullptr);

  /// The rows of `request`, made on the calling thread; none when memory ran out or `cancel`
  /// was raised.
  static std::shared_ptr<std::vector<int32_t>> MakeRows(const Request& request,
                                                        const std::atomic<bool>* cancel);
  /// False when no thread can be started: nothing runs then.
  bool Start(Request request);
  void Cancel() { m_job.Cancel(); }
  bool IsRunning() const { return m_job.IsRunning(); }

 signals:
  /// The positions of the rows to show of `log`, in shown order; none when memory ran out.
  void done(std::shared_ptr<const CKRecordset> log,
            std::shared_ptr<std::vector<int32_t>> positions);

 private:
  CBackgroundJob m_job;
};
