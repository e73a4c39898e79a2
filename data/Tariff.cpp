#include "Tariff.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "Calendar.h"
#include "IntegrityScan.h"
#include "LineFormat.h"
#include "LineLayout.h"
#include "Money.h"
#include "Numbers.h"
#include "OpenFile.h"
#include "Totals.h"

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

bool InHours(const TariffRule& rule, uint8_t hour) {
  if (rule.AllDay()) return true;
  if (rule.fromHour < rule.toHour) return hour >= rule.fromHour && hour < rule.toHour;
  return hour >= rule.fromHour || hour < rule.toHour;
}

// The rule text a finding names, kept once per process: a finding holds only its number.
struct RuleName {
  std::string service;
  uint32_t unitSeconds;
  int64_t priceMicros;
};
constexpr uint32_t kRuleIdBits = 10;
constexpr uint32_t kNoRuleId = (1u << kRuleIdBits) - 1;

std::mutex& RuleNamesMutex() {
  static std::mutex mutex;
  return mutex;
}
std::vector<RuleName>& RuleNames() {
  static std::vector<RuleName> names;
  return names;
}

uint32_t RuleIdOf(std::string_view service, const TariffRule& rule) {
  const std::string name(service.substr(0, 30));
  std::lock_guard lock(RuleNamesMutex());
  std::vector<RuleName>& names = RuleNames();
  for (size_t k = 0; k < names.size(); ++k)
    if (names[k].service == name && names[k].unitSeconds == rule.unitSeconds &&
        names[k].priceMicros == rule.priceMicros)
      return static_cast<uint32_t>(k);
  if (names.size() >= kNoRuleId) return kNoRuleId;
  names.push_back({name, rule.unitSeconds, rule.priceMicros});
  return static_cast<uint32_t>(names.size() - 1);
}

bool RuleNameOf(uint32_t id, RuleName& name) {
  std::lock_guard lock(RuleNamesMutex());
  if (id >= RuleNames().size()) return false;
  name = RuleNames()[id];
  return true;
}

// An amount and the seconds of the session it is for, in one 64-bit value.
constexpr int kAmountBits = 34;
constexpr int kSecondsBits = 20;
constexpr uint64_t kAmountMask = (uint64_t{1} << kAmountBits) - 1;
constexpr uint64_t kSecondsMask = (uint64_t{1} << kSecondsBits) - 1;

std::string Money(int64_t micros) {
  return MoneyText(micros);
}

std::string Hours(uint64_t seconds) {
  char text[32];
  snprintf(text, sizeof text, "%llu:%02u:%02u", static_cast<unsigned long long>(seconds / 3600),
           static_cast<unsigned>(seconds / 60 % 60), static_cast<unsigned>(seconds % 60));
  return text;
}

std::string UnitName(uint32_t seconds, bool plural) {
  switch (seconds) {
    case 60:
      return plural ? "minutes" : "minute";
    case 900:
      return plural ? "quarter hours" : "quarter hour";
    case 1800:
      return plural ? "half hours" : "half hour";
    case 3600:
      return plural ? "hours" : "hour";
    default:
      return std::to_string(seconds / 60) + "-minute " + (plural ? "units" : "unit");
  }
}

// "Office 4:00:17 = 9 started half hours x 7.50"
std::string RuleText(uint32_t id, uint64_t seconds) {
  RuleName rule;
  if (!RuleNameOf(id, rule)) return "";
  if (rule.unitSeconds == 0) return rule.service + " fixed price per session";
  const uint64_t units = seconds / rule.unitSeconds + 1;
  return rule.service + " " + Hours(seconds) + " = " + std::to_string(units) + " started " +
         UnitName(rule.unitSeconds, units != 1) + " x " + Money(rule.priceMicros);
}

// The sum of the bytes of a text.
unsigned ByteSum(std::string_view text) {
  unsigned sum = 0;
  for (const char c : text) sum += static_cast<unsigned char>(c);
  return sum;
}

