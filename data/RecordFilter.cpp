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

CKTextSearch::CKTextSearch(const CKTextMatcher& matcher, int column) : m_matcher(matcher) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (column >= 0 && c != column) continue;
    // A column of fixed words is searched when one of them matches; a column of numbers when
    // its characters can show the text.
    const std::span<const std::string_view> words = CKColumnReader::Words(c);
    if (!words.empty()) {
      if (std::any_of(words.begin(), words.end(),
                      [&matcher](std::string_view word) { return matcher.Matches(word); }))
        m_columns.push_back(c);
      continue;
    }
    const std::string_view alphabet = CKColumnReader::Alphabet(c);
    if (alphabet.empty() || matcher.CanMatchWithin(alphabet)) m_columns.push_back(c);
  }
  // When each of those columns shows bytes of the read only (and none the text could need from
  // elsewhere), a read without the text rules the record out at once.
  m_readDecides = true;
  for (const int c : m_columns) {
    const std::optional<std::string_view> added = CKColumnReader::AddedBytes(c);
    m_readDecides = m_readDecides && added && !matcher.ShowsAnyOf(*added);
  }
}

bool CKTextSearch::Matches(CKColumnReader& reader, int position) const {
  if (m_readDecides && !m_matcher.Contains(reader.Read(position))) return false;
  for (const int column : m_columns)
    if (m_matcher.Matches(reader.Text(position, column))) return true;
  return false;
}

std::vector<int32_t> FilterRecords(const CKRecordset& log, const RecordFilter& filter, int threads,
                                   const std::atomic<bool>* cancel, int first) {
  first = std::clamp(first, 0, log.GetCount());
  const int count = log.GetCount() - first;
  const bool dated =
      filter.startMin != 0 || filter.startMax != std::numeric_limits<uint64_t>::max();
  std::optional<CKTextSearch> search;
  if (filter.text) search.emplace(*filter.text, filter.textColumn);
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
      if (search && search->Matches(reader, position) == filter.excludeText) continue;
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
