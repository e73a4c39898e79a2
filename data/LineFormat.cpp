#include "LineFormat.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LineLayout.h"
#include "Money.h"
#include "Numbers.h"

LineFields::LineFields() : offsets(new int32_t[kMaxFields]), quoted(new uint8_t[kMaxFields]) {}

int8_t LineChecksum(const char* bytes, size_t length) {
  uint64_t sum = 0;
  size_t i = 0;
#if defined(__SSE2__)
  // Sums of eight bytes at a time; only the low eight bits of the total matter.
  __m128i sums = _mm_setzero_si128();
  for (; i + 16 <= length; i += 16) {
    const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + i));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(block, _mm_setzero_si128()));
  }
  sum = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
        static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
#endif
  for (; i < length; ++i) sum += static_cast<uint8_t>(bytes[i]);
  return static_cast<int8_t>(static_cast<uint8_t>(0u - static_cast<uint8_t>(sum)));
}

namespace {

// atoi of at most `count` characters from `text`, which ends at `end`.
int32_t ReadIntOf(const char* text, const char* end, size_t count) {
  return ReadInt(text, text + std::min(count, static_cast<size_t>(end - text)));
}

}  // namespace

int CheckLine(const char* line, size_t length) {
  if (length == 0 || line[0] != '#') return kLineNotRecord;
  const char* end = line + length;
  const int64_t n = ReadIntOf(line + 1, end, kLengthFieldDigits);
  if (static_cast<int64_t>(length) != n + static_cast<int64_t>(kChecksumTail))
    return kLineLengthMismatch;
  // n + 4 == length and the length field's own digits make n >= 0 here.
  const int8_t sum = LineChecksum(line, static_cast<size_t>(n));
  const int32_t written = ReadIntOf(line + n, end, kChecksumDigits);
  return static_cast<int8_t>(static_cast<uint8_t>(written)) == sum ? kLineGood
                                                                   : kLineChecksumMismatch;
}

namespace {

// What a scan of a text saw beside its bars and quotes.
struct ScanTotals {
  uint64_t byteSum = 0;  // of all its bytes
  bool nul = false;      // it holds a NUL
};

// Calls block(base, bars, quotes) for the text in blocks of 16 bytes from position `base` on,
// with a bit set for every "|" and every quote of the block (bit i for position base + i).
// `block` may change bytes of its block and of those before it. Returns the totals of the text
// as it was.
template <typename Block>
ScanTotals ForEachBlock(const char* text, size_t length, Block&& block) {
  ScanTotals totals;
#if defined(__SSE2__)
  // The last bytes are scanned from a copy, as the text may end anywhere.
  const __m128i zero = _mm_setzero_si128();
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i quote = _mm_set1_epi8('"');
  __m128i sums = zero;
  __m128i nuls = zero;
  const auto scan = [&](size_t base, const char* bytes16, __m128i inText) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes16));
    sums = _mm_add_epi64(sums, _mm_sad_epu8(bytes, zero));
    nuls = _mm_or_si128(nuls, _mm_and_si128(_mm_cmpeq_epi8(bytes, zero), inText));
    const auto bars = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, bar)));
    const auto quotes = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_or_si128(_mm_cmpeq_epi8(bytes, apostrophe), _mm_cmpeq_epi8(bytes, quote))));
    block(base, bars, quotes);
  };
  const __m128i all = _mm_cmpeq_epi8(zero, zero);
  size_t base = 0;
  for (; base + 16 <= length; base += 16) scan(base, text + base, all);
  if (base < length) {
    char tail[16] = {};
    char inText[16] = {};
    std::memcpy(tail, text + base, length - base);
    std::memset(inText, -1, length - base);
    scan(base, tail, _mm_loadu_si128(reinterpret_cast<const __m128i*>(inText)));
  }
  totals.byteSum = static_cast<uint64_t>(_mm_cvtsi128_si64(sums)) +
                   static_cast<uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(sums, sums)));
  totals.nul = _mm_movemask_epi8(nuls) != 0;
