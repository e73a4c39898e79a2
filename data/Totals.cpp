/*
 * Sums records into groups by one or two keys, together with a grand total, and turns keys, stamps
 * and durations into text. Both Add overloads feed AddOne, which reads the key values, packs them
 * into one 64-bit number, finds or makes the group and adds the record to its sums and to the
 * total. Groups keep their place in m_groups, because m_index and m_lastGroup refer to them by
 * index; Groups sorts a copy.
 */
#include "Totals.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "KRecordset.h"
#include "LineFormat.h"
#include "Numbers.h"

namespace {

struct KeyInfo {
  const char* name;
  const char* title;
};

// Indexed by the value of TotalsKey, so the rows must follow the order of the enum.
constexpr KeyInfo kKeys[kTotalsKeyCount] = {
    {"shift", "Shift ID."}, {"employee", "Emp. ID."}, {"day", "Day"},
    {"station", "Client"},  {"service", "Service"},   {"month", "Monthly ID."},
};

// Fills exactly width places from the right, with leading zeros, and returns the place after them:
// 5 in width 2 gives 05. Higher digits that do not fit are dropped, and no terminator is written.
char* PutDigits(char* out, unsigned value, int width) {
  for (int i = width - 1; i >= 0; --i) {
    out[i] = static_cast<char>('0' + value % 10);
    value /= 10;
  }
  return out + width;
}

}  // namespace

const char* TotalsKeyName(TotalsKey key) {
  return kKeys[static_cast<int>(key)].name;
}

const char* TotalsKeyTitle(TotalsKey key) {
  return kKeys[static_cast<int>(key)].title;
}

std::optional<TotalsKey> FindTotalsKey(std::string_view name) {
  for (int i = 0; i < kTotalsKeyCount; ++i)
    if (name == kKeys[i].name) return static_cast<TotalsKey>(i);
  return std::nullopt;
}

int FormatIsoDateTime(const LogDateTime& s, char* buffer) {
  if (!IsCalendarDateTime(s)) {
    buffer[0] = '\0';
    return 0;
  }
  char* p = PutDigits(buffer, s.year, 4);
  *p++ = '-';
  p = PutDigits(p, s.month, 2);
  *p++ = '-';
  p = PutDigits(p, s.day, 2);
  *p++ = 'T';
  p = PutDigits(p, s.hour, 2);
  *p++ = ':';
  p = PutDigits(p, s.minute, 2);
  *p++ = ':';
  p = PutDigits(p, s.second, 2);
  *p = '\0';
  return static_cast<int>(p - buffer);
}

CKTotals::CKTotals(TotalsKey first, std::optional<TotalsKey> second)
    : m_first(first), m_second(second) {
  // Only these two keys have labels; for the others NewGroup can skip reading the whole record.
  for (int k = 0; k < KeyCount(); ++k)
    m_needsRecord |= Key(k) == TotalsKey::kEmployee || Key(k) == TotalsKey::kService;
}

uint32_t CKTotals::KeyValue(TotalsKey key, const CKRecordset& log, int position) const {
  switch (key) {
    case TotalsKey::kShift:
      return log.GetShiftId(position);
    case TotalsKey::kEmployee:
      return log.GetEmpId(position);
    case TotalsKey::kDay: {
      // Ordered by date; 0 (no real date) before every day.
      const LogDateTime start = log.GetStart(position);
      if (!IsCalendarDateTime(start)) return 0;
      // 3 May 2010 becomes 20100503, which KeyText takes apart again.
      return uint32_t{start.year} * 10000 + uint32_t{start.month} * 100 + start.day;
    }
    case TotalsKey::kStation:
      return log.GetClient(position);
    case TotalsKey::kService:
      return log.GetServiceNo(position);
    case TotalsKey::kMonth:
      return log.GetMonthlyId(position);
  }
  return 0;
}

