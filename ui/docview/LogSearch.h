#pragma once

#include <QObject>
#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "BackgroundJob.h"
#include "FindPattern.h"
#include "KRecordset.h"
#include "LogPlacesMeta.h"

// Searches the shown rows of the log list for a find pattern, off the GUI thread: first the
// next (or previous) matching row from a given row on, wrapping, then every matching row, for
// the count.
//
// Threads: Start, Cancel and the destructor run on the GUI thread. Each search is a
// CBackgroundJob, both its steps on all cores: the first match by workers that take runs of rows
// in search order (the lowest match wins), then the count by parts of the rows. It only reads
// the records and rows it was given, which it holds, and its results are dropped once a newer
// search started or the search was cancelled. Cancel never waits; the work checks the flag every
// 1024 rows (every run of rows in the first step).
class CLogSearch : public QObject {
  Q_OBJECT

 public:
  struct Request {
    std::shared_ptr<const CKRecordset> log;
    std::shared_ptr<const std::vector<int32_t>> rows;  // none: every record, in file order
    int rowCount = 0;
    std::shared_ptr<const CFindPattern> pattern;
    int fromRow = -1;  // the search begins after it (before it, backwards); -1: at an end
    bool forward = true;
    bool countOnly = false;
    // Of the records before `knownCount`, those set in `known` match, looked up instead of
    // searched: rows grown by appended records are counted by searching the new records only.
    std::shared_ptr<const std::vector<bool>> known;
    int knownCount = 0;
  };

  explicit CLogSearch(QObject* parent = nullptr);
  ~CLogSearch() override;

  void Start(Request request);
  void Cancel() { m_job.Cancel(); }
  bool IsRunning() const { return m_job.IsRunning(); }

 signals:
  /// The record of the first matching row in the search direction; none when no row matches.
  /// `wrapped`: the search passed the end (or the start) of the list to get there.
  void found(RecordPos position, bool wrapped);
  /// Every matching row, top to bottom.
  void counted(std::shared_ptr<const std::vector<int>> rows);

 private:
  CBackgroundJob::Apply Run(const Request& request, const CBackgroundJob::Context& context);

  CBackgroundJob m_job;
};
