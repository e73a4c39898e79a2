#include "LogSearch.h"

#include <algorithm>
#include <optional>

#include "ParallelChunks.h"

namespace {

constexpr int kCancelCheckRows = 1024;
// Rows a worker takes at a time in the search for the first match: few enough that a match
// near the start row is soon found, enough that taking them costs nothing.
constexpr int kFirstMatchRun = 2048;

}  // namespace

CLogSearch::CLogSearch(QObject* parent) : QObject(parent) {
  qRegisterMetaType<std::shared_ptr<const std::vector<int>>>();
}

CLogSearch::~CLogSearch() = default;

void CLogSearch::Start(Request request) {
  // Comes before the checks, so a request without a log or a valid pattern still ends the search
  // before it.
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

namespace {

// The pattern a worker tests with: the request's own, or a copy of its own where testing goes
// through state that copies share.
class CWorkerPattern {
 public:
  explicit CWorkerPattern(const CFindPattern& shared) {
    if (shared.HasSharedState()) m_own.emplace(shared.Options(), shared.CodePage());
    m_pattern = m_own ? &*m_own : &shared;
  }
  const CFindPattern* operator->() const { return m_pattern; }

 private:
  std::optional<CFindPattern> m_own;
  const CFindPattern* m_pattern = nullptr;
};

}  // namespace

CBackgroundJob::Apply CLogSearch::Run(const Request& request,
                                      const CBackgroundJob::Context& context) {
  const std::atomic<bool>& cancelled = context.cancelled;
  const auto recordOf = [&request](int row) {
    return request.rows ? (*request.rows)[static_cast<size_t>(row)] : row;
  };
  // A record counted before the log grew is looked up, not searched again.
  const auto rowMatches = [&](int row, CKColumnReader& reader, const CWorkerPattern& pattern) {
    const int record = recordOf(row);
    if (record < request.knownCount) return static_cast<bool>((*request.known)[record]);
    return pattern->RecordMatches(reader, record);
  };
  const int count = request.rowCount;
  const int threads = WorkerCount();

  if (!request.countOnly) {
    // The rows in search order, the k-th being rowAt(k); the workers take runs of them in that
    // order and the lowest k that matches wins, so the first match is the one a serial search
    // finds, however many workers look.
    const int step = request.forward ? 1 : -1;
    int start = request.fromRow;
    if (start < 0 && !request.forward) start = count;
    start = std::clamp(start, -1, request.forward ? count - 1 : count);
    const auto rowAt = [&](int k) {
      int row = static_cast<int>(start + static_cast<long long>(step) * (k + 1));
      if (row >= count) row -= count;
      if (row < 0) row += count;
      return row;
    };
    std::atomic<int> nextRun{0};
    std::atomic<int> best{count};
    // No more workers than runs: a short list is looked through by one.
    const int workers = std::min(threads, (count + kFirstMatchRun - 1) / kFirstMatchRun);
    ForEachChunk(workers, workers, [&](int, int, int) {
      CKColumnReader reader(*request.log);
      const CWorkerPattern pattern(*request.pattern);
      for (;;) {
        const int begin = nextRun.fetch_add(1) * kFirstMatchRun;
        if (begin >= count || begin >= best.load() || cancelled) return;
        const int end = std::min(count, begin + kFirstMatchRun);
        for (int k = begin; k < end; ++k) {
          if (!rowMatches(rowAt(k), reader, pattern)) continue;
          int seen = best.load();
          while (k < seen && !best.compare_exchange_weak(seen, k)) {
          }
          return;
        }
      }
    });
    if (cancelled) return {};
    const int first = best.load();
    if (first >= count) {
      return [this] {
        emit this->found(RecordPos::None(), false);
        emit counted(std::make_shared<const std::vector<int>>());
      };
    }
    const int row = rowAt(first);
    const bool wrapped = request.fromRow >= 0 && (request.forward ? row <= start : row >= start);
    // The rows may grow before the view hears of it: its match is a record.
    context.post([this, position = RecordPos(recordOf(row)), wrapped] {
      emit this->found(position, wrapped);
    });
  }

  // Each part keeps its rows in order; the parts join in order.
  std::vector<std::vector<int>> matches(static_cast<size_t>(threads));
  ForEachChunk(count, threads, [&](int part, int begin, int end) {
    CKColumnReader partReader(*request.log);
    const CWorkerPattern pattern(*request.pattern);
    for (int row = begin; row < end; ++row) {
      if ((row - begin) % kCancelCheckRows == 0 && cancelled) return;
      if (rowMatches(row, partReader, pattern)) matches[static_cast<size_t>(part)].push_back(row);
    }
  });
  if (cancelled) return {};
  auto all = std::make_shared<std::vector<int>>();
  for (const auto& part : matches) all->insert(all->end(), part.begin(), part.end());
  std::shared_ptr<const std::vector<int>> rows = std::move(all);
  return [this, rows] { emit counted(rows); };
}