// The amount as a log writes it, with as many decimals as `like` has.
std::string AmountTextLike(int64_t micros, std::string_view like) {
  const size_t dot = like.find('.');
  const size_t decimals = dot == std::string_view::npos ? 0 : like.size() - dot - 1;
  std::string text = Money(micros);  // at least two decimals
  const size_t own = text.size() - text.find('.') - 1;
  if (decimals >= own) return text.append(decimals - own, '0');
  // Fewer decimals only when those cut are zeros.
  const std::string cut = text.substr(0, text.size() - (own - decimals) - (decimals == 0 ? 1 : 0));
  return ReadMoney(cut) == micros ? cut : text;
}

// Whether the read, with its amount's text replaced by `amount`, has a length field and checksum
// that match.
bool FitsLineCheck(std::string_view read, std::string_view written, std::string_view amount) {
  const size_t cut = read.rfind('|');
  if (cut == std::string_view::npos || cut < kChecksumTail) return false;
  const size_t length = cut + 1 - written.size() + amount.size();  // of the restored line
  int n = 0;
  for (size_t i = 1; i <= kLengthFieldDigits && i < read.size(); ++i) {
    if (read[i] < '0' || read[i] > '9') return false;
    n = n * 10 + (read[i] - '0');
  }
  if (length != static_cast<size_t>(n) + kChecksumTail) return false;
  // The summed part of the restored line: the read's up to its checksum, with `amount` in.
  const size_t summedEnd = cut + 1 - kChecksumTail;
  const unsigned sum = ByteSum(read.substr(0, summedEnd)) - ByteSum(written) + ByteSum(amount);
  int digits = 0;
  for (size_t i = summedEnd; i < cut; ++i) {
    if (read[i] < '0' || read[i] > '9') return false;
    digits = digits * 10 + (read[i] - '0');
  }
  return static_cast<uint8_t>(digits) == static_cast<uint8_t>(0u - sum);
}

}  // namespace

int64_t TariffRule::Amount(uint32_t seconds) const {
  return priceMicros * static_cast<int64_t>(Units(seconds));
}

const TariffService* CKTariff::Find(std::string_view name) const {
  for (const TariffService& service : services)
    if (service.name == name) return &service;
  return nullptr;
}

const TariffRule* CKTariff::Match(const TariffSession& session) const {
  const TariffService* service = Find(session.service);
  if (service == nullptr || service->verdict != TariffVerdict::kSingle) return nullptr;
  for (const TariffRule& rule : service->rules)
    if ((rule.type < 0 || rule.type == session.type) && (rule.unl < 0 || rule.unl == session.unl) &&
        InHours(rule, session.hour))
      return &rule;
  return nullptr;
}

namespace {

void AppendQuoted(std::string& out, std::string_view name) {
  out += '"';
  for (const char c : name) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  out += '"';
}

const char* VerdictWord(TariffVerdict verdict) {
  switch (verdict) {
    case TariffVerdict::kSingle:
      return "single";
    case TariffVerdict::kNoSingle:
      return "none";
    case TariffVerdict::kTooFew:
      return "too-few";
  }
  return "";
}

// Splits a line into words; a quoted word keeps its blanks. False on an unclosed quote.
bool Words(std::string_view line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t' || line[i] == '\r') {
      ++i;
    } else if (line[i] == '"') {
      std::string word;
      for (++i;; ++i) {
        if (i >= line.size()) return false;
        if (line[i] == '"') break;
        if (line[i] == '\\' && i + 1 < line.size()) ++i;
        word += line[i];
      }
      ++i;
      words.push_back("\"" + word);  // the mark tells a quoted word
    } else {
      const size_t end = line.find_first_of(" \t\r", i);
      words.emplace_back(line.substr(i, end == std::string_view::npos ? end : end - i));
      i = end == std::string_view::npos ? line.size() : end;
    }
  }
  return true;
}

bool ReadCount(const std::string& word, uint64_t& value) {
  if (word.empty() || word.size() > 19) return false;
  value = 0;
  for (const char c : word) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + static_cast<uint64_t>(c - '0');
  }
  return true;
}

