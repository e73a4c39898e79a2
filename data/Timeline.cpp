/*
 * Turns log records into counts per hour and hour ranges per shift, built up over repeated calls
 * of Add. The start of a record becomes an hour number, which HourOf maps to a bucket. Hours and
 * Shifts sort copies, so they can be read between two slices without disturbing the running state.
 */
#include "Timeline.h"

#include <algorithm>
#include <unordered_map>

#include "Calendar.h"
#include "IntegrityReport.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "Totals.h"
#include "UsageRecord.h"

bool StampHour(const LogDateTime& stamp, int64_t& hour) {
  int64_t days = 0;
  if (!IsCalendarDateTime(stamp) || !CivilDays(stamp.year, stamp.month, stamp.day, days))
    return false;
  // 05:30 on day 1 gives 1 * 24 + 5 = 29; minutes and seconds are dropped.
  hour = days * 24 + stamp.hour;
  return true;
}

// Resets the bounds too, so SetBounds has to be called again before the next Add.
void CKTimeline::Clear() {
  *this = CKTimeline{};
}

CKTimeline::Hour& CKTimeline::HourOf(int64_t hour) {
  // Records come in time order: the hour of the record before is nearly always the one.
  if (hour == m_lastHour) return m_hours[m_lastIndex];
  // A look-up, not a search: findings are counted over every hour again as a log grows.
  const auto [at, added] = m_hourIndex.try_emplace(hour, m_hours.size());
  // try_emplace stored the size before the push as the new hour's place, so the hour must go at
  // the very end. The push may move the buckets, which ends references returned earlier.
  if (added) m_hours.push_back(Hour{hour});
  m_lastIndex = at->second;
  m_lastHour = hour;
  return m_hours[m_lastIndex];
}

void CKTimeline::Add(const CKRecordset& log, const CKIntegrityReport* integrity, int first,
                     int last, std::span<const int> positions) {
  for (int i = first; i < last; ++i) {
    const int position = positions.empty() ? i : positions[static_cast<size_t>(i)];
    const CKRecordset::Summary record = log.GetSummary(position);
    int64_t hour = 0;
    if (!StampHour(record.start, hour)) continue;
    ++m_records;
    Hour& bucket = HourOf(hour);
    if (bucket.firstPosition < 0) bucket.firstPosition = position;
    ++bucket.sessions;
    if (record.status == kLineGood) {
      bucket.amount += CountedAmount(record.amountMicros, m_bounds);
    } else {
      ++bucket.bad;
    }
    if (integrity != nullptr && integrity->HasFindings(position)) ++bucket.findings;
    const uint32_t shift = log.GetShiftId(position);
    auto run = std::find_if(m_shifts.begin(), m_shifts.end(),
                            [shift](const ShiftRun& r) { return r.shiftId == shift; });
    if (run == m_shifts.end()) run = m_shifts.insert(m_shifts.end(), {hour, hour, shift, 0});
    // Starts may come out of time order, so either end can widen: hours 10, 12, 9 give 9 to 12.
    run->fromHour = std::min(run->fromHour, hour);
    run->toHour = std::max(run->toHour, hour);
    ++run->records;
  }
}

// For ranges that Add took with a null report; after an Add with a report the same findings would
// count twice.
void CKTimeline::AddFindings(const CKRecordset& log, const CKIntegrityReport& integrity, int first,
                             int last, std::span<const int> positions) {
  for (int i = first; i < last; ++i) {
    const int position = positions.empty() ? i : positions[static_cast<size_t>(i)];
    if (!integrity.HasFindings(position)) continue;
    int64_t hour = 0;
    if (StampHour(log.GetSummary(position).start, hour)) ++HourOf(hour).findings;
  }
}

std::vector<CKTimeline::ShiftRun> CKTimeline::Shifts() const {
  std::vector<ShiftRun> shifts = m_shifts;
  std::sort(shifts.begin(), shifts.end(),
            [](const ShiftRun& a, const ShiftRun& b) { return a.shiftId < b.shiftId; });
  return shifts;
}

std::vector<CKTimeline::Hour> CKTimeline::Hours() const {
  // m_hourIndex and m_lastIndex hold places in m_hours, so sorting the member itself would point
  // them at wrong hours.
  std::vector<Hour> hours = m_hours;
  std::sort(hours.begin(), hours.end(),
            [](const Hour& a, const Hour& b) { return a.hour < b.hour; });
  return hours;
}