#else
  for (size_t base = 0; base < length; base += 16) {
    unsigned bars = 0;
    unsigned quotes = 0;
    for (size_t i = 0; i < 16 && base + i < length; ++i) {
      const char c = text[base + i];
      totals.byteSum += static_cast<uint8_t>(c);
      if (c == '\0') totals.nul = true;
      if (c == '|') bars |= 1u << i;
      if (c == '\'' || c == '"') quotes |= 1u << i;
    }
    block(base, bars, quotes);
  }
#endif
  return totals;
}

// The splitter's state over one line. Only "|", the quotes and the end of the text change it.
// The sink takes each field as it ends (Field(begin, end, quoted): its text is [begin, end)) and
// each bar that separates (Separator(p)).
template <typename Sink>
struct Splitter {
  Sink& sink;
  // The quotes seen in the current field: 0 none, 1 inside an open quote, 2 for two or more,
  // closed (the first quote opens the value and the last one closes it).
  int q = 0;
  int32_t start = 0;
  int32_t opening = 0;
  int32_t closing = 0;

  // Takes the quotes of a block at `base` that lie in the current field (a mask, not empty).
  void Quotes(size_t base, unsigned quotes) {
    if (q == 0) opening = static_cast<int32_t>(base + std::countr_zero(quotes));
    const int more = (quotes & (quotes - 1)) != 0 ? 2 : 1;
    q = std::min(2, q + more);
    closing = static_cast<int32_t>(base + 31 - std::countl_zero(quotes));
  }

  void EndField(int32_t end) {
    if (q == 0) {
      sink.Field(start, end, false);
    } else {
      sink.Field(opening + 1, closing, true);
      q = 0;
    }
  }

  void End(int32_t length) {
    if (q != 1) EndField(length);  // an unclosed quote takes the rest of the line, uncounted
  }

  ScanTotals Split(const char* text, size_t length) {
    const ScanTotals totals =
        ForEachBlock(text, length, [this](size_t base, unsigned bars, unsigned quotes) {
          // Most blocks hold no quote and begin outside one: each of their bars ends a plain
          // field.
          if constexpr (requires { sink.PlainBars(int32_t{}, 0u, start); }) {
            if (sink.count >= sink.wanted) return;
            if ((quotes | static_cast<unsigned>(q)) == 0) {
              if (bars != 0) start = sink.PlainBars(static_cast<int32_t>(base), bars, start);
              return;
            }
          }
          // Bar by bar: the quotes before a bar belong to the field it may end, and a bar after
          // exactly one quote of its field is text.
          for (; bars != 0; bars &= bars - 1) {
            const int bit = std::countr_zero(bars);
            const unsigned before = quotes & ((1u << bit) - 1);
            if (before != 0) {
              Quotes(base, before);
              quotes &= ~before;
            }
            if (q == 1) continue;
            const auto p = static_cast<int32_t>(base + bit);
            EndField(p);
            sink.Separator(p);
            start = p + 1;
          }
          if (quotes != 0) Quotes(base, quotes);
        });
    End(static_cast<int32_t>(length));
    return totals;
  }
};

// Fills LineFields: every field NUL-terminated in the private copy.
struct TerminatingSink {
  LineFields& fields;
  char* text;
  int32_t count = 0;

  void Field(int32_t begin, int32_t end, bool quoted) {
    fields.offsets[count] = begin;
    fields.quoted[count] = quoted ? 1 : 0;
    if (quoted) text[end] = '\0';
    ++count;
  }
  void Separator(int32_t p) { text[p] = '\0'; }
};

}  // namespace