bool ReadHours(const std::string& word, uint8_t& from, uint8_t& to) {
  uint64_t a = 0, b = 0;
  const size_t dash = word.find('-');
  if (dash == std::string::npos || !ReadCount(word.substr(0, dash), a) ||
      !ReadCount(word.substr(dash + 1), b) || a > 23 || b > 24 || b == 0 || a == b)
    return false;
  from = static_cast<uint8_t>(a);
  to = static_cast<uint8_t>(b);
  return true;
}

}  // namespace

std::string CKTariff::Write() const {
  std::string out = "ledra-tariff 1\n";
  char text[64];
  snprintf(text, sizeof text, "share %.4g\n", share);
  out += text;
  for (const TariffService& service : services) {
    out += "service ";
    AppendQuoted(out, service.name);
    out += " sessions " + std::to_string(service.sessions) + " explained " +
           std::to_string(service.explained) + " " + VerdictWord(service.verdict) + "\n";
    for (const TariffRule& rule : service.rules) {
      out += rule.unitSeconds == 0 ? std::string("rule fixed")
                                   : "rule per " + std::to_string(rule.unitSeconds);
      out += " price " + Money(rule.priceMicros);
      if (rule.type >= 0) out += " type " + std::to_string(rule.type);
      if (rule.unl >= 0) out += " unlimited " + std::to_string(rule.unl);
      if (!rule.AllDay()) {
        snprintf(text, sizeof text, " hours %02u-%02u", unsigned{rule.fromHour},
                 unsigned{rule.toHour});
        out += text;
      }
      out += " sessions " + std::to_string(rule.sessions) + "\n";
    }
  }
  return out;
}

bool CKTariff::Read(std::string_view text, CKTariff& tariff, std::string& error) {
  CKTariff read;
  std::vector<std::string> words;
  size_t lineNumber = 0;
  bool header = false;
  const auto fail = [&](const std::string& why) {
    error = "line " + std::to_string(lineNumber) + ": " + why;
    return false;
  };
  while (!text.empty()) {
    const size_t end = text.find('\n');
    const std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    ++lineNumber;
    if (!Words(line, words)) return fail("a quote is not closed");
    if (words.empty() || words[0][0] == '#') continue;
    if (!header) {
      if (words.size() != 2 || words[0] != "ledra-tariff" || words[1] != "1")
        return fail("not a tariff: the first line must be \"ledra-tariff 1\"");
      header = true;
      continue;
    }
    if (words[0] == "share") {
      char* after = nullptr;
      const double share = words.size() == 2 ? strtod(words[1].c_str(), &after) : -1;
      if (words.size() != 2 || *after != '\0' || !(share > 0 && share <= 1))
        return fail("share must be a number above 0 and at most 1");
      read.share = share;
    } else if (words[0] == "service") {
      if (words.size() < 2 || words[1][0] != '"') return fail("a service needs a quoted name");
      TariffService& service = read.services.emplace_back();
      service.name = words[1].substr(1);
      for (size_t k = 2; k < words.size(); ++k) {
        const std::string& word = words[k];
        if (word == "single" || word == "none" || word == "too-few") {
          service.verdict = word == "single" ? TariffVerdict::kSingle
                            : word == "none" ? TariffVerdict::kNoSingle
                                             : TariffVerdict::kTooFew;
        } else if ((word == "sessions" || word == "explained") && k + 1 < words.size() &&
                   ReadCount(words[k + 1],
                             word == "sessions" ? service.sessions : service.explained)) {
          ++k;
        } else {
          return fail("unknown word \"" + word + "\"");
        }
      }
    } else if (words[0] == "rule") {
      if (read.services.empty()) return fail("a rule before the first service");
      TariffRule rule;
      size_t k = 1;
      uint64_t value = 0;
      if (k < words.size() && words[k] == "fixed") {
        ++k;
      } else if (k + 1 < words.size() && words[k] == "per" && ReadCount(words[k + 1], value) &&
                 value > 0 && value <= UINT32_MAX) {
        rule.unitSeconds = static_cast<uint32_t>(value);
        k += 2;
      } else {
        return fail("a rule begins \"rule fixed\" or \"rule per SECONDS\"");
      }
      bool priced = false;
      for (; k < words.size(); k += 2) {
        const std::string& word = words[k];
        if (k + 1 >= words.size()) return fail("\"" + word + "\" needs a value");
        const std::string& next = words[k + 1];
        if (word == "price") {
          rule.priceMicros = ReadMoney(next);
          if (rule.priceMicros == kAmountUnreadable || rule.priceMicros < 0)
            return fail("price \"" + next + "\" is no amount");
          priced = true;
        } else if (word == "type" || word == "unlimited") {
          if (!ReadCount(next, value) || value > 255) return fail(word + " must be 0 to 255");
          (word == "type" ? rule.type : rule.unl) = static_cast<int16_t>(value);
        } else if (word == "hours") {
          if (!ReadHours(next, rule.fromHour, rule.toHour))
            return fail("hours must be FROM-TO, such as 22-06");
        } else if (word == "sessions") {
          if (!ReadCount(next, rule.sessions)) return fail("sessions must be a count");
        } else {
          return fail("unknown word \"" + word + "\"");
        }
      }
      if (!priced) return fail("a rule needs a price");
      read.services.back().rules.push_back(rule);
    } else {
      return fail("unknown word \"" + words[0] + "\"");
    }
  }
  if (!header) {
    lineNumber = 1;
    return fail("not a tariff: the first line must be \"ledra-tariff 1\"");
  }
  tariff = std::move(read);
  return true;
}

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
  const unsigned threads = static_cast<unsigned>(std::min<uint64_t>(kSampleThreads, blocks));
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
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::exception&) {
      work(t);  // a thread that cannot start: its blocks are read here
    }
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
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
          !InHours(rule, cell->hour))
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

