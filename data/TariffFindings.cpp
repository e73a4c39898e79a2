/*
 * Compares the written amount of a session with the amount its tariff rule gives, and packs what
 * differs into findings of two 64-bit values. CheckTariff and CheckTariffChunk build the session
 * from a line or from parsed records, and both end in CheckSession, which writes at most two
 * findings: the amount off the tariff and, for a line that fails its check, the amount that would
 * make it fit again. TariffFindingDetail later unpacks the same bits into text. The rule's name
 * does not fit there, so a process-wide table guarded by a mutex holds it and the finding carries
 * its index.
 */
#include "Tariff.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "Calendar.h"
#include "IntegrityScan.h"
#include "LineFormat.h"
#include "LineLayout.h"
#include "Money.h"
#include "ParallelChunks.h"
#include "Totals.h"

// The findings against a tariff: amount-off-tariff, checksum-restored, and their texts.

namespace {

// The rule text a finding names, kept once per process: a finding holds only its number.
struct RuleName {
  // An owned copy, so that the text of a finding can still be made after the tariff and the line
  // are gone.
  std::string service;
  uint32_t unitSeconds;
  int64_t priceMicros;
};
constexpr uint32_t kRuleIdBits = 10;
// The highest number ten bits hold, 1023, means no rule; real ids run from 0 to 1022.
constexpr uint32_t kNoRuleId = (1u << kRuleIdBits) - 1;

std::mutex& RuleNamesMutex() {
  static std::mutex mutex;
  return mutex;
}
// Hold RuleNamesMutex while using the result. Entries are only ever appended, which keeps ids
// already stored in findings valid.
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
  // With the table full the finding is still made, but its text goes without the rule.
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
// With the amount's 34 bits and the rule id's 10 this fills 64 exactly, so widening one field
// means narrowing another. 20 bits of seconds reach 291:16:15; longer sessions are stored as that.
constexpr int kSecondsBits = 20;
constexpr uint64_t kAmountMask = (uint64_t{1} << kAmountBits) - 1;
constexpr uint64_t kSecondsMask = (uint64_t{1} << kSecondsBits) - 1;

std::string Money(int64_t micros) {
  return MoneyText(micros);
}

// Hours are not wrapped at a day: 100000 seconds give 27:46:40.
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
      // Other units are named by their whole minutes: 300 seconds give "5-minute unit".
      return std::to_string(seconds / 60) + "-minute " + (plural ? "units" : "unit");
  }
}

// "Office 4:00:17 = 9 started half hours x 7.50"
std::string RuleText(uint32_t id, uint64_t seconds) {
  RuleName rule;
  // An id without an entry, kNoRuleId among them, gives an empty text, which the caller leaves
  // out.
  if (!RuleNameOf(id, rule)) return "";
  if (rule.unitSeconds == 0) return rule.service + " fixed price per session";
  // A unit counts once started, and an exact multiple starts the next: 4:00:17 is 14417 seconds,
  // 14417 / 1800 + 1 = 9, and 4:00:00 gives 9 as well. The inference counts units the same way.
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
  // Text without a point counts as no decimals, and then the cut below drops the point too: 67.00
  // becomes 67.
  const size_t decimals = dot == std::string_view::npos ? 0 : like.size() - dot - 1;
  std::string text = Money(micros);  // at least two decimals
  const size_t own = text.size() - text.find('.') - 1;
  if (decimals >= own) return text.append(decimals - own, '0');
  // Fewer decimals only when those cut are zeros.
  const std::string cut = text.substr(0, text.size() - (own - decimals) - (decimals == 0 ? 1 : 0));
  // Reading the cut text back shows whether value was lost: with one decimal asked for, 67.50
  // becomes 67.5, but 67.25 stays as it is.
  return ReadMoney(cut) == micros ? cut : text;
}

