/*
 * Builds the list of record positions to show, either from scratch or by merging new records into
 * an earlier list. MakeRows does the work on whichever thread calls it; Start runs it as a
 * background job and delivers the result through done.
 */
#include "ShownRowsWorker.h"

#include <algorithm>
#include <iterator>
#include <numeric>

#include "ParallelChunks.h"

CShownRowsWorker::CShownRowsWorker(QObject* parent) : QObject(parent) {}

std::shared_ptr<std::vector<int32_t>> CShownRowsWorker::MakeRows(
    const Request& request, const std::atomic<bool>* cancel) {
  try {
    const CKRecordset& log = *request.log;
    const int first = request.base ? request.first : 0;
    std::vector<int32_t> added;
    if (request.filter) {
      added = FilterRecords(log, *request.filter, WorkerCount(), cancel, first);
    } else {
      // A `first` beyond the log's end gives an empty list. With first 300 and 303 records, the
      // list is 300, 301, 302.
      added.resize(static_cast<size_t>(std::max(0, log.GetCount() - first)));
      std::iota(added.begin(), added.end(), first);
    }
    // A cancelled filter may have stopped early, so its result must not be used.
    if (cancel != nullptr && *cancel) return nullptr;
    if (!request.base) {
      SortRecords(log, added, request.column, request.order, WorkerCount(), cancel);
      if (cancel != nullptr && *cancel) return nullptr;
      return std::make_shared<std::vector<int32_t>>(std::move(added));
    }
    // Records from `first` on were read again or are new: their old rows go.
    std::vector<int32_t> kept;
    kept.reserve(request.base->size());
    // copy_if keeps the order of the old rows, which the merge needs to be sorted already.
    std::copy_if(request.base->begin(), request.base->end(), std::back_inserter(kept),
                 [first](int32_t position) { return position < first; });
    return std::make_shared<std::vector<int32_t>>(MergeSortedRecords(
        log, kept, std::move(added), request.column, request.order, WorkerCount()));
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
}

bool CShownRowsWorker::Start(Request request) {
  if (!request.log) return false;
  return m_job.Start([this, request = std::move(request)](
                         const CBackgroundJob::Context& context) -> CBackgroundJob::Apply {
    auto positions = MakeRows(request, &context.cancelled);
    // MakeRows returns null for a cancel and for exhausted memory alike; the flag tells them
    // apart. It also catches a cancel raised during the merge, which is not given the flag.
    if (context.cancelled) return {};
    // Delivered also without rows: memory ran out, and the list keeps what it shows.
    return [this, log = request.log, positions] { emit done(log, positions); };
  });
}
