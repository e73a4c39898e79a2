#include "Tariff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>

#include "LineFormat.h"
#include "Money.h"
#include "OpenFile.h"
#include "ParallelChunks.h"
#include "Totals.h"

// The inference: per service, the sessions by hour, member type and flag (cells), each with the
// price per unit its amounts give for every unit tried; the rules are the prices most sessions
// agree on.

namespace {

// The units a price is tried with: fixed (0), a minute, 5, 10 and 15 minutes, half an hour, an
// hour.
constexpr uint32_t kUnits[] = {0, 60, 300, 600, 900, 1800, 3600};
constexpr size_t kUnitCount = std::size(kUnits);
// A service needs this many sessions before its tariff can be told.
constexpr uint64_t kMinSessions = 20;
// A member type, a flag or an hour gets prices of its own only with this many sessions, most of
// which agree.
constexpr uint64_t kMinGroupSessions = 10;
constexpr uint64_t kMinHourSessions = 5;
// Distinct prices kept per cell and unit; more go uncounted (they explain too few sessions).
constexpr size_t kMaxPrices = 12;

struct PriceCount {
  int64_t price;
  uint64_t count;
};

// Prices and how many sessions give each. A cell adds its sessions one by one to few prices; a
// group merges the cells' (thousands of prices for a wrong unit), sorted once when asked.
class CHistogram {
 public:
  void Add(int64_t price, uint64_t count = 1) {
    for (PriceCount& entry : m_entries)
      if (entry.price == price) {
        entry.count += count;
        return;
      }
    if (m_entries.size() < kMaxPrices) m_entries.push_back({price, count});
    m_sorted = false;
  }
  // A merge keeps every price: the commonest of the whole may be rare in the first cells.
  void Merge(const CHistogram& other) {
    m_entries.insert(m_entries.end(), other.m_entries.begin(), other.m_entries.end());
    m_sorted = false;
  }
  uint64_t CountOf(int64_t price) const {
    Sort();
    const auto at = std::lower_bound(
        m_entries.begin(), m_entries.end(), price,
        [](const PriceCount& entry, int64_t value) { return entry.price < value; });
    return at != m_entries.end() && at->price == price ? at->count : 0;
  }
  /// The price most sessions give (the lower on a tie) and their count.
  PriceCount Mode() const {
    Sort();
    PriceCount best{0, 0};
    for (const PriceCount& entry : m_entries)
      if (entry.count > best.count) best = entry;
    return best;
  }

 private:
  // By price, each price once.
  void Sort() const {
    if (m_sorted) return;
    std::sort(m_entries.begin(), m_entries.end(),
              [](const PriceCount& a, const PriceCount& b) { return a.price < b.price; });
    size_t kept = 0;
    for (size_t k = 0; k < m_entries.size(); ++k) {
      if (kept > 0 && m_entries[kept - 1].price == m_entries[k].price) {
        m_entries[kept - 1].count += m_entries[k].count;
      } else {
        m_entries[kept++] = m_entries[k];
      }
    }
    m_entries.resize(kept);
    m_sorted = true;
  }

  mutable std::vector<PriceCount> m_entries;
  mutable bool m_sorted = true;
};

// The sessions of one hour, member type and flag.
struct Cell {
  uint8_t hour;
  uint8_t type;
  uint8_t unl;
  uint64_t sessions = 0;
  std::array<CHistogram, kUnitCount> prices;  // by kUnits
};

uint32_t CellKey(uint8_t hour, uint8_t type, uint8_t unl) {
  return uint32_t{hour} | uint32_t{type} << 8 | uint32_t{unl} << 16;
}

}  // namespace

struct CKTariffInference::Service {
  std::string name;
  std::vector<Cell> cells;
  std::vector<uint32_t> keys;  // of the cells, sorted, with their index in `cells`
  std::vector<uint32_t> order;
  uint64_t sessions = 0;
  uint32_t lastKey = UINT32_MAX;
  size_t lastCell = 0;

