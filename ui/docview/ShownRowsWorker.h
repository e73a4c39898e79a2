#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "KRecordset.h"
#include "RecordFilter.h"
#include "RecordSort.h"

// Makes the rows a filter and a sort show on a big log, off the GUI thread: the positions of
// the records that pass the filter, in file order, then sorted.
//
// Threads: Start, Cancel and the destructor run on the GUI thread. Each request runs on a thread
// of its own (filter and sort on all cores) that only reads the recordset; its result comes back
// as a queued call, dropped once a newer request started or the request was cancelled. A newer
// request supersedes an older one: Start cancels the older first. Cancel joins the thread; the
// work checks the cancel flag every few thousand records, so that is quick. Whoever changes or
// frees the records must Cancel first.
class CShownRowsWorker : public QObject {
  Q_OBJECT

 public:
  struct Request {
    const CKRecordset* log = nullptr;
    std::optional<RecordFilter> filter;  // none: every record
    int column = 0;
    SortOrder order = SortOrder::kFileOrder;
  };

  explicit CShownRowsWorker(QObject* parent = nullptr);
  ~CShownRowsWorker() override;

  void Start(Request request);
  void Cancel();
  bool IsRunning() const { return m_running; }

 signals:
  /// The positions of the rows to show, in shown order; none when memory ran out.
  void done(std::shared_ptr<std::vector<int32_t>> positions);

 private:
  void Run(const Request& request, uint64_t generation);

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<uint64_t> m_generation{0};
  bool m_running = false;
};
