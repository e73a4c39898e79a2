#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Calendar.h"
#include "Money.h"
#include "UsageRecord.h"

class CKRecordset;

// What records are grouped by for totals.
enum class TotalsKey : uint8_t {
  kShift,     // Shift ID.
  kEmployee,  // Emp. ID., labelled "user (name)" of its first record
  kDay,       // the date of Start, YYYY-MM-DD; empty for a stamp that is no real date-time
  kStation,   // Client
  kService,   // service number, labelled with its name
  kMonth,     // Monthly ID.
};
inline constexpr int kTotalsKeyCount = 6;

/// "shift", "employee", "day", "station", "service", "month".
const char* TotalsKeyName(TotalsKey key);
/// The title of the key's column in the viewer: "Shift ID.", "Emp. ID.", "Day" ...
const char* TotalsKeyTitle(TotalsKey key);
std::optional<TotalsKey> FindTotalsKey(std::string_view name);

/// "2010-05-03T08:00:46" into `buffer` (20 bytes); returns 19, or 0 when the stamp is no real
/// calendar date-time.
int FormatIsoDateTime(const LogDateTime& stamp, char* buffer);

/// The duration in seconds.
inline uint32_t DurationSeconds(const LogDuration& d) {
  return uint32_t{d.hours} * 3600 + uint32_t{d.minutes} * 60 + d.seconds;
}

struct TotalsSums {
  uint64_t records = 0;
  uint64_t good = 0;
  uint64_t bad = 0;
  MoneySum amount = 0;           // of the good records, exact, in millionths (Money.h)
  MoneySum badAmount = 0;        // of the records that are not good
  uint64_t durationSeconds = 0;  // of the good records
};

struct TotalsGroup {
  uint32_t key[2] = {};  // the key values; KeyText turns them into text
  std::string label[2];  // bytes in the log's code page, from the group's first record
  TotalsSums sums;
};

// Totals per group of records, taken in one pass in file order. Serves a loaded log (all of it
// or the positions a filter shows) and a stream of chunks alike: Add in file order, then read the
// groups, sorted by key (numerically; days by date).
class CKTotals {
 public:
  explicit CKTotals(TotalsKey first, std::optional<TotalsKey> second = std::nullopt);
  /// Amounts beyond the bound, like unreadable ones, add 0. Set before the first Add.
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }

  /// Adds records [first, last) of `log` (all of them by default).
  void Add(const CKRecordset& log, int first = 0, int last = -1);
  /// Adds the records at `positions` (ascending, in range), as a filtered view shows them.
  void Add(const CKRecordset& log, std::span<const int> positions);

  int KeyCount() const { return m_second ? 2 : 1; }
  TotalsKey Key(int which) const { return which == 0 ? m_first : *m_second; }
  /// The groups sorted by key.
  std::vector<TotalsGroup> Groups() const;
  /// The sums over every record added, in file order (not the sum of the groups' sums).
  const TotalsSums& Total() const { return m_total; }

  /// The text of a key value: "3", "2010-05-03", "" for a day without a real date.
  static std::string KeyText(TotalsKey key, uint32_t value);
  /// Joins the labels of an employee: "user (name)", or whichever of them is not empty.
  static std::string EmployeeLabel(std::string_view user, std::string_view name);

 private:
  uint32_t KeyValue(TotalsKey key, const CKRecordset& log, int position) const;
  void AddOne(const CKRecordset& log, int position);
  size_t NewGroup(uint64_t packed, const CKRecordset& log, int position);

  TotalsKey m_first;
  std::optional<TotalsKey> m_second;
  bool m_needsRecord = false;         // a key wants the record's texts for its label
  std::vector<TotalsGroup> m_groups;  // in order of first appearance
  std::unordered_map<uint64_t, size_t> m_index;
  uint64_t m_lastPacked = UINT64_MAX;  // the group of the last record: consecutive records share
  size_t m_lastGroup = 0;
  TotalsSums m_total;
  PlausibleBounds m_bounds;
};

/// "h:mm:ss" of a number of seconds; hours as many as it takes.
std::string FormatHours(uint64_t seconds);