int SplitFields(const char* source, size_t length, LineFields& fields) {
  fields.count = 0;
  fields.textSize = 0;
  if (length == 0) return 0;
  // Room for the text and a block of zeros behind it.
  constexpr size_t kPadding = 16;
  const size_t needed = length + kPadding;
  if (fields.capacity < static_cast<int32_t>(needed)) {
    fields.capacity = static_cast<int32_t>(std::max<size_t>(needed, kMaxLineChars + kPadding));
    fields.text.reset(new char[fields.capacity]);
  }
  char* text = fields.text.get();
  std::memcpy(text, source, length);
  std::memset(text + length, 0, kPadding);
  fields.textSize = static_cast<int32_t>(length + 1);

  TerminatingSink sink{fields, text};
  Splitter<TerminatingSink> splitter{sink};
  splitter.Split(text, length);
  fields.count = sink.count;
  return sink.count;
}

namespace {

// Copies at most `limit` characters of a field, then the terminator.
template <size_t N>
void CopyText(char (&member)[N], std::string_view text, size_t limit = N - 1) {
  const size_t n = std::min({text.size(), limit, N - 1});
  std::memcpy(member, text.data(), n);
  member[n] = '\0';
}

uint8_t Low8(int64_t value) {
  return static_cast<uint8_t>(value);
}

// The fields of a split line as FillRecord reads them, from NUL-terminated copies.
struct TerminatedFields {
  const LineFields& fields;

  std::string_view View(int i) const { return fields.Field(i); }
  char First(int i) const { return fields.Field(i)[0]; }
  int64_t Long(int i) const { return ReadLong(fields.Field(i)); }
  double Double(int i) const { return ReadDouble(fields.Field(i)); }
  int64_t Money(int i) const { return ReadMoney(fields.Field(i)); }
  LogDateTime Stamp(int i) const { return ParseLogDateTime(fields.Field(i)); }
  void Numbers(int i, int* numbers, int count) const {
    char scratch[kMaxLineChars + 1];
    CopyText(scratch, View(i));
    ReadNumbers(scratch, numbers, count);
  }
};

// The fields of a line straight from the read: field i is [begin[i], end[i]) of the text, or
// empty when the line does not have it.
constexpr int kSpanFields = kRecordFieldsRead;

// Bits set in each byte value: the processors the build targets may lack a popcount instruction.
constexpr auto kBitCounts = [] {
  std::array<uint8_t, 256> counts{};
  for (unsigned i = 0; i < counts.size(); ++i) counts[i] = static_cast<uint8_t>(std::popcount(i));
  return counts;
}();

struct SpanFields {
  // PlainBars writes up to a block's worth of fields past the count.
  static constexpr int kBlockFields = 16;

  const char* text;
  // Bars after this many fields are not looked at: the count then tells only that the line has
  // at least as many.
  int32_t wanted = kSpanFields;
  // A read is shorter than 32768 bytes. A narrower type than the count's also tells the compiler
  // that the stores leave the count alone, which keeps it out of memory.
  int16_t begin[kSpanFields + kBlockFields + 1];
  int16_t end[kSpanFields + kBlockFields];
  int32_t count = 0;

  // The sink of the splitter.
  void Field(int32_t first, int32_t last, bool) {
    if (count < kSpanFields) {
      begin[count] = static_cast<int16_t>(first);
      end[count] = static_cast<int16_t>(last);
    }
    ++count;
  }
  void Separator(int32_t) {}
  // Ends a plain field at each bar of the block at `base` (a mask, not empty), the first of them
  // begun at `start`; returns where the field after the last bar begins. Bars are written four at
  // a time without a branch each: the entries past the count are scratch.
  int32_t PlainBars(int32_t base, unsigned bars, int32_t start) {
    const int n = kBitCounts[bars & 0xffu] + kBitCounts[bars >> 8];
    const int32_t next = base + 32 - std::countl_zero(bars);
    const int32_t first = count;
    if (first < kSpanFields) {
      int16_t* const b = begin + first;
      int16_t* const e = end + first;
      b[0] = static_cast<int16_t>(start);
      int k = 0;
      do {
        for (int j = 0; j < 4; ++j, ++k) {
          // The bit above the block keeps the mask from being empty: an empty one has no
          // cheap count of trailing zeros here.
          const int32_t p = base + std::countr_zero(bars | 0x10000u);
          e[k] = static_cast<int16_t>(p);
          b[k + 1] = static_cast<int16_t>(p + 1);
          bars &= bars - 1;
        }
      } while (k < n);
    }
    count = first + n;
    return next;
  }

