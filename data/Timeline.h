#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "Money.h"
#include "UsageRecord.h"

class CKRecordset;
class CKIntegrityReport;

// The log over time, for the timeline: per hour of Start, the sessions, the money of the good
// ones, the bad lines and the records with findings; the shifts as runs of hours; taken in
// slices, so that a caller can spread a huge log over many short steps and go on as it grows.
// Records whose Start is no real date-time have no hour and are left out.
//
// Threads: none of its own; one timeline is used by one thread at a time.
class CKTimeline {
 public:
  struct Hour {
    int64_t hour = 0;  // hours since 1970-01-01 00:00 of the log's clock
    uint32_t sessions = 0;
    uint32_t bad = 0;            // records whose line check failed
    uint32_t findings = 0;       // records that carry a finding (Problems), bad lines not counted
    MoneySum amount = 0;         // of the good records, as totals count it
    int32_t firstPosition = -1;  // the first record of the hour in file order
  };
  // The hours a Shift ID. worked: from the Start of its first record to that of its last.
  struct ShiftRun {
    int64_t fromHour = 0;
    int64_t toHour = 0;
    uint32_t shiftId = 0;
    uint64_t records = 0;
  };

  void Clear();
  void SetBounds(const PlausibleBounds& bounds) { m_bounds = bounds; }
  /// Takes records [first, last) of `log` (or, with `positions`, the positions at indexes
  /// [first, last) of it: the rows a filter shows, ascending); `integrity` may be null.
  void Add(const CKRecordset& log, const CKIntegrityReport* integrity, int first, int last,
           std::span<const int> positions = {});

  /// Counts the records among those of Add's range that carry a finding, alone: a timeline made
  /// without a report (whose report changes as a followed log is scanned on) is given its
  /// findings by this. Records of no hour are left out.
  void AddFindings(const CKRecordset& log, const CKIntegrityReport& integrity, int first, int last,
                   std::span<const int> positions = {});

  /// Hours that have records, ascending.
  std::vector<Hour> Hours() const;
  /// One per Shift ID., in order of the ids.
  std::vector<ShiftRun> Shifts() const;
  uint64_t RecordCount() const { return m_records; }

 private:
  Hour& HourOf(int64_t hour);

  std::vector<Hour> m_hours;                        // in order of first appearance
  std::unordered_map<int64_t, size_t> m_hourIndex;  // hour: its place in m_hours
  int64_t m_lastHour = INT64_MIN;
  size_t m_lastIndex = 0;
  std::vector<ShiftRun> m_shifts;
  uint64_t m_records = 0;
  PlausibleBounds m_bounds;
};

/// Hours since 1970 of a stamp that is a real date-time; false otherwise.
bool StampHour(const LogDateTime& stamp, int64_t& hour);