namespace {

// The findings of one session against the tariff; `read` is its line, whose amount's text is
// looked at only when the amount is off the tariff.
int CheckSession(const CKTariff& tariff, const TariffSession& session, int64_t written,
                 uint8_t status, std::string_view read, const LogDateTime& start,
                 const LogDateTime& end, int64_t elapsed, Finding out[2]) {
  const TariffRule* rule = tariff.Match(session);
  if (rule == nullptr) return 0;
  const int64_t expected = rule->Amount(session.seconds);
  if (written == expected || expected < 0 || static_cast<uint64_t>(expected) > kAmountMask)
    return 0;
  // A Duration that End - Start does not match is a notice of its own; the amount of the time
  // the stamps give is no edit.
  if (elapsed == kElapsedOfRecord) elapsed = ElapsedSeconds(start, end);
  if (elapsed >= 0 && elapsed <= UINT32_MAX &&
      written == rule->Amount(static_cast<uint32_t>(elapsed)))
    return 0;
  TariffFieldsOfRead fields;
  if (!ReadTariffFields(read, fields)) return 0;
  const std::string expectedText = AmountTextLike(expected, fields.amount);
  const bool digitSum = expectedText.size() == fields.amount.size() &&
                        ByteSum(expectedText) == ByteSum(fields.amount);
  const bool bad = status != kLineGood;
  const uint32_t id = RuleIdOf(session.service, *rule);
  int count = 0;
  Finding& off = out[count++];
  off.kind = FindingKind::kAmountOffTariff;
  off.reason =
      static_cast<uint8_t>((digitSum ? kOffTariffDigitSum : 0) | (bad ? kOffTariffBadLine : 0) |
                           (digitSum || bad ? kOffTariffEvidence : 0));
  off.a = static_cast<uint64_t>(written);
  off.b = static_cast<uint64_t>(expected) |
          (std::min<uint64_t>(session.seconds, kSecondsMask) << kAmountBits) |
          uint64_t{id} << (kAmountBits + kSecondsBits);

  // What a line that fails its check said before: the amounts the tariff gives for the session,
  // by its Duration and by End - Start, that make its length field and checksum match again.
  if (!bad) return count;
  std::array<std::pair<int64_t, uint32_t>, 2> candidates{};
  size_t tried = 0;
  candidates[tried++] = {expected, session.seconds};
  if (elapsed >= 0 && elapsed <= 0xffffffff && elapsed != session.seconds) {
    const int64_t byElapsed = rule->Amount(static_cast<uint32_t>(elapsed));
    if (byElapsed != expected && byElapsed != written && byElapsed >= 0)
      candidates[tried++] = {byElapsed, static_cast<uint32_t>(elapsed)};
  }
  std::array<std::pair<int64_t, uint32_t>, 2> fit{};
  size_t fits = 0;
  for (size_t k = 0; k < tried; ++k)
    if (FitsLineCheck(read, fields.amount, AmountTextLike(candidates[k].first, fields.amount)))
      fit[fits++] = candidates[k];
  if (fits == 0) return count;
  Finding& restored = out[count++];
  restored.kind = FindingKind::kChecksumRestored;
  restored.reason = static_cast<uint8_t>(fits);
  restored.b = static_cast<uint64_t>(written);
  if (fits == 1) {
    restored.a = static_cast<uint64_t>(fit[0].first) |
                 std::min<uint64_t>(fit[0].second, kSecondsMask) << kAmountBits;
  } else {
    // Two candidates, in cents.
    restored.a = static_cast<uint64_t>(fit[0].first / 10000) & 0xffffffff;
    restored.a |= (static_cast<uint64_t>(fit[1].first / 10000) & 0xffffffff) << 32;
  }
  return count;
}

}  // namespace