  Cell& CellOf(uint8_t hour, uint8_t type, uint8_t unl) {
    const uint32_t key = CellKey(hour, type, unl);
    if (key == lastKey) return cells[lastCell];
    const auto at = std::lower_bound(keys.begin(), keys.end(), key);
    size_t index;
    if (at != keys.end() && *at == key) {
      index = order[static_cast<size_t>(at - keys.begin())];
    } else {
      index = cells.size();
      cells.push_back(Cell{hour, type, unl, 0, {}});
      order.insert(order.begin() + (at - keys.begin()), static_cast<uint32_t>(index));
      keys.insert(at, key);
    }
    lastKey = key;
    lastCell = index;
    return cells[index];
  }
};

CKTariffInference::CKTariffInference() = default;

CKTariffInference::~CKTariffInference() {
  for (Service* service : m_services) delete service;
}

void CKTariffInference::Add(const TariffSession& session, int64_t amountMicros) {
  if (amountMicros < 0) return;
  Service* service = nullptr;
  if (m_last < m_services.size() && m_services[m_last]->name == session.service) {
    service = m_services[m_last];
  } else {
    for (size_t k = 0; k < m_services.size(); ++k)
      if (m_services[k]->name == session.service) {
        service = m_services[k];
        m_last = k;
      }
    if (service == nullptr) {
      service = m_services.emplace_back(new Service);
      service->name = std::string(session.service);
      m_last = m_services.size() - 1;
    }
  }
  ++service->sessions;
  Cell& cell = service->CellOf(session.hour, session.type, session.unl);
  ++cell.sessions;
  for (size_t u = 0; u < kUnitCount; ++u) {
    const int64_t units = kUnits[u] == 0 ? 1 : session.seconds / kUnits[u] + 1;
    // A price per unit is a whole number of millionths.
    if (amountMicros % units == 0) cell.prices[u].Add(amountMicros / units);
    // The price by End - Start too, where it gives other units: the check takes either. A
    // session adds each price at most once, so no price counts it twice.
    if (kUnits[u] == 0 || session.elapsed < 0 || session.elapsed > UINT32_MAX) continue;
    const int64_t byStamps = session.elapsed / kUnits[u] + 1;
    if (byStamps != units && amountMicros % byStamps == 0)
      cell.prices[u].Add(amountMicros / byStamps);
  }
}

void CKTariffInference::Add(const CKRecordset& chunk) {
  TariffSession session;
  int64_t amount = 0;
  for (int i = 0; i < chunk.GetCount(); ++i) {
    const CKRecordset::Summary record = chunk.GetSummary(i);
    if (record.status != kLineGood) continue;
    if (ReadTariffSession(record, chunk.GetLineText(i), session, amount)) Add(session, amount);
  }
}

void CKTariffInference::Merge(const CKTariffInference& other) {
  for (const Service* theirs : other.m_services) {
    Service* ours = nullptr;
    for (Service* service : m_services)
      if (service->name == theirs->name) ours = service;
    if (ours == nullptr) {
      ours = m_services.emplace_back(new Service);
      ours->name = theirs->name;
    }
    ours->sessions += theirs->sessions;
    for (const Cell& cell : theirs->cells) {
      Cell& mine = ours->CellOf(cell.hour, cell.type, cell.unl);
      mine.sessions += cell.sessions;
      for (size_t u = 0; u < kUnitCount; ++u) mine.prices[u].Merge(cell.prices[u]);
    }
  }
}

