/*
 * Turns the stored findings of a log check into codes and text, and walks a report in file order
 * whether its items are in memory or in temporary files. FindingDetail reads the members a, b and
 * reason of a finding differently for each kind and builds the text in the caller's buffer.
 * ForEachInFileOrder merges two ordered streams, bad records and findings; each may begin in a
 * spill file and goes on in memory. Both streams report to one m_spillError, and once that is set
 * the walk gives no further items.
 */
#include "IntegrityReport.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "Calendar.h"
#include "FileBytes.h"
#include "LineFormat.h"
#include "Numbers.h"
#include "Tariff.h"
#include "UsageRecord.h"

namespace {

// Undoes BitsOf in the scan, which copied the stamp's bytes into the integer. Copying instead of
// casting a pointer keeps to the language's aliasing rules.
LogDateTime StampOf(uint64_t bits) {
  LogDateTime stamp;
  std::memcpy(&stamp, &bits, sizeof stamp);
  return stamp;
}

// Writes the text of a finding's detail piece by piece; the buffer holds the longest detail.
class CDetailText {
 public:
  // Appending moves m_end without testing the room left, so a new or longer detail text has to fit
  // kFindingDetailSize.
  explicit CDetailText(char* buffer) : m_begin(buffer), m_end(buffer) {}

  CDetailText& operator<<(std::string_view text) {
    std::memcpy(m_end, text.data(), text.size());
    m_end += text.size();
    return *this;
  }
  CDetailText& operator<<(uint64_t value) {
    m_end += FormatUnsigned(value, m_end);
    return *this;
  }
  // "%0*u": at least `width` digits.
  CDetailText& Padded(unsigned value, size_t width) {
    char digits[24];
    const auto n = static_cast<size_t>(FormatUnsigned(value, digits));
    // The digits go to a side buffer first because their count decides how many zeros go before
    // them: 7 at width 2 becomes 07, while 123 at width 2 stays 123.
    if (n < width) {
      std::memset(m_end, '0', width - n);
      m_end += width - n;
    }
    return *this << std::string_view(digits, n);
  }
  // The stamp's members as they are: unlike the list, a zero date stays zero here.
  CDetailText& Stamp(const LogDateTime& stamp) {
    Padded(stamp.year, 4) << "/";
    Padded(stamp.month, 2) << "/";
    Padded(stamp.day, 2) << "-";
    Padded(stamp.hour, 2) << ":";
    Padded(stamp.minute, 2) << ":";
    return Padded(stamp.second, 2);
  }
  // "%llu:%02u:%02u" of hours, minutes and seconds.
  CDetailText& Hours(uint64_t seconds) {
    *this << seconds / 3600 << ":";
    // 3725 seconds give 1:02:05: 3725 / 3600 is 1, 3725 / 60 is 62 and leaves 2 minutes, 3725 % 60
    // is 5. The hours are not wrapped at 24.
    Padded(static_cast<unsigned>(seconds / 60 % 60), 2) << ":";
    return Padded(static_cast<unsigned>(seconds % 60), 2);
  }
  // The first member of a stamp outside its calendar range, named.
  CDetailText& OutOfRange(const LogDateTime& stamp) {
    // The month is tested first so that DaysInMonth gets one from 1 to 12. The 30th of February
    // 2023 is reported as day 30.
    if (stamp.month < 1 || stamp.month > 12) return *this << "month " << uint64_t{stamp.month};
    if (stamp.day < 1 || stamp.day > DaysInMonth(stamp.year, stamp.month))
      return *this << "day " << uint64_t{stamp.day};
    if (stamp.year < kFirstCalendarYear || stamp.year > kLastCalendarYear)
      return *this << "year " << uint64_t{stamp.year};
    if (stamp.hour > 23) return *this << "hour " << uint64_t{stamp.hour};
    if (stamp.minute > 59) return *this << "minute " << uint64_t{stamp.minute};
    // Reached when no other member is out of range, so the stamp passed in must be one that failed
    // the calendar check; a valid one would have its second named.
    return *this << "second " << uint64_t{stamp.second};
  }
  // Bytes of the log as they are where printable ASCII; "\xNN" otherwise, and a quote escaped.
  CDetailText& Escaped(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    for (const char c : bytes) {
      // Where char is signed, a byte from 0x80 up would be negative and give a wrong index into
      // kHex.
      const auto byte = static_cast<unsigned char>(c);
      // The backslash is escaped too, so that each \xNN in the text stands for exactly one byte of
      // the log. A byte takes at most four characters: 16 bytes need up to 64.
      if (byte >= 0x20 && byte < 0x7f && byte != '"' && byte != '\\') {
        *m_end++ = c;
      } else {
        *m_end++ = '\\';
        *m_end++ = 'x';
        *m_end++ = kHex[byte >> 4];
        *m_end++ = kHex[byte & 15];
      }
    }
    return *this;
  }
  // The view points into the caller's buffer and has no terminating zero.
  std::string_view Text() const { return {m_begin, static_cast<size_t>(m_end - m_begin)}; }