  const char* Begin(int i) const { return i < count ? text + begin[i] : text; }
  const char* End(int i) const { return i < count ? text + end[i] : text; }
};

struct SpanReader {
  const SpanFields& fields;

  std::string_view View(int i) const {
    return {fields.Begin(i), static_cast<size_t>(fields.End(i) - fields.Begin(i))};
  }
  char First(int i) const { return fields.Begin(i) != fields.End(i) ? *fields.Begin(i) : '\0'; }
  int64_t Long(int i) const { return ReadLong(fields.Begin(i), fields.End(i)); }
  double Double(int i) const { return ReadDouble(fields.Begin(i), fields.End(i)); }
  int64_t Money(int i) const { return ReadMoney(View(i)); }
  LogDateTime Stamp(int i) const { return ParseLogDateTime(fields.Begin(i), fields.End(i)); }
  void Numbers(int i, int* numbers, int count) const {
    ReadNumbers(fields.Begin(i), fields.End(i), numbers, count);
  }
};

template <typename Fields>
int ShiftOf(const Fields& fields, uint8_t client) {
  return LayoutShift(client, fields.First(kLayoutSelectorField));
}

// The field of the line that fills `field`, in a line of layout shift `s`.
constexpr int At(LineField field, int s) {
  return FieldNumber(field, s);
}

template <typename Fields>
void FillSummaryOf(const Fields& fields, int status, UsageRecord& record) {
  record.status = static_cast<uint8_t>(status);
  using enum LineField;
  // The fields before the layout selector lie where they are in both layouts.
  record.index = static_cast<uint32_t>(fields.Long(At(kIndex, 0)));
  record.client = Low8(fields.Long(At(kClient, 0)));
  record.serviceNo = Low8(fields.Long(At(kServiceNo, 0)));
  record.start = fields.Stamp(At(kStart, 0));
  record.end = fields.Stamp(At(kEnd, 0));
  int hms[3] = {};
  fields.Numbers(At(kDuration, 0), hms, 3);
  record.duration = {Low8(hms[0]), Low8(hms[1]), Low8(hms[2]), 1};
  const int s = ShiftOf(fields, record.client);
  record.monthlyId = static_cast<uint32_t>(fields.Long(At(kMonthlyId, s)));
  record.shiftId = static_cast<uint32_t>(fields.Long(At(kShiftId, s)));
  record.empId = static_cast<uint32_t>(fields.Long(At(kEmpId, s)));
  record.amount = static_cast<float>(fields.Double(At(kAmount, s)));
  record.amountMicros = fields.Money(At(kAmount, s));
}

template <typename Fields>
void FillRecordOf(const Fields& fields, int status, UsageRecord& record) {
  FillSummaryOf(fields, status, record);
  using enum LineField;
  const auto int32 = [&fields](int i) { return static_cast<int32_t>(fields.Long(i)); };
  const int s = ShiftOf(fields, record.client);
  const auto text = [&fields, s](auto& member, LineField field) {
    CopyText(member, fields.View(At(field, s)), static_cast<size_t>(KeptChars(field)));
  };
  record.aux4 = Low8(fields.Long(At(kAux4, s)));
  // Both copies, as the second may be shorter: the bytes behind its terminator are field 9's.
  CopyText(record.macAddress, fields.View(kLayoutSelectorField));
  if (s != 0) text(record.macAddress, kMacAddress);
  text(record.ipAddress, kIpAddress);
  record.aux11 = static_cast<uint32_t>(fields.Long(At(kAux11, s)));
  text(record.memberId, kMemberId);
  record.aux13 = int32(At(kAux13, s));
  record.type = Low8(fields.Long(At(kType, s)));
  record.unl = Low8(fields.Long(At(kUnl, s)));
  record.timer = Low8(fields.Long(At(kTimer, s)));
  text(record.cardId, kCardId);
  if (fields.First(At(kGender, s)) == 'F') record.gender = 1;
  {
    const std::string_view name = fields.View(At(kMemberName, s));
    const size_t blank = name.find(' ');
    if (blank == std::string_view::npos) {
      CopyText(record.memberName1, name);
    } else {
      CopyText(record.memberName1, name, blank);
      CopyText(record.memberName2, name.substr(blank + 1));
    }
  }
  record.acc = static_cast<uint32_t>(fields.Long(At(kAcc, s)));
  text(record.empUser, kEmpUser);
  text(record.empName, kEmpName);
  text(record.serviceName, kServiceName);

  if (!AnnouncesBlock(int32(s + kBlockSelectorField))) return;
  record.age = Low8(fields.Long(At(kAge, s)));
  text(record.address1, kAddress1);
  text(record.address2, kAddress2);
  text(record.zipCode, kZipCode);
  text(record.province, kProvince);
  text(record.country, kCountry);
  text(record.aux48, kAux48);
  text(record.aux49, kAux49);
  text(record.aux50, kAux50);
}

// The line procedure step by step over the read: the cut before the first NUL, the line check,
// the split. Calls fill(fields, status) when the read becomes a record.
template <typename Fill>
int PrepareStepByStep(const char* line, size_t length, Fill fill) {
  const size_t cut = CutOfRead(line, length);
  if (cut == 0 || line[0] != '#') return kLineNotRecord;
  const int status = CheckLine(line, cut);
  SpanFields fields;
  fields.text = line + 1;
  Splitter<SpanFields> splitter{fields};
  splitter.Split(fields.text, cut - 1);
  if (fields.count < kMinRecordFields) return kLineNotRecord;
  fill(SpanReader{fields}, status);
  return status;
}

// The line procedure in one pass over the read, without a copy. Calls fill(fields, status) when
// the read becomes a record.
template <typename Fill>
int PrepareInOnePass(const char* line, size_t length, int fieldsWanted, Fill fill) {
  // The cut is sought before the NUL that may end the line earlier: the scan of the fields
  // finds such a NUL, and that rare line takes the procedure step by step.
  const size_t cut = CutAtLastBar(line, length);
  if (cut == 0 || line[0] != '#') return kLineNotRecord;
  SpanFields fields;
  fields.text = line + 1;
  fields.wanted = fieldsWanted;
  Splitter<SpanFields> splitter{fields};
  const ScanTotals totals = splitter.Split(fields.text, cut - 1);
  if (totals.nul) return PrepareStepByStep(line, length, fill);
  if (fields.count < kMinRecordFields) return kLineNotRecord;

  // The line check, with the sum of the bytes the scan made: the summed part is the cut line
  // less its last four bytes.
  int status = kLineLengthMismatch;
  const int64_t n = ReadIntOf(line + 1, line + cut, kLengthFieldDigits);
  if (cut < kChecksumTail) {
    status = CheckLine(line, cut);
  } else if (static_cast<int64_t>(cut) == n + static_cast<int64_t>(kChecksumTail)) {
    const auto byte = [line](size_t i) { return static_cast<uint8_t>(line[i]); };
    const uint64_t sum = uint64_t{'#'} + totals.byteSum - byte(cut - 4) - byte(cut - 3) -
                         byte(cut - 2) - byte(cut - 1);
    const auto checksum = static_cast<int8_t>(static_cast<uint8_t>(0u - static_cast<uint8_t>(sum)));
    const int32_t written = ReadIntOf(line + n, line + cut, kChecksumDigits);
    status = static_cast<int8_t>(static_cast<uint8_t>(written)) == checksum ? kLineGood
                                                                            : kLineChecksumMismatch;
  }
  fill(SpanReader{fields}, status);
  return status;
}

}  // namespace