// Whether the read, with its amount's text replaced by `amount`, has a length field and checksum
// that match.
bool FitsLineCheck(std::string_view read, std::string_view written, std::string_view amount) {
  // `written` must be the amount's text inside the summed part of `read`, since its length and
  // bytes are subtracted below. The line is taken to end at its last '|'; what follows is ignored.
  const size_t cut = read.rfind('|');
  if (cut == std::string_view::npos || cut < kChecksumTail) return false;
  const size_t length = cut + 1 - written.size() + amount.size();  // of the restored line
  int n = 0;
  // The length field's digits begin after the line's first character. Their value leaves out the
  // checksum tail, which is added back for the comparison.
  for (size_t i = 1; i <= kLengthFieldDigits && i < read.size(); ++i) {
    if (read[i] < '0' || read[i] > '9') return false;
    n = n * 10 + (read[i] - '0');
  }
  if (length != static_cast<size_t>(n) + kChecksumTail) return false;
  // The summed part of the restored line: the read's up to its checksum, with `amount` in.
  const size_t summedEnd = cut + 1 - kChecksumTail;
  // A byte sum does not depend on position, so swapping the amount needs only the difference of
  // the two sums and no restored copy of the line.
  const unsigned sum = ByteSum(read.substr(0, summedEnd)) - ByteSum(written) + ByteSum(amount);
  int digits = 0;
  for (size_t i = summedEnd; i < cut; ++i) {
    if (read[i] < '0' || read[i] > '9') return false;
    digits = digits * 10 + (read[i] - '0');
  }
  // Checksum and sum must add up to a multiple of 256: a sum of 1000 needs 24, as 1024 is 4 x 256.
  return static_cast<uint8_t>(digits) == static_cast<uint8_t>(0u - sum);
}

}  // namespace

namespace {

// The findings of one session against the tariff; `read` is its line, whose amount's text is
// looked at only when the amount is off the tariff.
int CheckSession(const CKTariff& tariff, const TariffSession& session, int64_t written,
                 uint8_t status, std::string_view read, const LogDateTime& start,
                 const LogDateTime& end, int64_t elapsed, Finding out[2]) {
  // A session no rule applies to gives no finding, as there is nothing to compare its amount with.
  const TariffRule* rule = tariff.Match(session);
  if (rule == nullptr) return 0;
  const int64_t expected = rule->Amount(session.seconds);
  // An expected amount that is negative or wider than its 34 bits cannot be packed, so it gives no
  // finding.
  if (written == expected || expected < 0 || static_cast<uint64_t>(expected) > kAmountMask)
    return 0;
  // A Duration that End - Start does not match is a notice of its own; the amount of the time
  // the stamps give is no edit.
  if (elapsed == kElapsedOfRecord) elapsed = ElapsedSeconds(start, end);
  // A negative value means the stamps give no usable time; the upper limit keeps the cast from
  // wrapping.
  if (elapsed >= 0 && elapsed <= UINT32_MAX &&
      written == rule->Amount(static_cast<uint32_t>(elapsed)))
    return 0;
  TariffFieldsOfRead fields;
  if (!ReadTariffFields(read, fields)) return 0;
  const std::string expectedText = AmountTextLike(expected, fields.amount);
  // Same length and same byte sum leave the line check unchanged: 76.50 written for 67.50 has the
  // same digits in another order. Hence the expected amount is first written with the decimals the
  // line uses.
  const bool digitSum = expectedText.size() == fields.amount.size() &&
                        ByteSum(expectedText) == ByteSum(fields.amount);
  const bool bad = status != kLineGood;
  // The rule is entered in the table only now that a finding is certain, so amounts on the tariff
  // never take its lock.
  const uint32_t id = RuleIdOf(session.service, *rule);
  int count = 0;
  Finding& off = out[count++];
  off.kind = FindingKind::kAmountOffTariff;
  off.reason =
      static_cast<uint8_t>((digitSum ? kOffTariffDigitSum : 0) | (bad ? kOffTariffBadLine : 0) |
                           (digitSum || bad ? kOffTariffEvidence : 0));
  off.a = static_cast<uint64_t>(written);
  // From the low end: 34 bits of expected amount, 20 of seconds, 10 of rule id. Seconds are capped
  // rather than masked, as overflow would run into the id. TariffFindingDetail must unpack the
  // same layout.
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
    // An equal amount would be the same candidate twice and turn a clear restoration into an
    // ambiguous one.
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
  // The number of fits, 1 or 2, also tells the reader of the finding how `a` is packed.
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

// Returns -1 when a stamp is no real date or time or the end lies before the start; equal stamps
// give 0. Counting in days since a fixed date lets sessions cross midnight: 23:59:50 to 00:00:10
// the next day is 20 seconds.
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
  // The inference cuts names to the same 29 characters; another limit here would keep long names
  // from matching their rules.
  session.service = fields.service.substr(0, std::min<size_t>(fields.service.size(), 29));
  session.seconds = DurationSeconds(record.duration);
  session.hour = record.start.hour;
  session.type = fields.type;
  session.unl = fields.unl;
  return CheckSession(tariff, session, record.amountMicros, record.status, read, record.start,
                      record.end, elapsed, out);
}

// `records` must run parallel to the chunk: record i is parsed from line i. As the fields are
// already there, a line's text is read only if its amount is off.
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
  // The hits are copied as raw bytes, so TariffHit must stay trivially copyable and hold no
  // pointers or owned memory. Only code with the same struct layout can read them back.
  text.append(reinterpret_cast<const char*>(hits.data()), hits.size() * sizeof(TariffHit));
}