 private:
  char* m_begin;
  char* m_end;
};

}  // namespace

const char* FindingCode(FindingKind kind) {
  switch (kind) {
    case FindingKind::kIndexGap:
      return "index-gap";
    case FindingKind::kIndexDuplicate:
      return "index-duplicate";
    case FindingKind::kIndexBackwards:
      return "index-backwards";
    case FindingKind::kSkippedLine:
      return "skipped-line";
    case FindingKind::kNoRecords:
      return "no-records";
    case FindingKind::kTextLine:
      return "text-line";
    case FindingKind::kEndBeforeStart:
      return "end-before-start";
    case FindingKind::kDurationMismatch:
      return "duration-mismatch";
    case FindingKind::kInvalidStamp:
      return "invalid-stamp";
    case FindingKind::kStationOverlap:
      return "station-overlap";
    case FindingKind::kAmountUnreadable:
      return "amount-unreadable";
    case FindingKind::kNegativeAmount:
      return "negative-amount";
    case FindingKind::kAmountImplausible:
      return "amount-implausible";
    case FindingKind::kDurationImplausible:
      return "duration-implausible";
    case FindingKind::kIncompleteLastLine:
      return "incomplete-last-line";
    case FindingKind::kAmountOffTariff:
      return "amount-off-tariff";
    case FindingKind::kChecksumRestored:
      return "checksum-restored";
  }
  // Reached for a value that matches no case. Without a default label a compiler can warn when a
  // new kind has no code here.
  return "";
}

// Depends on the order of the enumerators: a kind placed at or before kAmountUnreadable counts as
// evidence without being named here, so where a new kind goes in the enumeration matters.
bool IsEvidence(FindingKind kind) {
  return kind <= FindingKind::kAmountUnreadable || kind == FindingKind::kChecksumRestored;
}

// The kind alone does not settle an off-tariff amount; its reason bits do. That is why reports
// keep m_offTariffEvidence beside the counts by kind.
bool IsEvidence(const Finding& finding) {
  return IsEvidence(finding.kind) || (finding.kind == FindingKind::kAmountOffTariff &&
                                      (finding.reason & kOffTariffEvidence) != 0);
}

const char* SkipReasonCode(SkipReason reason) {
  switch (reason) {
    case SkipReason::kNoHash:
      return "no-hash";
    case SkipReason::kTooFewFields:
      return "too-few-fields";
    case SkipReason::kOverLong:
      return "over-long";
  }
  return "";
}

std::string FindingDetail(const Finding& finding) {
  std::array<char, kFindingDetailSize> buffer;
  // The string copies the text before the local buffer goes out of scope.
  return std::string(FindingDetail(finding, buffer));
}

