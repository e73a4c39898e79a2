#include "LogSearch.h"

#include "ParallelChunks.h"

namespace {

constexpr int kCancelCheckRows = 1024;

}  // namespace

CLogSearch::CLogSearch(QObject* parent) : QObject(parent) {
  qRegisterMetaType<std::shared_ptr<const std::vector<int>>>();
}

CLogSearch::~CLogSearch() = default;

void CLogSearch::Start(Request request) {
  Cancel();
  if (request.log == nullptr || !request.pattern || !request.pattern->IsValid()) return;
  if (m_job.Start([this, request](const CBackgroundJob::Context& context) {
        return Run(request, context);
      }))
    return;
  // No thread to spare: the search runs here, and its results come as a job's would.
  const std::atomic<bool> never{false};
  const CBackgroundJob::Context here{never, [](const CBackgroundJob::Apply& apply) { apply(); }};
  if (const CBackgroundJob::Apply apply = Run(request, here)) apply();
}

CBackgroundJob::Apply CLogSearch::Run(const Request& request,
                                      const CBackgroundJob::Context& context) {
  const std::atomic<bool>& cancelled = context.cancelled;
  const auto recordOf = [&request](int row) {
    return request.rows ? (*request.rows)[static_cast<size_t>(row)] : row;
  };
  const auto rowMatches = [&](int row, CKColumnReader& reader) {
    const int record = recordOf(row);
    if (record < request.knownCount) return static_cast<bool>((*request.known)[record]);
    return request.pattern->RecordMatches(reader, record);
  };
  const int count = request.rowCount;
  CKColumnReader reader(*request.log);

  if (!request.countOnly) {
    int found = -1;
    bool wrapped = false;
    const int step = request.forward ? 1 : -1;
    int row = request.fromRow;
    if (row < 0 && !request.forward) row = count;
    for (int visited = 0; visited < count; ++visited) {
      row += step;
      if (row >= count || row < 0) {
        row = request.forward ? 0 : count - 1;
        wrapped = request.fromRow >= 0;
      }
      if (visited % kCancelCheckRows == 0 && cancelled) return {};
      if (rowMatches(row, reader)) {
        found = row;
        break;
      }
    }
    if (found < 0) {
      return [this] {
        emit this->found(RecordPos::None(), false);
        emit counted(std::make_shared<const std::vector<int>>());
      };
    }
    // The rows may grow before the view hears of it: its match is a record.
    context.post([this, position = RecordPos(recordOf(found)), wrapped] {
      emit this->found(position, wrapped);
    });
  }

  // Each part keeps its rows in order; the parts join in order.
  const int parts = WorkerCount();
  std::vector<std::vector<int>> matches(static_cast<size_t>(parts));
  ForEachChunk(count, parts, [&](int part, int begin, int end) {
    CKColumnReader partReader(*request.log);
    for (int row = begin; row < end; ++row) {
      if ((row - begin) % kCancelCheckRows == 0 && cancelled) return;
      if (rowMatches(row, partReader)) matches[static_cast<size_t>(part)].push_back(row);
    }
  });
  if (cancelled) return {};
  auto all = std::make_shared<std::vector<int>>();
  for (const auto& part : matches) all->insert(all->end(), part.begin(), part.end());
  std::shared_ptr<const std::vector<int>> rows = std::move(all);
  return [this, rows] { emit counted(rows); };
}