void FillSummary(const LineFields& fields, int status, UsageRecord& record) {
  FillSummaryOf(TerminatedFields{fields}, status, record);
}

void FillRecord(const LineFields& fields, int status, UsageRecord& record) {
  FillRecordOf(TerminatedFields{fields}, status, record);
}

int PrepareLine(const char* line, size_t length, LineFields& fields) {
  // The line is a C string: it ends at its first NUL.
  const size_t cut = CutOfRead(line, length);
  if (cut == 0 || line[0] != '#') return kLineNotRecord;
  const int status = CheckLine(line, cut);
  if (status == kLineNotRecord) return kLineNotRecord;
  if (SplitFields(line + 1, cut - 1, fields) < kMinRecordFields) return kLineNotRecord;
  return status;
}

int PrepareSummary(const char* line, size_t length, UsageRecord& record) {
  // The summary reads no field after the amount's, and a record has more fields than
  // kMinRecordFields: bars after those are not looked at.
  static_assert(FieldNumber(LineField::kAmount, kLayoutShift) < kMinRecordFields);
  return PrepareInOnePass(
      line, length, kMinRecordFields,
      [&record](const SpanReader& fields, int status) { FillSummaryOf(fields, status, record); });
}

int PrepareRecord(const char* line, size_t length, UsageRecord& record) {
  return PrepareInOnePass(line, length, kSpanFields,
                          [&record](const SpanReader& fields, int status) {
                            record = UsageRecord{};
                            FillRecordOf(fields, status, record);
                          });
}