// CKIntegrityScan decides what a, b and reason hold for each kind, so a change to how it fills
// them needs the matching change here.
std::string_view FindingDetail(const Finding& finding, std::span<char, kFindingDetailSize> buffer) {
  CDetailText text(buffer.data());
  switch (finding.kind) {
    case FindingKind::kIndexGap:
      text << "missing " << finding.a;
      // Both ends are missing numbers. With 9 as the highest index so far and 15 next, a is 10 and
      // b is 14; when just one number is missing the two are equal and it is named once.
      if (finding.a != finding.b) text << " to " << finding.b;
      break;
    case FindingKind::kIndexDuplicate:
      text << "same index as line " << finding.a;
      break;
    case FindingKind::kIndexBackwards:
      text << "after index " << finding.a;
      break;
    case FindingKind::kSkippedLine: {
      const auto reason = static_cast<SkipReason>(finding.reason);
      text << SkipReasonCode(reason);
      if (reason == SkipReason::kNoHash) {
        text << ": holds a \"|\" but does not begin with \"#\"";
      } else if (reason == SkipReason::kTooFewFields) {
        text << ": begins with \"#\" but has fewer than " << uint64_t{kMinRecordFields}
             << " fields";
      } else {
        text << ": the rest of a line longer than " << uint64_t{kMaxLineChars} << " characters";
      }
      if (finding.b != 0) text << "; so are the lines to line " << finding.line + finding.b;
      break;
    }
    case FindingKind::kNoRecords:
      text << finding.a << (finding.a == 1 ? " line that is" : " lines that are")
           << " not blank, no record";
      break;
    case FindingKind::kTextLine:
      text << "not blank, holds no \"|\"";
      if (finding.b != 0) text << "; so are the lines to line " << finding.line + finding.b;
      break;
    case FindingKind::kEndBeforeStart:
      // a holds the start and b the end, although the text names the end first.
      text << "end ";
      text.Stamp(StampOf(finding.b)) << " before start ";
      text.Stamp(StampOf(finding.a));
      break;
    case FindingKind::kDurationMismatch:
      // a is the duration stated in the record and b the one worked out from its stamps, both in
      // seconds: 7200 and 3600 give 2:00:00 and 1:00:00.
      text << "duration ";
      text.Hours(finding.a) << ", end - start ";
      text.Hours(finding.b);
      break;
    case FindingKind::kInvalidStamp: {
      const LogDateTime stamp = StampOf(finding.a);
      text << (finding.reason == 0 ? "start " : "end ");
      text.Stamp(stamp) << ": ";
      text.OutOfRange(stamp);
      break;
    }
    case FindingKind::kStationOverlap:
      text << "client " << uint64_t{finding.reason} << " also in use by line " << finding.a
           << " for ";
      text.Hours(finding.b);
      break;
    case FindingKind::kAmountUnreadable: {
      char bytes[16];
      // a and b together carry the first 16 bytes of the amount as written, and the low bits of
      // reason its length. Bytes past a shorter text are zero fill, so the length limits what is
      // printed.
      std::memcpy(bytes, &finding.a, 8);
      std::memcpy(bytes + 8, &finding.b, 8);
      const size_t written = finding.reason & kAmountTextLengthMask;
      text << "amount \"";
      text.Escaped({bytes, std::min(written, sizeof bytes)});
      if (written > sizeof bytes) text << "...";
      text << ((finding.reason & kAmountOutOfRange) != 0
                   ? "\" has more than six decimals or digits; counted as 0"
                   : "\" is no plain decimal number; counted as 0");
      break;
    }
    case FindingKind::kAmountImplausible: {
      const auto amount = static_cast<int64_t>(finding.a);
      const auto bound = static_cast<int64_t>(finding.b);
      char digits[kMoneyTextSize];
      text << "amount "
           << std::string_view(digits, static_cast<size_t>(FormatMoney(amount, digits)));
      text << (amount < 0 ? " below " : " above ");
      // digits is used again, which works because the amount's text has already been copied into
      // the detail. The bound is stored as a positive value and is negated for an amount below
      // zero.
      text << std::string_view(
                  digits, static_cast<size_t>(FormatMoney(amount < 0 ? -bound : bound, digits)))
           << "; counted as 0";
      break;
    }
    case FindingKind::kDurationImplausible:
      text << "duration ";
      text.Hours(finding.a) << " above ";
      text.Hours(finding.b);
      break;
    case FindingKind::kIncompleteLastLine:
      text << "the file ends without a line feed: the line may not have been written whole";
      break;
    case FindingKind::kAmountOffTariff:
    case FindingKind::kChecksumRestored: {
      const std::string tariff = TariffFindingDetail(finding);
      // Cut to the buffer's size, since this text is composed elsewhere. Nothing has been written
      // before it, so the whole buffer is free.
      text << std::string_view(tariff).substr(0, kFindingDetailSize);
      break;
    }
    case FindingKind::kNegativeAmount: {
      float amount;
      // The scan stored the float's bit pattern, not its value, so the low 32 bits are copied back
      // into a float.
      const uint32_t bits = static_cast<uint32_t>(finding.a);
      std::memcpy(&amount, &bits, sizeof amount);
      char digits[400];
      text << "amount "
           << std::string_view(digits, static_cast<size_t>(FormatFixed2(amount, digits)));
      break;
    }
  }
  return text.Text();
}

// Every status but kLineLengthMismatch reads as a checksum mismatch, a good one included, so call
// it for bad records only.
const char* BadRecordCode(int status) {
  return status == kLineLengthMismatch ? "length-mismatch" : "checksum-mismatch";
}

const char* BadRecordText(int status) {
  return status == kLineLengthMismatch ? "length field does not match" : "checksum does not match";
}