std::vector<TariffHit> TariffHitsOf(std::string_view text) {
  // A tail shorter than one hit is dropped. Copying instead of casting the text's pointer avoids
  // relying on its alignment.
  std::vector<TariffHit> hits(text.size() / sizeof(TariffHit));
  if (!hits.empty()) std::memcpy(hits.data(), text.data(), hits.size() * sizeof(TariffHit));
  return hits;
}

void CheckTariffRange(const CKTariff& tariff, const CKRecordset& log, int from, int to,
                      std::vector<TariffHit>& hits) {
  hits.clear();
  if (to <= from) return;
  const int threads = WorkerCount();
  // One list per chunk lets the threads append without a lock; joining them by chunk number keeps
  // the result independent of which thread ends first.
  std::vector<std::vector<TariffHit>> slices(static_cast<size_t>(threads));
  // A lack of memory in a chunk is thrown again here, once every chunk has ended.
  ForEachChunk(to - from, threads, [&](int chunk, int begin, int end) {
    Finding found[2];
    for (int i = from + begin; i < from + end; ++i) {
      const CKRecordset::Summary record = log.GetSummary(i);
      const int count = CheckTariff(tariff, record, log.GetLineText(i), kElapsedOfRecord, found);
      // Positions count from `from`, not from the start of the log: with `from` 1000, record 1003
      // is stored as 3.
      for (int k = 0; k < count; ++k)
        slices[static_cast<size_t>(chunk)].push_back({i - from, found[k]});
    }
  });
  for (const std::vector<TariffHit>& slice : slices)
    hits.insert(hits.end(), slice.begin(), slice.end());
}

void ScanIntegrityWithTariff(const CKRecordset& log, CKIntegrityReport& report,
                             const PlausibleBounds& bounds, CKIntegrityScan::CutLastLine cut) {
  // The tariff must be complete before any record is checked against it, so the log is gone
  // through once to infer and again to check. The range starts at 0, so the hits' positions are
  // those of the log, and the scan gets them before Snapshot builds the report.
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
    // The id sits in the topmost bits, so the shift alone isolates it.
    const auto id = static_cast<uint32_t>(finding.b >> (kAmountBits + kSecondsBits));
    std::string text =
        "written " + Money(static_cast<int64_t>(finding.a)) + ", tariff " + Money(expected);
    const std::string rule = RuleText(id, seconds);
    if (!rule.empty()) text += ": " + rule;
    if ((finding.reason & kOffTariffDigitSum) != 0)
      text += "; keeps the checksum: the line check cannot see this edit";
    return text;
  }
  // One fit is told with its time, unpacked from `a` as amount and seconds. Otherwise `a` holds
  // two amounts in cents, scaled back by 10000, and the text names both without choosing.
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