namespace {

constexpr uint64_t kSampleBlockBytes = uint64_t{1} << 20;
constexpr unsigned kSampleThreads = 4;

// Reads the lines that begin in [from, to) of the file as the loader reads them (reads of at
// most kMaxLineChars characters) and adds their good records.
bool AddBlock(int fd, uint64_t size, uint64_t from, uint64_t to, CKTariffInference& inference,
              std::string& buffer, int& error) {
  // One byte before tells whether `from` begins a line; a line that begins before `to` may end
  // after it.
  const uint64_t first = from == 0 ? 0 : from - 1;
  const uint64_t last = std::min<uint64_t>(size, to + 2 * kMaxLineChars + 2);
  buffer.resize(static_cast<size_t>(last - first));
  size_t done = 0;
  while (done < buffer.size()) {
    const ssize_t n =
        pread(fd, buffer.data() + done, buffer.size() - done, static_cast<off_t>(first + done));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      error = errno;
      return false;
    }
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  buffer.resize(done);
  const std::string_view bytes = buffer;
  size_t at = 0;
  if (from != 0) {
    const size_t feed = bytes.find('\n');
    if (feed == std::string_view::npos) return true;
    at = feed + 1;
  }
  const size_t end = static_cast<size_t>(std::min<uint64_t>(to, last) - first);
  TariffFieldsOfRead fields;
  while (at < end) {
    // A read ends after its line feed or after kMaxLineChars characters.
    const size_t feed = bytes.find('\n', at);
    const size_t limit = std::min<size_t>(bytes.size(), at + kMaxLineChars);
    const size_t stop = feed == std::string_view::npos || feed >= limit ? limit : feed + 1;
    // A read cut by the buffer's end, not the file's, is another block's.
    if (stop == bytes.size() && first + bytes.size() < size && feed == std::string_view::npos)
      break;
    if (ReadTariffSessionFields(bytes.substr(at, stop - at), fields) &&
        fields.status == kLineGood && fields.amountMicros != kAmountUnreadable) {
      TariffSession session;
      session.service = fields.service.substr(0, std::min<size_t>(fields.service.size(), 29));
      session.seconds = fields.seconds;
      session.hour = fields.start.hour;
      session.elapsed = ElapsedSeconds(fields.start, fields.end);
      session.type = fields.type;
      session.unl = fields.unl;
      inference.Add(session, fields.amountMicros);
    }
    at = stop;
  }
  return true;
}

}  // namespace

bool InferFromFile(const char* path, uint64_t sampleBytes, CKTariffInference& inference,
                   int& error) {
  struct stat info;
  const int fd = OpenRegularFile(path, error, &info);
  if (fd < 0) return false;
  const auto size = static_cast<uint64_t>(info.st_size);
  // The blocks: all of the file, or evenly spread ones.
  const bool whole = size <= sampleBytes;
  const uint64_t blocks = whole ? (size + kSampleBlockBytes - 1) / kSampleBlockBytes
                                : std::max<uint64_t>(1, sampleBytes / kSampleBlockBytes);
  const auto blockRange = [&](uint64_t k, uint64_t& from, uint64_t& to) {
    from = whole ? k * kSampleBlockBytes : size * k / blocks;
    to = whole ? std::min(size, from + kSampleBlockBytes) : from + kSampleBlockBytes;
  };
  const unsigned threads = static_cast<unsigned>(
      std::min<uint64_t>(std::min(kSampleThreads, static_cast<unsigned>(WorkerCount())), blocks));
  std::vector<std::unique_ptr<CKTariffInference>> parts;
  std::vector<int> errors(std::max(threads, 1u), 0);
  for (unsigned t = 0; t < std::max(threads, 1u); ++t)
    parts.push_back(std::make_unique<CKTariffInference>());
  // Nothing a thread throws may reach std::terminate: a lack of memory fails the inference.
  const auto work = [&](unsigned t) {
    try {
      std::string buffer;
      for (uint64_t k = t; k < blocks && errors[t] == 0; k += std::max(threads, 1u)) {
        uint64_t from = 0, to = 0;
        blockRange(k, from, to);
        AddBlock(fd, size, from, to, *parts[t], buffer, errors[t]);
      }
    } catch (const std::bad_alloc&) {
      errors[t] = ENOMEM;
    }
  };
  const int chunks = static_cast<int>(std::max(threads, 1u));
  ForEachChunk(chunks, chunks, [&](int t, int, int) { work(static_cast<unsigned>(t)); });
  close(fd);
  for (unsigned t = 0; t < parts.size(); ++t) {
    if (errors[t] != 0) {
      error = errors[t];
      return false;
    }
    inference.Merge(*parts[t]);
  }
  return true;
}

