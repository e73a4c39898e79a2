#include "RecordFilter.h"

#include <algorithm>

#include "ColumnReader.h"
#include "ColumnTexts.h"
#include "ParallelChunks.h"

namespace {

constexpr int kCancelCheckRecords = 4096;

bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

bool StatusPasses(const CKRecordset& log, const RecordFilter& filter, int position) {
  const uint8_t status = log.GetStatus(position);
  switch (filter.status) {
    case StatusChoice::kAll:
      return true;
    case StatusChoice::kGood:
      return status == 0;
    case StatusChoice::kNotGood:
      return status != 0;
    case StatusChoice::kLengthMismatch:
      return status == 1;
    case StatusChoice::kChecksumMismatch:
      return status == 2;
    case StatusChoice::kWithFindings:
      return filter.hasFindings && filter.hasFindings(position);
  }
  return true;
}

}  // namespace

bool RecordTextMatches(const UsageRecord& record, const CKTextMatcher& matcher, int column) {
  char buffer[kColumnTextSize];
  if (column >= 0) return matcher.Matches(ColumnText(record, column, buffer));
  for (int c = 0; c < kColumnCount; ++c)
    if (matcher.Matches(ColumnText(record, c, buffer))) return true;
  return false;
}

std::vector<int32_t> FilterRecords(const CKRecordset& log, const RecordFilter& filter, int threads,
                                   const std::atomic<bool>* cancel, int first) {
  first = std::clamp(first, 0, log.GetCount());
  const int count = log.GetCount() - first;
  const bool dated =
      filter.startMin != 0 || filter.startMax != std::numeric_limits<uint64_t>::max();
  // The columns the text can be found in: a column of numbers never shows a letter.
  std::vector<int> columns;
  if (filter.text) {
    for (int column = 0; column < kColumnCount; ++column) {
      if (filter.textColumn >= 0 && column != filter.textColumn) continue;
      const std::string_view alphabet = CKColumnReader::Alphabet(column);
      if (alphabet.empty() || filter.text->CanMatchWithin(alphabet)) columns.push_back(column);
    }
  }
  std::vector<std::vector<int32_t>> parts(static_cast<size_t>(std::max(1, threads)));
  ForEachChunk(count, threads, [&](int chunk, int begin, int end) {
    std::vector<int32_t>& out = parts[static_cast<size_t>(chunk)];
    CKColumnReader reader(log);
    for (int position = first + begin; position < first + end; ++position) {
      if ((position - first - begin) % kCancelCheckRecords == 0 && IsCancelled(cancel)) return;
      if (!StatusPasses(log, filter, position)) continue;
      if (dated) {
        const uint64_t start = StampValue(log.GetStart(position));
        if (start < filter.startMin || start > filter.startMax) continue;
      }
      if (filter.text) {
        bool matches = false;
        for (const int column : columns) {
          if (filter.text->Matches(reader.Text(position, column))) {
            matches = true;
            break;
          }
        }
        if (matches == filter.excludeText) continue;
      }
      out.push_back(position);
    }
  });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<int32_t> positions;
  positions.reserve(total);
  for (const auto& part : parts) positions.insert(positions.end(), part.begin(), part.end());
  return positions;
}