int64_t ElapsedSeconds(const LogDateTime& start, const LogDateTime& end) {
  const auto seconds = [](const LogDateTime& stamp, int64_t& value) {
    int64_t days = 0;
    if (stamp.hour > 23 || stamp.minute > 59 || stamp.second > 59 ||
        !CivilDays(stamp.year, stamp.month, stamp.day, days))
      return false;
    value = days * 86400 + stamp.hour * 3600 + stamp.minute * 60 + stamp.second;
    return true;
  };
  int64_t from = 0, to = 0;
  if (!seconds(start, from) || !seconds(end, to) || to < from) return -1;
  return to - from;
}

int CheckTariff(const CKTariff& tariff, const CKRecordset::Summary& record, std::string_view read,
                int64_t elapsed, Finding out[2]) {
  if (record.amountMicros == kAmountUnreadable) return 0;
  TariffFieldsOfRead fields;
  if (!ReadTariffFields(read, fields)) return 0;
  TariffSession session;
  session.service = fields.service.substr(0, std::min<size_t>(fields.service.size(), 29));
  session.seconds = DurationSeconds(record.duration);
  session.hour = record.start.hour;
  session.type = fields.type;
  session.unl = fields.unl;
  return CheckSession(tariff, session, record.amountMicros, record.status, read, record.start,
                      record.end, elapsed, out);
}

void CheckTariffChunk(const CKTariff& tariff, const CKRecordset& chunk,
                      std::span<const UsageRecord> records, std::vector<TariffHit>& hits) {
  hits.clear();
  Finding found[2];
  for (size_t i = 0; i < records.size(); ++i) {
    const UsageRecord& record = records[i];
    const int position = static_cast<int>(i);
    const int64_t written = chunk.GetAmountMicros(position);
    if (written == kAmountUnreadable) continue;
    TariffSession session;
    session.service = std::string_view(record.serviceName);
    session.seconds = DurationSeconds(record.duration);
    session.hour = record.start.hour;
    session.type = record.type;
    session.unl = record.unl;
    const int count =
        CheckSession(tariff, session, written, record.status, chunk.GetLineText(position),
                     record.start, record.end, kElapsedOfRecord, found);
    for (int k = 0; k < count; ++k) hits.push_back({position, found[k]});
  }
}