size_t CKTotals::NewGroup(uint64_t packed, const CKRecordset& log, int position) {
  TotalsGroup group;
  // Undoes the packing of AddOne: the first key is in the upper 32 bits, the second in the lower,
  // which are 0 when there is only one key.
  group.key[0] = static_cast<uint32_t>(packed >> 32);
  group.key[1] = static_cast<uint32_t>(packed);
  if (m_needsRecord) {
    UsageRecord record;
    log.GetRecord(position, record);
    for (int k = 0; k < KeyCount(); ++k) {
      if (Key(k) == TotalsKey::kEmployee)
        group.label[k] = EmployeeLabel(record.empUser, record.empName);
      else if (Key(k) == TotalsKey::kService)
        group.label[k] = record.serviceName;
    }
  }
  m_groups.push_back(std::move(group));
  m_index.emplace(packed, m_groups.size() - 1);
  return m_groups.size() - 1;
}

inline void CKTotals::AddOne(const CKRecordset& log, int position) {
  // Both keys in one number: its order is the order of the pairs.
  uint64_t packed = uint64_t{KeyValue(m_first, log, position)} << 32;
  if (m_second) packed |= KeyValue(*m_second, log, position);
  // A run of records with the same keys skips the map lookup. m_lastPacked and m_lastGroup must
  // change together, or records would go to the wrong group.
  if (packed != m_lastPacked) {
    const auto found = m_index.find(packed);
    m_lastGroup = found != m_index.end() ? found->second : NewGroup(packed, log, position);
    m_lastPacked = packed;
  }
  const bool good = log.GetStatus(position) == kLineGood;
  const int64_t amount = CountedAmount(log.GetAmountMicros(position), m_bounds);
  const uint32_t seconds = good ? DurationSeconds(log.GetDuration(position)) : 0;
  // The group's address is taken only now, after NewGroup may have made m_groups move its
  // elements.
  for (TotalsSums* sums : {&m_groups[m_lastGroup].sums, &m_total}) {
    ++sums->records;
    if (good) {
      ++sums->good;
      sums->amount += amount;
      sums->durationSeconds += seconds;
    } else {
      ++sums->bad;
      sums->badAmount += amount;
    }
  }
}

void CKTotals::Add(const CKRecordset& log, int first, int last) {
  // A negative last means up to the end, and a last beyond the log is cut to its count, so the
  // default arguments take in the whole log.
  if (last < 0 || last > log.GetCount()) last = log.GetCount();
  for (int position = std::max(first, 0); position < last; ++position) AddOne(log, position);
}

void CKTotals::Add(const CKRecordset& log, std::span<const int> positions) {
  for (const int position : positions) AddOne(log, position);
}

std::vector<TotalsGroup> CKTotals::Groups() const {
  std::vector<TotalsGroup> groups = m_groups;
  std::sort(groups.begin(), groups.end(), [](const TotalsGroup& a, const TotalsGroup& b) {
    return a.key[0] != b.key[0] ? a.key[0] < b.key[0] : a.key[1] < b.key[1];
  });
  return groups;
}

std::string CKTotals::KeyText(TotalsKey key, uint32_t value) {
  char buffer[24];
  if (key != TotalsKey::kDay) return std::string(buffer, FormatUnsigned(value, buffer));
  if (value == 0) return {};
  // For 20100503: 20100503 / 10000 is 2010, 201005 % 100 is 5 and the remainder by 100 is 3,
  // giving 2010-05-03.
  char* p = PutDigits(buffer, value / 10000, 4);
  *p++ = '-';
  p = PutDigits(p, value / 100 % 100, 2);
  *p++ = '-';
  p = PutDigits(p, value % 100, 2);
  return std::string(buffer, p);
}

std::string CKTotals::EmployeeLabel(std::string_view user, std::string_view name) {
  if (user.empty()) return std::string(name);
  if (name.empty()) return std::string(user);
  std::string label(user);
  label += " (";
  label += name;
  label += ')';
  return label;
}

std::string FormatHours(uint64_t seconds) {
  char buffer[32];
  // Hours do not wrap at a day: 90061 seconds give 25:01:01.
  char* p = buffer + FormatUnsigned(seconds / 3600, buffer);
  *p++ = ':';
  p = PutDigits(p, static_cast<unsigned>(seconds / 60 % 60), 2);
  *p++ = ':';
  p = PutDigits(p, static_cast<unsigned>(seconds % 60), 2);
  return std::string(buffer, p);
}