namespace {

// A set of cells of one service, with the unit chosen.
struct Group {
  std::vector<const Cell*> cells;
  int16_t type = -1;
  int16_t unl = -1;

  CHistogram Prices(size_t unit) const {
    CHistogram histogram;
    for (const Cell* cell : cells) histogram.Merge(cell->prices[unit]);
    return histogram;
  }
  uint64_t Sessions() const {
    uint64_t n = 0;
    for (const Cell* cell : cells) n += cell->sessions;
    return n;
  }
};

// Splits off the values of a member (type or flag) whose sessions mostly have a price other
// than the group's: those come first, each a group of its own, then the rest.
template <typename ValueOf, typename SetValue>
std::vector<Group> SplitBy(const Group& group, size_t unit, ValueOf valueOf, SetValue setValue) {
  const PriceCount main = group.Prices(unit).Mode();
  std::array<Group, 256> byValue;
  for (const Cell* cell : group.cells) byValue[valueOf(*cell)].cells.push_back(cell);
  std::vector<Group> groups;
  Group rest = group;
  rest.cells.clear();
  for (size_t v = 0; v < byValue.size(); ++v) {
    Group& own = byValue[v];
    if (own.cells.empty()) continue;
    const uint64_t sessions = own.Sessions();
    const PriceCount mode = own.Prices(unit).Mode();
    if (sessions >= kMinGroupSessions && mode.count * 2 > sessions && mode.price != main.price) {
      Group split = group;
      split.cells = own.cells;
      setValue(split, static_cast<int16_t>(v));
      groups.push_back(std::move(split));
    } else {
      rest.cells.insert(rest.cells.end(), own.cells.begin(), own.cells.end());
    }
  }
  if (!rest.cells.empty()) groups.push_back(std::move(rest));
  return groups;
}

// The rules of a group: one per band of hours whose sessions agree on a price.
void BandRules(const Group& group, size_t unit, std::vector<TariffRule>& rules) {
  std::array<CHistogram, 24> byHour;
  std::array<uint64_t, 24> sessions{};
  for (const Cell* cell : group.cells) {
    if (cell->hour >= 24) continue;
    byHour[cell->hour].Merge(cell->prices[unit]);
    sessions[cell->hour] += cell->sessions;
  }
  // An hour with enough sessions, most of which agree, has its price; the others take the
  // price of the hour before.
  std::array<int64_t, 24> label{};
  std::array<bool, 24> known{};
  bool any = false;
  for (size_t h = 0; h < 24; ++h) {
    const PriceCount mode = byHour[h].Mode();
    known[h] = sessions[h] >= kMinHourSessions && mode.count * 2 > sessions[h];
    label[h] = mode.price;
    any |= known[h];
  }
  TariffRule rule;
  rule.unitSeconds = kUnits[unit];
  rule.type = group.type;
  rule.unl = group.unl;
  if (!any) {
    const PriceCount mode = group.Prices(unit).Mode();
    rule.priceMicros = mode.price;
    rule.sessions = mode.count;
    rules.push_back(rule);
    return;
  }
  size_t first = 0;
  while (!known[first]) ++first;
  for (size_t k = 1; k < 24; ++k) {
    const size_t h = (first + k) % 24;
    if (!known[h]) label[h] = label[(h + 23) % 24];
  }
  // Bands begin where the price changes; a day of one price is one band.
  size_t start = 24;
  for (size_t h = 0; h < 24; ++h)
    if (label[h] != label[(h + 23) % 24]) {
      start = h;
      break;
    }
  if (start == 24) {
    rule.priceMicros = label[0];
    rules.push_back(rule);
    return;
  }
  for (size_t k = 0; k < 24;) {
    const size_t from = (start + k) % 24;
    size_t length = 1;
    while (k + length < 24 && label[(start + k + length) % 24] == label[from]) ++length;
    rule.priceMicros = label[from];
    rule.fromHour = static_cast<uint8_t>(from);
    rule.toHour = static_cast<uint8_t>((from + length) % 24 == 0 ? 24 : (from + length) % 24);
    rule.sessions = 0;
    rules.push_back(rule);
    k += length;
  }
}

// How many sessions of the cells the rules explain, counted into each rule: a session is the
// first rule's that applies, and explained when its amount is that rule's.
uint64_t CountExplained(const std::vector<const Cell*>& cells, size_t unit,
                        std::vector<TariffRule>& rules) {
  uint64_t explained = 0;
  for (TariffRule& rule : rules) rule.sessions = 0;
  for (const Cell* cell : cells)
    for (TariffRule& rule : rules) {
      if ((rule.type >= 0 && rule.type != cell->type) || (rule.unl >= 0 && rule.unl != cell->unl) ||
          !rule.Covers(cell->hour))
        continue;
      const uint64_t count = cell->prices[unit].CountOf(rule.priceMicros);
      rule.sessions += count;
      explained += count;
      break;
    }
  return explained;
}

}  // namespace

