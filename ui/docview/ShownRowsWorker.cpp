#include "ShownRowsWorker.h"

#include <QMetaObject>
#include <numeric>

#include "ParallelChunks.h"

CShownRowsWorker::CShownRowsWorker(QObject* parent) : QObject(parent) {}

CShownRowsWorker::~CShownRowsWorker() {
  Cancel();
}

void CShownRowsWorker::Cancel() {
  ++m_generation;
  m_cancel = true;
  if (m_worker.joinable()) m_worker.join();
  m_cancel = false;
  m_running = false;
}

void CShownRowsWorker::Start(Request request) {
  Cancel();
  if (request.log == nullptr) return;
  const uint64_t generation = m_generation;
  m_running = true;
  try {
    m_worker =
        std::thread([this, request = std::move(request), generation] { Run(request, generation); });
  } catch (...) {
    // No thread to spare: the work is done here, and delivered as a thread would deliver it.
    Run(request, generation);
  }
}

void CShownRowsWorker::Run(const Request& request, uint64_t generation) {
  std::shared_ptr<std::vector<int32_t>> positions;
  try {
    const CKRecordset& log = *request.log;
    if (request.filter) {
      positions = std::make_shared<std::vector<int32_t>>(
          FilterRecords(log, *request.filter, WorkerCount(), &m_cancel));
    } else {
      positions = std::make_shared<std::vector<int32_t>>(static_cast<size_t>(log.GetCount()));
      std::iota(positions->begin(), positions->end(), 0);
    }
    if (m_cancel) return;
    SortRecords(log, *positions, request.column, request.order, WorkerCount(), &m_cancel);
    if (m_cancel) return;
  } catch (const std::bad_alloc&) {
    positions.reset();  // delivered as no result: the list keeps what it shows
  }
  QMetaObject::invokeMethod(
      this,
      [this, generation, positions] {
        if (generation != m_generation) return;
        m_running = false;
        emit done(positions);
      },
      Qt::QueuedConnection);
}