void AppendTariffHits(const std::vector<TariffHit>& hits, std::string& text) {
  text.append(reinterpret_cast<const char*>(hits.data()), hits.size() * sizeof(TariffHit));
}

std::vector<TariffHit> TariffHitsOf(std::string_view text) {
  std::vector<TariffHit> hits(text.size() / sizeof(TariffHit));
  if (!hits.empty()) std::memcpy(hits.data(), text.data(), hits.size() * sizeof(TariffHit));
  return hits;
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

void CheckTariffRange(const CKTariff& tariff, const CKRecordset& log, int from, int to,
                      std::vector<TariffHit>& hits) {
  hits.clear();
  if (to <= from) return;
  const unsigned threads = std::clamp(std::thread::hardware_concurrency(), 1u, 16u);
  std::vector<std::vector<TariffHit>> slices(threads);
  std::vector<char> failed(threads, 0);
  const auto work = [&](unsigned t) {
    try {
      const int first = from + static_cast<int>(int64_t{to - from} * t / threads);
      const int last = from + static_cast<int>(int64_t{to - from} * (t + 1) / threads);
      Finding found[2];
      for (int i = first; i < last; ++i) {
        const CKRecordset::Summary record = log.GetSummary(i);
        const int count = CheckTariff(tariff, record, log.GetLineText(i), kElapsedOfRecord, found);
        for (int k = 0; k < count; ++k) slices[t].push_back({i - from, found[k]});
      }
    } catch (const std::bad_alloc&) {
      failed[t] = 1;
    }
  };
  std::vector<std::thread> helpers;
  for (unsigned t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work, t);
    } catch (const std::exception&) {
      work(t);  // a thread that cannot start: its records are checked here
    }
  }
  work(0);
  for (std::thread& helper : helpers) helper.join();
  for (unsigned t = 0; t < threads; ++t) {
    if (failed[t] != 0) throw std::bad_alloc();
    hits.insert(hits.end(), slices[t].begin(), slices[t].end());
  }
}

void ScanIntegrityWithTariff(const CKRecordset& log, CKIntegrityReport& report,
                             const PlausibleBounds& bounds, CKIntegrityScan::CutLastLine cut) {
  const CKTariff tariff = InferTariff(log);
  std::vector<TariffHit> hits;
  CheckTariffRange(tariff, log, 0, log.GetCount(), hits);
  CKIntegrityScan scan;
  scan.SetBounds(bounds);
  scan.TakeTariffHits(std::move(hits));
  scan.Snapshot(report, log, {}, cut);
}

std::string TariffFindingDetail(const Finding& finding) {
  if (finding.kind == FindingKind::kAmountOffTariff) {
    const auto expected = static_cast<int64_t>(finding.b & kAmountMask);
    const uint64_t seconds = finding.b >> kAmountBits & kSecondsMask;
    const auto id = static_cast<uint32_t>(finding.b >> (kAmountBits + kSecondsBits));
    std::string text =
        "written " + Money(static_cast<int64_t>(finding.a)) + ", tariff " + Money(expected);
    const std::string rule = RuleText(id, seconds);
    if (!rule.empty()) text += ": " + rule;
    if ((finding.reason & kOffTariffDigitSum) != 0)
      text += "; keeps the checksum: the line check cannot see this edit";
    return text;
  }
  if (finding.reason == 1) {
    const auto amount = static_cast<int64_t>(finding.a & kAmountMask);
    const uint64_t seconds = finding.a >> kAmountBits & kSecondsMask;
    return "the checksum fits " + Money(amount) + ", the tariff's amount for " + Hours(seconds) +
           ": written " + Money(static_cast<int64_t>(finding.b));
  }
  return std::to_string(finding.reason) + " candidates fit (" +
         Money(static_cast<int64_t>(finding.a & 0xffffffff) * 10000) + ", " +
         Money(static_cast<int64_t>(finding.a >> 32) * 10000) + "): written " +
         Money(static_cast<int64_t>(finding.b)) + "; no restoration";
}
