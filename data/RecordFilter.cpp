/*
 * Decides which records of a log pass a filter and collects their positions. Typed conditions
 * become matchers and bounds first. FilterRecords then builds one CKFilterTexts that its chunks
 * share and tests records with RecordPasses: status, start, named fields, then texts, ending at
 * the first that fails. A CKTextSearch picks the columns that can show its text when it is
 * constructed, so the work per record stays small. Each chunk has its own reader and result list,
 * and the lists are joined at the end.
 */
#include "RecordFilter.h"

#include <algorithm>

#include "CaseFold.h"
#include "ColumnReader.h"
#include "ColumnTexts.h"
#include "FileNames.h"
#include "ParallelChunks.h"
#include "Totals.h"

namespace {

// Records a chunk handles between two looks at the cancel flag.
constexpr int kCancelCheckRecords = 4096;

// A null flag means the work cannot be cancelled. Relaxed order is enough, because nothing else is
// read on the strength of the flag.
bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Status 0 is good, 1 a length mismatch and 2 a checksum mismatch; kNotGood takes every other
// value than 0, so both mismatches too. Without a callback for findings or evidence no record
// passes by that choice.
bool ChoicePasses(const RecordFilter& filter, StatusChoice choice, uint8_t status, int position) {
  switch (choice) {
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
    case StatusChoice::kWithEvidence:
      return filter.hasEvidence && filter.hasEvidence(position);
  }
  return true;
}

template <typename T, typename V>
bool Holds(const std::vector<T>& values, const V& value) {
  return std::find(values.begin(), values.end(), value) != values.end();
}

constexpr int kMemberIdColumn = 9;

// A field is read only when the filter names values for it.
bool FieldsPass(const CKRecordset& log, const RecordFilter& filter, int position,
                CKColumnReader& reader) {
  // Within one list a single equal value is enough, but every list that is not empty must be met.
  if (!filter.clients.empty() && !Holds(filter.clients, log.GetClient(position))) return false;
  if (!filter.empIds.empty() && !Holds(filter.empIds, log.GetEmpId(position))) return false;
  if (!filter.shiftIds.empty() && !Holds(filter.shiftIds, log.GetShiftId(position))) return false;
  if (!filter.serviceNos.empty() && !Holds(filter.serviceNos, log.GetServiceNo(position)))
    return false;
  if (!filter.memberIds.empty() && !Holds(filter.memberIds, reader.Text(position, kMemberIdColumn)))
    return false;
  return true;
}

}  // namespace

// One kAll among the choices lifts the limit, since StatusPasses lets a record through on any
// single choice.
bool RecordFilter::ChoosesStatus() const {
  return !statuses.empty() &&
         std::find(statuses.begin(), statuses.end(), StatusChoice::kAll) == statuses.end();
}

// These two choices are answered by the filter's callbacks and not by the status byte.
bool RecordFilter::UsesFindings() const {
  return std::any_of(statuses.begin(), statuses.end(), [](StatusChoice choice) {
    return choice == StatusChoice::kWithFindings || choice == StatusChoice::kWithEvidence;
  });
}

bool StatusPasses(const RecordFilter& filter, uint8_t lineStatus, int position) {
  if (filter.statuses.empty()) return true;
  return std::any_of(filter.statuses.begin(), filter.statuses.end(), [&](StatusChoice choice) {
    return ChoicePasses(filter, choice, lineStatus, position);
  });
}

// Compares the whole word with its case, so Good finds nothing. There is no word for kAll.
std::optional<StatusChoice> FindStatusChoice(std::string_view word) {
  constexpr std::pair<std::string_view, StatusChoice> kWords[] = {
      {"good", StatusChoice::kGood},
      {"bad", StatusChoice::kNotGood},
      {"length", StatusChoice::kLengthMismatch},
      {"checksum", StatusChoice::kChecksumMismatch},
      {"findings", StatusChoice::kWithFindings},
      {"evidence", StatusChoice::kWithEvidence}};
  for (const auto& [name, choice] : kWords)
    if (word == name) return choice;
  return std::nullopt;
}

namespace {

// Takes exactly `count` digits. `at` moves only on success, while `value` may hold part of the
// number after a failure.
bool ReadDigits(std::string_view text, size_t& at, size_t count, int& value) {
  if (at + count > text.size()) return false;
  value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  at += count;
  return true;
}

}  // namespace

// An exact condition compares whole texts with their case. Otherwise the needle and the table of
// shown characters are both folded; folding just one side would miss texts that differ in case.
CKTextMatcher MakeTextCondition(std::string_view typed, const std::array<char32_t, 256>& shown,
                                bool exact) {
  std::u32string needle;
  while (!typed.empty()) {
    char32_t c = 0;
    const size_t length = Utf8SequenceAt(typed, c);
    if (length == 0) {
      // A byte that starts no valid sequence becomes the replacement character and is skipped
      // alone, so the loop moves on with every pass.
      c = 0xFFFD;
      typed.remove_prefix(1);
    } else {
      typed.remove_prefix(length);
    }
    needle += exact ? c : FoldCase(c);
  }
  return CKTextMatcher(std::move(needle), exact ? shown : FoldTable(shown),
                       exact ? CKTextMatcher::kEquals : CKTextMatcher::kContains);
}