std::string_view AmountFieldText(std::string_view read) {
  std::string_view text;
  PrepareStepByStep(read.data(), read.size(), [&text](const SpanReader& fields, int) {
    const int s = ShiftOf(fields, Low8(fields.Long(At(LineField::kClient, 0))));
    text = fields.View(At(LineField::kAmount, s));
  });
  return text;
}

bool ReadTariffFields(std::string_view read, TariffFieldsOfRead& out) {
  // The service's name is the last field a tariff reads.
  constexpr int kWanted = FieldNumber(LineField::kServiceName, kLayoutShift) + 1;
  const int status =
      PrepareInOnePass(read.data(), read.size(), kWanted, [&out](const SpanReader& fields, int) {
        using enum LineField;
        const int s = ShiftOf(fields, Low8(fields.Long(At(kClient, 0))));
        out.service = fields.View(At(kServiceName, s));
        out.amount = fields.View(At(kAmount, s));
        out.type = Low8(fields.Long(At(kType, s)));
        out.unl = Low8(fields.Long(At(kUnl, s)));
      });
  return status != kLineNotRecord;
}

bool ReadTariffSessionFields(std::string_view read, TariffFieldsOfRead& out) {
  constexpr int kWanted = FieldNumber(LineField::kServiceName, kLayoutShift) + 1;
  const int status = PrepareInOnePass(
      read.data(), read.size(), kWanted, [&out](const SpanReader& fields, int status) {
        using enum LineField;
        const int s = ShiftOf(fields, Low8(fields.Long(At(kClient, 0))));
        out.service = fields.View(At(kServiceName, s));
        out.amount = fields.View(At(kAmount, s));
        out.type = Low8(fields.Long(At(kType, s)));
        out.unl = Low8(fields.Long(At(kUnl, s)));
        out.status = status;
        int hms[3] = {0, 0, 0};
        fields.Numbers(At(kDuration, 0), hms, 3);
        out.seconds = uint32_t{Low8(hms[0])} * 3600 + uint32_t{Low8(hms[1])} * 60 + Low8(hms[2]);
        out.start = fields.Stamp(At(kStart, 0));
        out.end = fields.Stamp(At(kEnd, 0));
        out.amountMicros = fields.Money(At(kAmount, s));
      });
  return status != kLineNotRecord;
}
