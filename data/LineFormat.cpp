#include "LineFormat.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Numbers.h"

LineFields::LineFields() : offsets(new int32_t[kMaxFields]), quoted(new uint8_t[kMaxFields]) {}

int8_t LineChecksum(const char* bytes, size_t length) {
  uint8_t sum = 0;
  for (size_t i = 0; i < length; ++i)
    sum = static_cast<uint8_t>(sum + static_cast<uint8_t>(bytes[i]));
  return static_cast<int8_t>(static_cast<uint8_t>(0u - sum));
}

namespace {

// atoi of at most `count` characters from `text`, which ends at `end`.
int32_t ReadIntOf(const char* text, const char* end, size_t count) {
  char digits[8];
  const size_t n = std::min(count, static_cast<size_t>(end - text));
  std::memcpy(digits, text, n);
  digits[n] = '\0';
  return ReadInt(digits);
}

}  // namespace

int CheckLine(const char* line, size_t length) {
  if (length == 0 || line[0] != '#') return kLineNotRecord;
  const char* end = line + length;
  const int64_t n = ReadIntOf(line + 1, end, 6);
  if (static_cast<int64_t>(length) != n + 4) return kLineLengthMismatch;
  // n + 4 == length and the length field's own digits make n >= 0 here.
  const int8_t sum = LineChecksum(line, static_cast<size_t>(n));
  const int32_t written = ReadIntOf(line + n, end, 3);
  return static_cast<int8_t>(static_cast<uint8_t>(written)) == sum ? kLineGood
                                                                   : kLineChecksumMismatch;
}

namespace {

// The splitter's state over one line. Only "|", the quotes and the end of the text change it.
struct Splitter {
  char* text;
  LineFields& fields;
  // q counts the quotes seen in the current field: 0 none, 1 inside an open quote, 2 or more
  // closed (the last quote seen closes the value).
  int q = 0;
  int32_t start = 0;
  int32_t opening = 0;
  int32_t closing = 0;
  int32_t count = 0;

  void Quote(int32_t p) {
    if (q == 0) {
      q = 1;
      opening = p;
    } else {
      ++q;
      closing = p;
    }
  }

  void EndField() {
    if (q == 0) {
      fields.offsets[count] = start;
      fields.quoted[count] = 0;
    } else {
      fields.offsets[count] = opening + 1;
      fields.quoted[count] = 1;
      text[closing] = '\0';
      q = 0;
    }
    ++count;
  }

  void Bar(int32_t p) {
    if (q == 1) return;  // a bar inside quotes does not separate
    EndField();
    text[p] = '\0';
    start = p + 1;
  }

  void End() {
    if (q != 1) EndField();  // an unclosed quote takes the rest of the line, uncounted
  }

  void Visit(int32_t p) {
    if (text[p] == '|') {
      Bar(p);
    } else {
      Quote(p);
    }
  }
};

}  // namespace

int SplitFields(const char* source, size_t length, LineFields& fields) {
  fields.count = 0;
  fields.textSize = 0;
  if (length == 0) return 0;
  // Room for the text and a block of zeros, so that the scan may read whole blocks.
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

  Splitter splitter{text, fields};
#if defined(__SSE2__)
  // Sixteen bytes at a time: only the special bytes are visited. The splitter writes NULs only at
  // positions it has visited, so the bytes it reads ahead stay valid.
  const __m128i bar = _mm_set1_epi8('|');
  const __m128i apostrophe = _mm_set1_epi8('\'');
  const __m128i quote = _mm_set1_epi8('"');
  for (size_t base = 0; base < length; base += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(text + base));
    const __m128i special =
        _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, bar), _mm_cmpeq_epi8(bytes, apostrophe)),
                     _mm_cmpeq_epi8(bytes, quote));
    for (unsigned marks = static_cast<unsigned>(_mm_movemask_epi8(special)); marks != 0;
         marks &= marks - 1) {
      splitter.Visit(static_cast<int32_t>(base + std::countr_zero(marks)));
    }
  }
#else
  for (size_t p = 0; p < length; ++p) {
    if (text[p] == '|' || text[p] == '\'' || text[p] == '"') {
      splitter.Visit(static_cast<int32_t>(p));
    }
  }
#endif
  splitter.End();
  fields.count = splitter.count;
  return splitter.count;
}