CKPatternMatcher::Compiled MakePatternCondition(std::string_view typed,
                                                const std::array<char32_t, 256>& shown,
                                                bool matchCase) {
  constexpr std::string_view kAnyCase = "(?i)";
  // Has to be taken off here, because the pattern parser refuses any group that opens with (?
  // unless a colon follows. It wins over matchCase, and only at the very start of the text.
  if (typed.substr(0, kAnyCase.size()) == kAnyCase) {
    typed.remove_prefix(kAnyCase.size());
    matchCase = false;
  }
  std::u32string pattern;
  while (!typed.empty()) {
    char32_t c = 0;
    const size_t length = Utf8SequenceAt(typed, c);
    pattern += length == 0 ? char32_t{0xFFFD} : c;
    typed.remove_prefix(length == 0 ? 1 : length);
  }
  return CKPatternMatcher::Compile(pattern, shown, matchCase ? nullptr : &FoldCase);
}

// Reads a date with an optional time, as in 2024-05-06 or 2024/05/06 10:30:15. The fifth character
// decides the separator, and the second one must be the same. `value` is set only on success.
bool ReadStartBound(std::string_view text, bool upper, uint64_t& value) {
  size_t at = 0;
  int year = 0, month = 0, day = 0;
  const bool slashes = text.size() > 4 && text[4] == '/';
  const char separator = slashes ? '/' : '-';
  if (!ReadDigits(text, at, 4, year) || at >= text.size() || text[at++] != separator ||
      !ReadDigits(text, at, 2, month) || at >= text.size() || text[at++] != separator ||
      !ReadDigits(text, at, 2, day))
    return false;
  if (month < 1 || month > 12 || day < 1 || day > 31) return false;
  // A date alone covers its whole day: the upper bound is 23:59:59 and the lower one 00:00:00. A
  // time given below replaces all three numbers, with second 0 where only hour and minute are
  // typed.
  int hour = upper ? 23 : 0, minute = upper ? 59 : 0, second = upper ? 59 : 0;
  if (at < text.size()) {
    const char gap = text[at++];
    // The T between date and time goes with dashes only; a date with slashes needs a space.
    if (gap != ' ' && (gap != 'T' || slashes)) return false;
    if (!ReadDigits(text, at, 2, hour) || at >= text.size() || text[at++] != ':' ||
        !ReadDigits(text, at, 2, minute))
      return false;
    second = 0;
    if (at < text.size() && (text[at++] != ':' || !ReadDigits(text, at, 2, second))) return false;
    if (at != text.size() || hour > 23 || minute > 59 || second > 59) return false;
  }
  const LogDateTime stamp{static_cast<uint16_t>(year),
                          static_cast<uint8_t>(month),
                          static_cast<uint8_t>(day),
                          static_cast<uint8_t>(hour),
                          static_cast<uint8_t>(minute),
                          static_cast<uint8_t>(second),
                          1};
  value = StampValue(stamp);
  return true;
}

// The tests on status and start come before those that may need column texts, so a record that
// fails early costs no text.
bool RecordPasses(const CKRecordset& log, const RecordFilter& filter, int position,
                  CKColumnReader& reader, const CKFilterTexts& texts) {
  if (!filter.statuses.empty() && !StatusPasses(filter, log.GetStatus(position), position))
    return false;
  // The full range from 0 to the largest value means no bound, and the start is then not read.
  // Both bounds are inclusive.
  if (filter.startMin != 0 || filter.startMax != std::numeric_limits<uint64_t>::max()) {
    const uint64_t start = StampValue(log.GetStart(position));
    if (start < filter.startMin || start > filter.startMax) return false;
  }
  if (!FieldsPass(log, filter, position, reader)) return false;
  return texts.Pass(reader, position);
}

CKFilterTexts::CKFilterTexts(const RecordFilter& filter) {
  m_searches.reserve(filter.texts.size());
  for (const TextCondition& condition : filter.texts)
    m_searches.push_back({condition.pattern ? CKTextSearch(condition.pattern, condition.column)
                                            : CKTextSearch(condition.matcher, condition.column),
                          condition.exclude});
}

bool CKFilterTexts::Pass(CKColumnReader& reader, int position) const {
  // A record fails when a wanted text is absent or an excluded one is present, and both cases are
  // this one comparison. All conditions must hold; with none, every record passes.
  for (const Search& each : m_searches)
    if (each.search.Matches(reader, position) == each.exclude) return false;
  return true;
}

// A negative column means any column. Each text is tested before the buffer is handed on for the
// next.
bool RecordTextMatches(const UsageRecord& record, const CKTextMatcher& matcher, int column) {
  char buffer[kColumnTextSize];
  if (column >= 0) return matcher.Matches(ColumnText(record, column, buffer));
  for (int c = 0; c < kColumnCount; ++c)
    if (matcher.Matches(ColumnText(record, c, buffer))) return true;
  return false;
}

