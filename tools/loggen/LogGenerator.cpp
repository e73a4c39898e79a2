#include "LogGenerator.h"

#include <cstdio>
#include <iterator>
#include <utility>

#include "LineFormat.h"

namespace {

constexpr const char* kFirstNames[] = {"Ann",   "Somchai", "Lena",  "Marco", "Priya",
                                       "Kenji", "Olga",    "Tomas", "Nadia", "Arun"};
constexpr const char* kLastNames[] = {"Lee",  "Smith",   "Suk",   "Rossi",  "Nair",
                                      "Sato", "Ivanova", "Novak", "Haddad", "Lee Smith"};
constexpr const char* kEmployees[][2] = {
    {"anna", "Anna Berg"}, {"pk", "Pim Kaew"}, {"jdoe", "John Doe"}, {"mo", "Mona Osei"}};
constexpr const char* kServices[] = {"Internet",    "Games",           "Printing", "Office",
                                     "Scan | Copy", "Internet, Night", "VIP Room"};
constexpr const char* kStreets[] = {"12 Station Road", "4/7 Moo 3", "88 Sukhumvit Soi 11",
                                    "Flat 2, 9 Mill Lane", "1 Harbour View"};
constexpr const char* kProvinces[] = {"Bangkok", "Chiang Mai", "Oslo", "Lombardy", "Kerala"};
constexpr const char* kCountries[] = {"Thailand", "Norway", "Italy", "India", "Japan"};
constexpr const char* kFillers[] = {"0", "1", "-", ""};

// The price list of a priced log, by service number: a started unit of `unitSeconds` costs
// `cents` (0 seconds: a fixed price per session), `nightCents` from 22:00 to 06:00, and members
// of type 2 pay `memberPercent` of it. Unlimited members use the time-billed services for 0.00.
struct Price {
  uint64_t unitSeconds;
  uint64_t cents;
  uint64_t nightCents;
  uint64_t memberPercent;
};
constexpr Price kPrices[] = {
    {1800, 750, 500, 90},     // Internet
    {3600, 2000, 1500, 100},  // Games
    {0, 200, 200, 100},       // Printing: one item
    {900, 300, 300, 80},      // Office
    {0, 150, 150, 100},       // Scan | Copy: one item
    {600, 120, 120, 100},     // Internet, Night
    {3600, 5000, 5000, 90},   // VIP Room
};
static_assert(std::size(kPrices) == std::size(kServices));
constexpr unsigned kDiscountType = 2;

constexpr uint64_t kStartClock = 1272873600;  // 2010-05-03 08:00:00 UTC

// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t days, int& year, unsigned& month, unsigned& day) {
  // Moves the origin to 1 March of year 0, so that a leap day comes last in its year. Example: day
  // 14732 becomes 734200, which is era 5, year 10 of the era, day 63 of the year, and so
  // 2010-05-03.
  days += 719468;
  // Division truncates toward zero, so negative days are shifted first to round down: day -1
  // belongs to era -1, not 0.
  const int64_t era = (days >= 0 ? days : days - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(days - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  day = doy - (153 * mp + 2) / 5 + 1;
  month = mp < 10 ? mp + 3 : mp - 9;
  // Months count from March, so January and February belong to the next calendar year.
  year = static_cast<int>(yoe + era * 400) + (month <= 2);
}

}  // namespace

const char* PlantedKindCode(PlantedKind kind) {
  switch (kind) {
    case PlantedKind::kDigitSum:
      return "digit-sum";
    case PlantedKind::kResigned:
      return "re-signed";
    case PlantedKind::kPlain:
      return "plain";
  }
  return "";
}

CLogGenerator::CLogGenerator(const LogGenOptions& options)
    : m_options(options), m_state(options.seed), m_clock(kStartClock) {}

uint64_t CLogGenerator::Next() {  // splitmix64
  // The state only moves by a fixed step and the mixing works on a copy, so a seed of zero serves
  // as well as any other. Unsigned overflow wraps by definition.
  uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

void CLogGenerator::AddField(std::string_view text) {
  // The text goes in as it is, so it must not hold "|"; AddText handles those that may. Empty text
  // still leaves its "|", which keeps the field count.
  m_line.append(text);
  m_line.push_back('|');
}

void CLogGenerator::AddNumber(uint64_t value) {
  // The largest 64-bit value has 20 digits, so it fits with its terminating null.
  char digits[24];
  AddField(std::string_view(
      digits, snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(value))));
}

void CLogGenerator::AddText(std::string_view text) {
  // A text holding "|" must be quoted; others are quoted now and then, as real logs do.
  const bool hasBar = text.find('|') != std::string_view::npos;
  if (!hasBar && !Chance(12)) {
    AddField(text);
    return;
  }
  const char quote = Chance(50) ? '\'' : '"';
  m_line.push_back(quote);
  m_line.append(text);
  m_line.push_back(quote);
  m_line.push_back('|');
}

void CLogGenerator::AddStamp(uint64_t seconds) {
  int year;
  unsigned month, day;
  // For 1272873600 this gives day 14732 with 28800 seconds left over, written as "2010/05/03
  // 08:00:00".
  CivilFromDays(static_cast<int64_t>(seconds / 86400), year, month, day);
  const unsigned inDay = static_cast<unsigned>(seconds % 86400);
  char text[40];
  AddField(std::string_view(text, snprintf(text, sizeof text, "%04d/%02u/%02u %02u:%02u:%02u", year,
                                           month, day, inDay / 3600, inDay / 60 % 60, inDay % 60)));
}

unsigned CLogGenerator::TakeStation(unsigned wanted, uint64_t seconds) {
  // A customer takes the wanted station when it is free, else the next free one, else waits for
  // the first to come free: one station never serves two sessions at once.
  unsigned station = wanted;
  // Stations are numbered from 1, and the modulo takes the last one back to 1. If all are busy,
  // the loop ends on the wanted station again.
  for (unsigned k = 0; k < kStations && m_busyUntil[station] > m_clock; ++k)
    station = station % kStations + 1;
  if (m_busyUntil[station] > m_clock) {
    for (unsigned s = 1; s <= kStations; ++s)
      if (m_busyUntil[s] < m_busyUntil[station]) station = s;
    // Waiting moves the shared clock forward, so the new session starts just when the old one
    // ends.
    m_clock = m_busyUntil[station];
  }
  m_busyUntil[station] = m_clock + seconds;
  return station;
}

std::vector<PlantedEdit> CLogGenerator::TakePlanted() {
  return std::exchange(m_plantedEdits, {});
}

uint64_t CLogGenerator::PricedCents(unsigned serviceNo, uint64_t seconds, uint64_t startClock,
                                    unsigned type, bool unlimited) const {
  const Price& price = kPrices[serviceNo - 1];
  if (price.unitSeconds == 0) return price.cents;
  if (unlimited) return 0;
  const uint64_t hour = startClock % 86400 / 3600;
  const bool night = hour >= 22 || hour < 6;
  uint64_t unit = night ? price.nightCents : price.cents;
  if (type == kDiscountType) unit = unit * price.memberPercent / 100;
  return (1 + seconds / price.unitSeconds) * unit;
}

bool CLogGenerator::EditAmount(PlantedKind kind, std::string& amount) {
  std::vector<size_t> digits;
  for (size_t i = 0; i < amount.size(); ++i)
    if (amount[i] >= '0' && amount[i] <= '9') digits.push_back(i);
  if (digits.size() < 2) return false;
  // A leading digit never becomes 0, so the text stays a plain amount of the same length.
  const auto lowest = [&](size_t i) { return i == digits[0] && digits.size() > 3 ? '1' : '0'; };
  switch (kind) {
    case PlantedKind::kDigitSum: {
      // One unit moves from one digit to another: 67.50 -> 57.60.
      for (size_t from : digits)
        for (size_t to : digits)
          if (from != to && amount[from] > lowest(from) && amount[to] < '9') {
            --amount[from];
            ++amount[to];
            return true;
          }
      return false;
    }
    case PlantedKind::kResigned:
    case PlantedKind::kPlain: {
      // The units digit of the whole part changes, and so does the bytes' sum.
      const size_t at =
          amount.find('.') == std::string::npos ? digits.back() : amount.find('.') - 1;
      const char low = lowest(at);
      const int span = '9' - low;  // other values the digit can take
      const int step = 1 + static_cast<int>(Below(static_cast<uint64_t>(span)));
      amount[at] = static_cast<char>(low + (amount[at] - low + step) % (span + 1));
      return true;
    }
  }
  return false;
}

void CLogGenerator::AppendLine(std::string& out) {
  ++m_lineNumber;
  m_line.assign("#000000|");  // the length field is filled in at the end

  unsigned client = Chance(12) ? 0 : 1 + static_cast<unsigned>(Below(kStations));
  const bool shifted = client == 0 && Chance(50);
  const unsigned serviceNo = 1 + static_cast<unsigned>(Below(std::size(kServices)));
  const uint64_t seconds = 60 + Below(4 * 3600);
  m_clock += 5 + Below(120);
  if (client != 0) client = TakeStation(client, seconds);

  AddNumber(m_lineNumber);
  AddField(Pick(kFillers));
  AddNumber(client);
  AddNumber(Below(4));
  AddNumber(serviceNo);
  AddStamp(m_clock);
  AddStamp(m_clock + seconds);
  char text[96];
  const bool notice = m_options.noticeEvery != 0 && m_lineNumber % m_options.noticeEvery == 0;
  const uint64_t stated = notice ? seconds + 120 + Below(3600) : seconds;
  AddField(std::string_view(
      text, snprintf(text, sizeof text, "%u:%02u:%02u", static_cast<unsigned>(stated / 3600),
                     static_cast<unsigned>(stated / 60 % 60), static_cast<unsigned>(stated % 60))));
  snprintf(text, sizeof text, "00-1A-2B-%02X-%02X-%02X", static_cast<unsigned>(Below(256)),
           static_cast<unsigned>(Below(256)), client);
  if (shifted) {
    // The counter's own layout: three more fields before the MAC address.
    AddField("POS");
    AddNumber(Below(10));
    AddNumber(Below(10));
    AddField(text);
  } else {
    AddField(client == 0 ? "-" : text);
  }
  snprintf(text, sizeof text, "192.168.%u.%u", static_cast<unsigned>(1 + Below(3)), client);
  AddField(text);
  AddNumber(Below(100000));
  const bool walkIn = Chance(10);
  snprintf(text, sizeof text, "M%06u", static_cast<unsigned>(Below(1000000)));
  AddText(walkIn ? "-" : text);
  AddNumber(Below(50));
  const auto type = static_cast<unsigned>(Below(4));
  AddNumber(type);
  const bool unlimited = Chance(20);
  AddNumber(unlimited);
  AddNumber(Chance(30));
  AddField("0");
  snprintf(text, sizeof text, "C-%07u", static_cast<unsigned>(Below(10000000)));
  AddText(text);
  AddField(Chance(50) ? "M" : "F");
  snprintf(text, sizeof text, "%s %s", Pick(kFirstNames), Pick(kLastNames));
  AddText(text);
  AddNumber(1000 + Below(9000));
  AddNumber(201005);
  AddNumber(1 + Below(3));
  const size_t employee = Below(std::size(kEmployees));
  AddNumber(employee + 1);
  AddText(kEmployees[employee][0]);
  AddText(kEmployees[employee][1]);
  for (int i = 0; i < 4; ++i) AddField("0");
  // Half-hour steps of 7.50 make amounts such as 7.50, 15.00 and 22.50.
  const uint64_t halfHours = 1 + seconds / 1800;
  const uint64_t cents =
      m_options.priced ? PricedCents(serviceNo, stated, m_clock, type, unlimited) : halfHours * 750;
  snprintf(text, sizeof text, "%llu.%02llu", static_cast<unsigned long long>(cents / 100),
           static_cast<unsigned long long>(cents % 100));
  const size_t amountAt = m_line.size();
  const std::string original = text;
  AddField(text);
  for (int i = 0; i < 5; ++i) AddField(Pick(kFillers));
  AddText(kServices[serviceNo - 1]);
  const bool block = Chance(40);
  AddField(block ? "257" : (Chance(50) ? "0" : "256"));
  if (block) {
    for (int i = 0; i < 3; ++i) AddField("0");
    AddNumber(12 + Below(60));
    AddText(Pick(kStreets));
    AddText(Chance(50) ? "" : "Building B");
    snprintf(text, sizeof text, "%05u", static_cast<unsigned>(Below(100000)));
    AddField(text);
    AddText(Pick(kProvinces));
    AddText(Pick(kCountries));
    AddField("-");
    AddField("-");
    AddField("");
  }

  // The summed part now ends with "|": the length field, then the checksum of the whole of it.
  const bool bad = m_options.badEvery != 0 && m_lineNumber % m_options.badEvery == 0;
  if (m_options.plantEvery != 0 && m_lineNumber % m_options.plantEvery == 0) m_plantDue = true;
  // An edit goes to a good line with something to edit, else to the next one.
  std::string edited = original;
  const auto plantKind = static_cast<PlantedKind>(m_planted % 3);
  const bool plant = m_plantDue && !bad && cents != 0 && EditAmount(plantKind, edited);
  if (plant) {
    m_plantDue = false;
    ++m_planted;
    m_plantedEdits.push_back({m_lineNumber, plantKind, original, edited});
    // The plain edit comes after the line was summed; the others before.
    if (plantKind != PlantedKind::kPlain) m_line.replace(amountAt, original.size(), edited);
  }
  const bool badLength = bad && (m_lineNumber / m_options.badEvery) % 2 == 1;
  const size_t length = m_line.size() + (badLength ? 1 : 0);
  snprintf(text, sizeof text, "%06zu", length);
  m_line.replace(1, 6, text);
  unsigned checksum = static_cast<uint8_t>(LineChecksum(m_line.data(), m_line.size()));
  if (bad && !badLength) checksum = (checksum + 1 + Below(254)) % 256;
  snprintf(text, sizeof text, "%03u|", checksum);
  m_line.append(text);
  if (plant && plantKind == PlantedKind::kPlain) m_line.replace(amountAt, original.size(), edited);
  const bool crlf = m_options.crlfEvery != 0 && m_lineNumber % m_options.crlfEvery == 0;
  m_line.append(crlf ? "\r\n" : "\n");
  out.append(m_line);
}
