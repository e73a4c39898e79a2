#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "FindPattern.h"
#include "KRecordset.h"

// Searches the shown rows of the log list for a find pattern, off the GUI thread: first the
// next (or previous) matching row from a given row on, wrapping, then every matching row, for
// the count.
//
// Threads: Start, Cancel and the destructor run on the GUI thread. Each search runs on a thread
// of its own (the count on all cores); it only reads the recordset and its own snapshot of the
// rows, and reports back through queued calls that are dropped once a newer search started or
// the search was cancelled. Cancel joins the thread; the worker checks the cancel flag every
// 1024 rows, so that is quick. Whoever frees the records must Cancel first.
class CLogSearch : public QObject {
  Q_OBJECT

 public:
  struct Request {
    const CKRecordset* log = nullptr;
    std::shared_ptr<const std::vector<int32_t>> rows;  // none: every record, in file order
    int rowCount = 0;
    std::shared_ptr<const CFindPattern> pattern;
    int fromRow = -1;  // the search begins after it (before it, backwards); -1: at an end
    bool forward = true;
    bool countOnly = false;
  };

  explicit CLogSearch(QObject* parent = nullptr);
  ~CLogSearch() override;

  void Start(Request request);
  void Cancel();
  bool IsRunning() const { return m_running; }

 signals:
  /// The first matching row in the search direction; -1 when no row matches. `wrapped`: the
  /// search passed the end (or the start) of the list to get there.
  void found(int row, bool wrapped);
  /// Every matching row, top to bottom.
  void counted(std::shared_ptr<const std::vector<int>> rows);

 private:
  void Run(const Request& request, uint64_t generation);

  std::thread m_worker;
  std::atomic<bool> m_cancel{false};
  std::atomic<uint64_t> m_generation{0};
  bool m_running = false;
};