std::vector<ReportEntry> CKIntegrityReport::InFileOrder() const {
  std::vector<ReportEntry> entries;
  entries.reserve(m_bad.size() + m_findings.size());
  size_t next = 0;
  uint32_t k = 0;
  for (const Finding& finding : m_findings) {
    const uint64_t line = finding.line != 0 ? finding.line : UINT64_MAX;
    for (; next < m_bad.size() && m_bad[next].line <= line; ++next)
      entries.push_back({static_cast<uint32_t>(next), true});
    entries.push_back({k++, false});
  }
  for (; next < m_bad.size(); ++next) entries.push_back({static_cast<uint32_t>(next), true});
  return entries;
}

// The file has no name left, so closing its last descriptor also frees its space. Copies of a
// report share the spill through a shared_ptr, and the last one gone closes it.
FindingSpill::~FindingSpill() {
  if (fd >= 0) close(fd);
}

namespace {

// The bad records of a report in file order: those in its temporary file, then those in memory.
class CBadRecords {
 public:
  CBadRecords(const FindingSpill* spill, const std::vector<BadRecord>& held, int& error)
      : m_spill(spill), m_held(held), m_error(error) {}

  /// The next record, or nullptr at the end or on a failed read (m_error tells).
  const BadRecord* Peek() {
    if (m_spill != nullptr && m_read < m_spill->count) {
      // Both are 0 at the start, so the first call loads a block. With 5000 spilled records the
      // blocks hold 4096 and then 904.
      if (m_next == m_block.size()) {
        const auto count =
            static_cast<size_t>(std::min<uint64_t>(kSpillBlock, m_spill->count - m_read));
        m_block.resize(count);
        if (!ReadBadRecords(m_spill->fd, m_read, m_block.data(), count, m_error)) return nullptr;
        m_next = 0;
      }
      // Calling again without Pop gives the same record. The pointer holds only until a later call
      // loads the next block.
      return &m_block[m_next];
    }
    return m_heldNext < m_held.size() ? &m_held[m_heldNext] : nullptr;
  }
  // Call only after Peek gave a record. The condition must be the same as in Peek, so that the
  // step is taken in the source the record came from.
  void Pop() {
    if (m_spill != nullptr && m_read < m_spill->count) {
      ++m_next;
      ++m_read;
    } else {
      ++m_heldNext;
    }
  }

 private:
  const FindingSpill* m_spill;
  const std::vector<BadRecord>& m_held;
  int& m_error;
  std::vector<BadRecord> m_block;
  size_t m_next = 0;      // in m_block
  uint64_t m_read = 0;    // records of the file taken
  size_t m_heldNext = 0;  // in m_held
};

}  // namespace

// A false result can come after some items have already been passed to the callbacks, so what they
// gathered by then is incomplete.
bool CKIntegrityReport::ForEachInFileOrder(
    const std::function<void(const BadRecord&)>& bad,
    const std::function<void(const Finding&)>& finding) const {
  // After a failed write the scan drops items instead of keeping them, so a walk would leave them
  // out unnoticed.
  if (m_spillError != 0) return false;
  CBadRecords records(m_badSpill.get(), m_bad, m_spillError);
  // The bad records up to `line`; false when their file failed.
  const auto badUpTo = [&](uint64_t line) {
    // A record beyond `line` is not popped and waits for a later finding or the last call.
    for (const BadRecord* record; (record = records.Peek()) != nullptr && record->line <= line;
         records.Pop())
      bad(*record);
    // Peek returns nullptr both at the end and on a failed read; only the error tells them apart.
    return m_spillError == 0;
  };
  const auto one = [&](const Finding& item) {
    if (!badUpTo(item.line != 0 ? item.line : UINT64_MAX)) return false;
    finding(item);
    return true;
  };
  if (m_spill) {
    std::vector<Finding> block(kSpillBlock);
    for (uint64_t done = 0; done < m_spill->count;) {
      const size_t count =
          static_cast<size_t>(std::min<uint64_t>(kSpillBlock, m_spill->count - done));
      if (!ReadFindings(m_spill->fd, done, block.data(), count, m_spillError)) return false;
      for (size_t k = 0; k < count; ++k)
        if (!one(block[k])) return false;
      done += count;
    }
  }
  for (const Finding& item : m_findings)
    if (!one(item)) return false;
  // Takes the bad records that lie after the last finding.
  return badUpTo(UINT64_MAX);
}

// Items are stored as raw bytes, item n at n times its size, so Finding must stay a type that can
// be copied byte by byte. The same holds for BadRecord below.
bool ReadFindings(int fd, uint64_t first, Finding* findings, size_t count, int& error) {
  return ReadAt(fd, findings, count * sizeof(Finding), first * sizeof(Finding), error);
}

