#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnReader.h"
#include "KRecordset.h"
#include "PatternMatcher.h"
#include "TextMatcher.h"

enum class StatusChoice : int {
  kAll = 0,
  kGood,
  kNotGood,
  kLengthMismatch,
  kChecksumMismatch,
  kWithFindings,
  kWithEvidence,
};

/// A text that one column of a record (or, for `column` -1, any of them) must show, or with
/// `exclude` must not; with `pattern` a regular expression instead of `matcher`.
struct TextCondition {
  CKTextMatcher matcher;
  int column = -1;
  bool exclude = false;
  std::shared_ptr<const CKPatternMatcher> pattern = nullptr;
};

/// The --status words of ledra-cli for each choice: good, bad, length, checksum, findings,
/// evidence; nullopt for another word.
std::optional<StatusChoice> FindStatusChoice(std::string_view word);

// Which records a filtered list shows: those that meet every condition given. A condition of
// several values of one field holds when the record has one of them. Status and start stamp are
// read through the recordset's accessors; only a text condition rebuilds records.
struct RecordFilter {
  // One of them holds (kAll holds for every record); none: any status.
  std::vector<StatusChoice> statuses;
  // Consulted for StatusChoice::kWithFindings and kWithEvidence, from several threads at once;
  // none: no record has findings (evidence).
  std::function<bool(int position)> hasFindings;
  std::function<bool(int position)> hasEvidence;
  // Fields that must hold one of these values exactly; none: any.
  std::vector<std::string> memberIds;  // Member ID., as written in the log
  std::vector<uint8_t> clients;        // Client (the station)
  std::vector<uint32_t> empIds;
  std::vector<uint32_t> shiftIds;
  std::vector<uint8_t> serviceNos;
  std::vector<TextCondition> texts;  // all of them must hold
  // Start stamps (StampValue) from `startMin` to `startMax`, both included.
  uint64_t startMin = 0;
  uint64_t startMax = std::numeric_limits<uint64_t>::max();

  /// Whether some record may fail the status condition.
  bool ChoosesStatus() const;
  /// Whether the status condition asks for findings or evidence (known after a scan).
  bool UsesFindings() const;
  bool IsEmpty() const {
    return !ChoosesStatus() && texts.empty() && startMin == 0 &&
           startMax == std::numeric_limits<uint64_t>::max() && memberIds.empty() &&
           clients.empty() && empIds.empty() && shiftIds.empty() && serviceNos.empty();
  }
};

/// Whether a record of line status `lineStatus` (0 good, 1 length, 2 checksum) at `position`
/// meets one of the filter's status choices; findings and evidence are asked of the filter.
bool StatusPasses(const RecordFilter& filter, uint8_t lineStatus, int position);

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
  /// A regular expression, tried on the columns that can show a match.
  CKTextSearch(std::shared_ptr<const CKPatternMatcher> pattern, int column);
  bool Matches(CKColumnReader& reader, int position) const;
  const std::vector<int>& GetColumns() const { return m_columns; }

 private:
  CKTextMatcher m_matcher;
  std::shared_ptr<const CKPatternMatcher> m_pattern;
  std::vector<int> m_columns;
  bool m_readDecides = false;
};

/// A text condition as the filter bar makes it from what a person typed (UTF-8): a part of a
/// column text in any case, or with `exact` the whole text, case and all, as `shown` (a code
/// page's table) shows the log's bytes.
CKTextMatcher MakeTextCondition(std::string_view typed, const std::array<char32_t, 256>& shown,
                                bool exact);

/// A regular expression as the filter bar and --regex make it from what a person typed (UTF-8),
/// in any case unless `matchCase` (or "(?i)" begins it), as `shown` (a code page's table) shows
/// the log's bytes.
CKPatternMatcher::Compiled MakePatternCondition(std::string_view typed,
                                                const std::array<char32_t, 256>& shown,
                                                bool matchCase);

/// A bound on the Start stamp from "2010-05-03", "2010-05-03T08:00:00", "2010-05-03 08:00:00" or
/// "2010/05/03 08:00:00" (seconds may be left out); a date alone means its first second, or with
/// `upper` its last. False for anything else.
bool ReadStartBound(std::string_view text, bool upper, uint64_t& value);

// The text conditions of a filter, each made into a search once. Const, so any number of threads
// may use it, each with a reader of its own.
class CKFilterTexts {
 public:
  explicit CKFilterTexts(const RecordFilter& filter);
  /// Whether every text condition holds for the record at `position`.
  bool Pass(CKColumnReader& reader, int position) const;

 private:
  struct Search {
    CKTextSearch search;
    bool exclude;
  };
  std::vector<Search> m_searches;
};

/// Whether the record at `position` passes `filter`; `reader` reads `log` (one per thread) and
/// `texts` are the filter's text conditions, made once. The one test FilterRecords applies.
bool RecordPasses(const CKRecordset& log, const RecordFilter& filter, int position,
                  CKColumnReader& reader, const CKFilterTexts& texts);

/// The first and the last Start of the records whose Start is a real date-time, as days;
/// false when no record has one. Parallel on `threads`.
bool StartDayRange(const CKRecordset& log, int threads, LogDateTime& first, LogDateTime& last);

/// Whether the record's column texts (one column, or any of them for `column` -1) match.
bool RecordTextMatches(const UsageRecord& record, const CKTextMatcher& matcher, int column);