// With no column left in m_columns, Matches is false for every record, and an excluding condition
// then lets them all pass.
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
    // One column that may add bytes the text uses, or that cannot name what it adds, is enough to
    // turn the shortcut off.
    m_readDecides = m_readDecides && added && !matcher.ShowsAnyOf(*added);
  }
}

// m_matcher is only filled to be valid here; Matches returns from its pattern branch before using
// it. The body goes through m_pattern, because the parameter has been moved from.
CKTextSearch::CKTextSearch(std::shared_ptr<const CKPatternMatcher> pattern, int column)
    : m_matcher(std::u32string(), {}, CKTextMatcher::kContains), m_pattern(std::move(pattern)) {
  for (int c = 0; c < kColumnCount; ++c) {
    if (column >= 0 && c != column) continue;
    const std::span<const std::string_view> words = CKColumnReader::Words(c);
    if (!words.empty()) {
      if (std::any_of(words.begin(), words.end(),
                      [this](std::string_view word) { return m_pattern->Matches(word); }))
        m_columns.push_back(c);
      continue;
    }
    const std::string_view alphabet = CKColumnReader::Alphabet(c);
    if (alphabet.empty() || m_pattern->CanMatchWithin(alphabet)) m_columns.push_back(c);
  }
}

bool CKTextSearch::Matches(CKColumnReader& reader, int position) const {
  if (m_pattern) {
    for (const int column : m_columns)
      if (m_pattern->Matches(reader.Text(position, column))) return true;
    return false;
  }
  // Skips the column texts for most misses. A hit in the read proves nothing yet, since the text
  // may lie outside the searched columns, so the loop still has to confirm it.
  if (m_readDecides && !m_matcher.Contains(reader.Read(position))) return false;
  for (const int column : m_columns)
    if (m_matcher.Matches(reader.Text(position, column))) return true;
  return false;
}

// Returns positions in the log, not counted from `first`. After a cancel the chunks stop where
// they are and what they found so far is returned, so the caller has to look at the flag to know
// whether the list is complete.
std::vector<int32_t> FilterRecords(const CKRecordset& log, const RecordFilter& filter, int threads,
                                   const std::atomic<bool>* cancel, int first) {
  // A negative start becomes 0, and one past the end leaves no records to test.
  first = std::clamp(first, 0, log.GetCount());
  const int count = log.GetCount() - first;
  const CKFilterTexts texts(filter);
  // One list per chunk, so the threads append without a lock.
  std::vector<std::vector<int32_t>> parts(static_cast<size_t>(std::max(1, threads)));
  ForEachChunk(count, threads, [&](int chunk, int begin, int end) {
    std::vector<int32_t>& out = parts[static_cast<size_t>(chunk)];
    CKColumnReader reader(log);
    // begin and end count from `first`: with first at 100, a chunk from 25 to 50 tests positions
    // 125 to 149. The cancel check counts from the chunk's own start, so it also comes before the
    // first record.
    for (int position = first + begin; position < first + end; ++position) {
      if ((position - first - begin) % kCancelCheckRecords == 0 && IsCancelled(cancel)) return;
      if (RecordPasses(log, filter, position, reader, texts)) out.push_back(position);
    }
  });
  size_t total = 0;
  for (const auto& part : parts) total += part.size();
  std::vector<int32_t> positions;
  positions.reserve(total);
  for (const auto& part : parts) positions.insert(positions.end(), part.begin(), part.end());
  return positions;
}

// Finds the earliest and latest start among records whose start is a calendar date. `first` and
// `last` are left alone when there is none and the result is false.
bool StartDayRange(const CKRecordset& log, int threads, LogDateTime& first, LogDateTime& last) {
  struct Range {
    bool any = false;
    uint64_t min = 0;
    uint64_t max = 0;
    LogDateTime first{};
    LogDateTime last{};
    // `any` makes the first value set both ends; without it the initial min of 0 would never be
    // replaced. Starts of 30, 10 and 20 give 30 to 30, then 10 to 30, and the 20 changes nothing.
    void Take(const LogDateTime& start, uint64_t value) {
      if (!any || value < min) {
        min = value;
        first = start;
      }
      if (!any || value > max) {
        max = value;
        last = start;
      }
      any = true;
    }
  };
  std::vector<Range> parts(static_cast<size_t>(std::max(1, threads)));
  ForEachChunk(log.GetCount(), threads, [&](int chunk, int begin, int end) {
    Range& range = parts[static_cast<size_t>(chunk)];
    for (int position = begin; position < end; ++position) {
      const LogDateTime start = log.GetStart(position);
      if (IsCalendarDateTime(start)) range.Take(start, StampValue(start));
    }
  });
  Range all;
  for (const Range& part : parts) {
    // A part without a usable start still holds zeros, which would become the minimum.
    if (!part.any) continue;
    all.Take(part.first, part.min);
    all.Take(part.last, part.max);
  }
  if (!all.any) return false;
  first = all.first;
  last = all.last;
  return true;
}