// Also writes over earlier items: Finish moves the kept findings up in the same file when gaps are
// dropped.
bool WriteFindings(int fd, uint64_t first, const Finding* findings, size_t count, int& error) {
  return WriteAt(fd, findings, count * sizeof(Finding), first * sizeof(Finding), error);
}

bool ReadBadRecords(int fd, uint64_t first, BadRecord* records, size_t count, int& error) {
  return ReadAt(fd, records, count * sizeof(BadRecord), first * sizeof(BadRecord), error);
}

bool WriteBadRecords(int fd, uint64_t first, const BadRecord* records, size_t count, int& error) {
  return WriteAt(fd, records, count * sizeof(BadRecord), first * sizeof(BadRecord), error);
}

std::string SpillFolder() {
  const char* dir = getenv("TMPDIR");
  // An empty TMPDIR counts as unset.
  return dir == nullptr || *dir == '\0' ? "/tmp" : dir;
}

int OpenSpillFile(int& error) {
  return OpenSpillFile(SpillFolder(), error);
}

int OpenSpillFile(const std::string& folder, int& error) {
  const char* dir = folder.c_str();
  int fd = -1;
#ifdef O_TMPFILE
  // Any failure here, not just missing support, leads on to the named file, and the errno of that
  // second attempt is the one reported.
  fd = open(dir, O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
#endif
  // A file system without anonymous files: a named one, unlinked at once.
  std::string path = folder + "/ledra-spill-XXXXXX";
  // mkostemp replaces the Xs in place, so path must be writable and afterwards holds the real name
  // for unlink.
  fd = mkostemp(path.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  // The open descriptor keeps the data reachable, and the system frees it when the process ends,
  // even after a crash.
  unlink(path.c_str());
  return fd;
}

// Works from the counts, which include spilled findings, and so needs neither the marks nor the
// temporary file.
bool CKIntegrityReport::HasEvidence() const {
  for (int k = 0; k < kFindingKindCount; ++k)
    if (IsEvidence(static_cast<FindingKind>(k)) && m_counts[k] != 0) return true;
  return m_offTariffEvidence != 0;
}

// When the report has no marks, the size test makes the answer false for every position.
bool CKIntegrityReport::HasEvidence(int position) const {
  return position >= 0 && static_cast<size_t>(position) < m_marks.size() &&
         (m_marks[position] & kMarkEvidence) != 0;
}

// Mark sets this bit for each finding with a position, but the evidence bit only for findings of
// the record itself, so a nearby skipped line shows here and not in HasEvidence.
bool CKIntegrityReport::HasFindings(int position) const {
  return position >= 0 && static_cast<size_t>(position) < m_marks.size() &&
         (m_marks[position] & kMarkFinding) != 0;
}

// Kept items retain their positions in the whole log, and m_marks is left as it was; only the
// counts and the good amount describe the selection.
void CKIntegrityReport::KeepChosen(const std::function<bool(int position)>& chosen, int records,
                                   const std::array<uint64_t, 3>& statusCounts,
                                   MoneySum goodAmount) {
  m_counts.fill(0);
  m_offTariffEvidence = 0;
  m_findings.Rewrite([&](const Finding& f) {
    // A negative position means no record, so `chosen` is not asked about it.
    const bool keep = f.position >= 0 && chosen(f.position);
    if (keep) ++m_counts[static_cast<size_t>(f.kind)];
    if (keep && f.kind == FindingKind::kAmountOffTariff && IsEvidence(f)) ++m_offTariffEvidence;
    return keep;
  });
  std::erase_if(m_bad, [&](const BadRecord& b) { return !chosen(b.position); });
  m_records = records;
  m_statusCounts = statusCounts;
  m_goodAmount = goodAmount;
  m_chosen = true;
}

// The local report takes over the old contents and releases them on return.
void CKIntegrityReport::Clear() {
  CKIntegrityReport empty;
  Swap(empty);
}

// Must list every member: one left out would survive Clear and be lost when Finish hands its
// report over by swapping.
void CKIntegrityReport::Swap(CKIntegrityReport& other) noexcept {
  m_findings.swap(other.m_findings);
  m_bad.swap(other.m_bad);
  m_badSpill.swap(other.m_badSpill);
  std::swap(m_counts, other.m_counts);
  std::swap(m_offTariffEvidence, other.m_offTariffEvidence);
  m_marks.swap(other.m_marks);
  std::swap(m_records, other.m_records);
  std::swap(m_statusCounts, other.m_statusCounts);
  std::swap(m_goodAmount, other.m_goodAmount);
  std::swap(m_chosen, other.m_chosen);
  m_spill.swap(other.m_spill);
  std::swap(m_spillError, other.m_spillError);
}