CKTariff CKTariffInference::Finish(double share) const {
  CKTariff tariff;
  tariff.share = share;
  // By name: the order in which threads saw the services does not matter.
  std::vector<const Service*> services(m_services.begin(), m_services.end());
  std::sort(services.begin(), services.end(),
            [](const Service* a, const Service* b) { return a->name < b->name; });
  for (const Service* service : services) {
    TariffService& out = tariff.services.emplace_back();
    out.name = service->name;
    out.sessions = service->sessions;
    if (service->sessions < kMinSessions) {
      out.verdict = TariffVerdict::kTooFew;
      continue;
    }
    Group all;
    for (const Cell& cell : service->cells) all.cells.push_back(&cell);
    // The unit is the one whose commonest price explains the most sessions.
    size_t unit = 0;
    uint64_t best = 0;
    for (size_t u = 0; u < kUnitCount; ++u) {
      const uint64_t count = all.Prices(u).Mode().count;
      if (count > best) {
        best = count;
        unit = u;
      }
    }
    // The unlimited flag first (free sessions), then member types, then bands of hours.
    for (const Group& byFlag : SplitBy(
             all, unit, [](const Cell&cell) { return cell.unl; },
             [](Group&group, int16_t value) { group.unl = value; }))
      for (const Group& byType : SplitBy(
               byFlag, unit, [](const Cell&cell) { return cell.type; },
               [](Group&group, int16_t value) { group.type = value; }))
        BandRules(byType, unit, out.rules);
    out.explained = CountExplained(all.cells, unit, out.rules);
    if (static_cast<double>(out.explained) < share * static_cast<double>(out.sessions))
      out.verdict = TariffVerdict::kNoSingle;
  }
  return tariff;
}

bool ReadTariffSession(const CKRecordset::Summary& record, std::string_view read,
                       TariffSession& session, int64_t& amountMicros) {
  if (record.amountMicros == kAmountUnreadable) return false;
  TariffFieldsOfRead fields;
  if (!ReadTariffFields(read, fields)) return false;
  session.service = fields.service.substr(0, std::min<size_t>(fields.service.size(), 29));
  session.seconds = DurationSeconds(record.duration);
  session.hour = record.start.hour;
  session.type = fields.type;
  session.unl = fields.unl;
  session.elapsed = ElapsedSeconds(record.start, record.end);
  amountMicros = record.amountMicros;
  return true;
}

CKTariff InferTariff(const CKRecordset& log, double share) {
  constexpr int kSample = 150000;
  const int step = std::max(1, log.GetCount() / kSample);
  CKTariffInference inference;
  TariffSession session;
  int64_t amount = 0;
  for (int i = 0; i < log.GetCount(); i += step) {
    const CKRecordset::Summary record = log.GetSummary(i);
    if (record.status != kLineGood) continue;
    if (ReadTariffSession(record, log.GetLineText(i), session, amount))
      inference.Add(session, amount);
  }
  return inference.Finish(share);
}