namespace {

// Copies at most `limit` characters of a field, then the terminator.
template <size_t N>
void CopyText(char (&member)[N], const char* text, size_t limit = N - 1) {
  const size_t n = strnlen(text, std::min(limit, N - 1));
  std::memcpy(member, text, n);
  member[n] = '\0';
}

uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(value);
}

// Lines of client 0 whose field 9 does not begin with "-" carry three more fields from field 10
// on (the MAC address comes from the third of them): the shift of the later fields.
int LayoutShift(const LineFields& fields, uint8_t client) {
  return client == 0 && fields.Field(9)[0] != '-' ? 3 : 0;
}

}  // namespace

void FillSummary(const LineFields& fields, int status, UsageRecord& record) {
  const auto field = [&fields](int i) { return fields.Field(i); };
  record.status = static_cast<uint8_t>(status);
  record.index = static_cast<uint32_t>(ReadLong(field(1)));
  record.client = Low8(ReadInt(field(3)));
  record.serviceNo = Low8(ReadInt(field(5)));
  record.start = ParseLogDateTime(field(6));
  record.end = ParseLogDateTime(field(7));
  {
    char scratch[kMaxLineChars + 1];
    CopyText(scratch, field(8));
    int hms[3] = {};
    ReadNumbers(scratch, hms, 3);
    record.duration = {Low8(hms[0]), Low8(hms[1]), Low8(hms[2]), 1};
  }
  const int s = LayoutShift(fields, record.client);
  record.monthlyId = static_cast<uint32_t>(ReadLong(field(s + 22)));
  record.shiftId = static_cast<uint32_t>(ReadLong(field(s + 23)));
  record.empId = static_cast<uint32_t>(ReadLong(field(s + 24)));
  record.amount = static_cast<float>(ReadDouble(field(s + 31)));
}

void FillRecord(const LineFields& fields, int status, UsageRecord& record) {
  const auto field = [&fields](int i) { return fields.Field(i); };
  FillSummary(fields, status, record);
  record.aux4 = Low8(ReadInt(field(4)));
  const int s = LayoutShift(fields, record.client);
  // Both copies, as the second may be shorter: the bytes behind its terminator are field 9's.
  CopyText(record.macAddress, field(9));
  if (s != 0) CopyText(record.macAddress, field(12));
  CopyText(record.ipAddress, field(s + 10));
  record.aux11 = static_cast<uint32_t>(ReadLong(field(s + 11)));
  CopyText(record.memberId, field(s + 12), 16);
  record.aux13 = ReadInt(field(s + 13));
  record.type = Low8(ReadInt(field(s + 14)));
  record.unl = Low8(ReadInt(field(s + 15)));
  record.timer = Low8(ReadInt(field(s + 16)));
  CopyText(record.cardId, field(s + 18));
  const char gender = field(s + 19)[0];
  if (gender == 'F') record.gender = 1;
  {
    const char* name = field(s + 20);
    const char* blank = std::strchr(name, ' ');
    if (blank == nullptr) {
      CopyText(record.memberName1, name);
    } else {
      CopyText(record.memberName1, name, static_cast<size_t>(blank - name));
      CopyText(record.memberName2, blank + 1);
    }
  }
  record.acc = static_cast<uint32_t>(ReadLong(field(s + 21)));
  CopyText(record.empUser, field(s + 25), 16);
  CopyText(record.empName, field(s + 26));
  CopyText(record.serviceName, field(s + 37), 30);

  if (ReadInt(field(s + 38)) != 257) return;
  record.age = Low8(ReadInt(field(s + 42)));
  CopyText(record.address1, field(s + 43));
  CopyText(record.address2, field(s + 44));
  CopyText(record.zipCode, field(s + 45));
  CopyText(record.province, field(s + 46));
  CopyText(record.country, field(s + 47));
  CopyText(record.aux48, field(s + 48));
  CopyText(record.aux49, field(s + 49));
  CopyText(record.aux50, field(s + 50));
}

int PrepareLine(const char* line, size_t length, LineFields& fields) {
  // The line is a C string: it ends at its first NUL.
  const size_t textLength = strnlen(line, length);
  size_t cut = textLength;
  while (cut > 0 && line[cut - 1] != '|') --cut;
  if (cut == 0 || line[0] != '#') return kLineNotRecord;
  const int status = CheckLine(line, cut);
  if (status == kLineNotRecord) return kLineNotRecord;
  if (SplitFields(line + 1, cut - 1, fields) < kMinRecordFields) return kLineNotRecord;
  return status;
}
