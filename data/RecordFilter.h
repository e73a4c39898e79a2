#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <vector>

#include "ColumnReader.h"
#include "KRecordset.h"
#include "TextMatcher.h"

enum class StatusChoice : int {
  kAll = 0,
  kGood,
  kNotGood,
  kLengthMismatch,
  kChecksumMismatch,
  kWithFindings,
};

// Which records a filtered list shows. Status and start stamp are read through the recordset's
// accessors; only a text condition rebuilds records.
struct RecordFilter {
  StatusChoice status = StatusChoice::kAll;
  // Consulted for StatusChoice::kWithFindings, from several threads at once; none: no record has
  // findings.
  std::function<bool(int position)> hasFindings;
  std::optional<CKTextMatcher> text;
  int textColumn = -1;  // -1: any column
  bool excludeText = false;
  // Start stamps (StampValue) from `startMin` to `startMax`, both included.
  uint64_t startMin = 0;
  uint64_t startMax = std::numeric_limits<uint64_t>::max();

  bool IsEmpty() const {
    return status == StatusChoice::kAll && !text && startMin == 0 &&
           startMax == std::numeric_limits<uint64_t>::max();
  }
};

/// The positions of the records that pass `filter`, in file order; parallel on `threads`. A
/// raised `cancel` (read every few thousand records) ends the work early with partial positions.
/// Only the records from `first` on are looked at (those a growing log added).
std::vector<int32_t> FilterRecords(const CKRecordset& log, const RecordFilter& filter, int threads,
                                   const std::atomic<bool>* cancel = nullptr, int first = 0);

// A text looked for in the column texts of records (one column, or any of them for -1), read
// from the stored reads: only the columns that can show the text are read, and a read that does
// not hold it rules a record out at once where that is sure. Const, so any number of threads may
// use it, each with a reader of its own.
class CKTextSearch {
 public:
  CKTextSearch(const CKTextMatcher& matcher, int column);
  bool Matches(CKColumnReader& reader, int position) const;
  const std::vector<int>& GetColumns() const { return m_columns; }

 private:
  CKTextMatcher m_matcher;
  std::vector<int> m_columns;
  bool m_readDecides = false;
};

/// Whether the record's column texts (one column, or any of them for `column` -1) match.
bool RecordTextMatches(const UsageRecord& record, const CKTextMatcher& matcher, int column);
