#include "ColumnReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "LineLayout.h"
#include "Numbers.h"

// A column takes its field (LineLayout.h) as FillRecord takes it into the member that
// ColumnText shows, limits included.

namespace {

constexpr char kDigits[] = "0123456789";
constexpr char kStampBytes[] = "0123456789/-:";
constexpr char kDurationBytes[] = "0123456789:";
// Single-precision amounts printed with two decimals: also "inf", "-inf", "nan", "-nan".
constexpr char kAmountBytes[] = "0123456789.-infa";
constexpr char kGenderBytes[] = "MFemal";
constexpr char kFlagBytes[] = "Y-";

// At most `limit` characters of a field, as CopyText keeps them.
std::string_view Kept(std::string_view field, size_t limit) {
  return field.substr(0, std::min(field.size(), limit));
}

template <size_t N>
void CopyKept(char (&member)[N], std::string_view field, size_t limit = N - 1) {
  const std::string_view kept = Kept(field, std::min(limit, N - 1));
  if (!kept.empty())
    std::memcpy(member, kept.data(), kept.size());  // an empty field may have no data
  member[kept.size()] = '\0';
}

uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(value);
}

// Bit i of `bars` tells that byte i of the 16 at `at` is a "|", of `others` that it is a quote
// or a NUL; bytes from `end` on are not read.
struct Marks {
  unsigned bars;
  unsigned others;
};

Marks SpecialMarks(const char* text, size_t at, size_t end) {
  const size_t n = std::min<size_t>(16, end - at);
  const unsigned valid = n < 16 ? (1u << n) - 1 : 0xFFFF;
#if defined(__SSE2__)
  alignas(16) char tail[16] = {};
  const char* bytes = text + at;
  // Whole blocks only within the read: the bytes behind it may not be mapped.
  if (n < 16) bytes = static_cast<const char*>(std::memcpy(tail, bytes, n));
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i bars = _mm_cmpeq_epi8(block, _mm_set1_epi8('|'));
  const __m128i others = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('\'')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('"'))),
                                      _mm_cmpeq_epi8(block, _mm_setzero_si128()));
  return {static_cast<unsigned>(_mm_movemask_epi8(bars)) & valid,
          static_cast<unsigned>(_mm_movemask_epi8(others)) & valid};
#else
  Marks marks{0, 0};
  for (size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if (c == '|') marks.bars |= 1u << i;
    if (c == '\'' || c == '"' || c == '\0') marks.others |= 1u << i;
  }
  return marks;
#endif
}

}  // namespace

CKColumnReader::CKColumnReader(const CKRecordset& log) : m_log(log) {}

std::string_view CKColumnReader::Alphabet(int column) {
  switch (column) {
    case 0:
    case 3:
    case 5:
    case 13:
    case 14:
    case 23:
    case 24:
    case 25:
      return kDigits;
    case 1:
    case 2:
      return kStampBytes;
    case 6:
      return kDurationBytes;
    case 7:
      return kAmountBytes;
    case 11:
      return kGenderBytes;
    case 12:
    case 15:
    case 16:
      return kFlagBytes;
    default:
      return {};
  }
}

std::span<const std::string_view> CKColumnReader::Words(int column) {
  static constexpr std::string_view kGenders[] = {"Male", "Female"};
  static constexpr std::string_view kFlags[] = {"Y", "-"};
  static constexpr std::string_view kNever[] = {"-"};  // no field of the line fills Foreign
  switch (column) {
    case 11:
      return kGenders;
    case 12:
      return kNever;
    case 15:
    case 16:
      return kFlags;
    default:
      return {};
  }
}

std::optional<std::string_view> CKColumnReader::AddedBytes(int column) {
  switch (column) {
    case 4:
    case 9:
    case 17:
    case 19:
    case 20:
    case 21:
    case 22:
    case 26:
    case 27:
      return std::string_view();
    case 10:  // member name: two parts joined by a blank
    case 18:  // address
      return std::string_view(" ");
    case 8:  // "%s (%u)"
      return std::string_view(" ()0123456789");
    default:
      return std::nullopt;
  }
}

void CKColumnReader::Begin(int position) {
  m_position = position;
  const std::string_view read = m_log.GetLineText(position);
  m_line = read.data();
  m_length = read.size();
  m_split = Splitter{};
  m_shift = -1;
  m_memberBlock = -1;
}

// The splitter of SplitFields, reporting where fields lie instead of cutting them out. The text
// ends, as PrepareLine cuts it, after the last "|" before the first NUL (or the end of the
// read); the reader finds that end only when it gets there, and then forgets the quotes it saw
// behind the last "|".
void CKColumnReader::SplitUpTo(int index) {
  // A copy of the state in locals: stores into m_fields cannot overwrite them.
  Splitter s = m_split;
  const char* const line = m_line;
  const auto keep = [this, &s](size_t begin, size_t length) {
    if (s.count < kFieldsKept)
      m_fields[static_cast<size_t>(s.count)] = {static_cast<uint16_t>(begin),
                                                static_cast<uint16_t>(length)};
    ++s.count;
  };
  while (!s.done && s.count <= index) {
    if ((s.bars | s.others) == 0) {
      if (s.next < m_length) {
        const Marks marks = SpecialMarks(line, s.next, m_length);
        s.block = s.next;
        s.bars = marks.bars;
        s.others = marks.others;
        s.next += 16;
        continue;
      }
      // The last field follows the last "|", empty, unless that "|" lay inside an open quote.
      if (!s.barInQuote) keep(s.lastBar + 1, 0);
      s.done = true;
      break;
    }
    if (s.others == 0 && s.quotes == 0) {
      // Only bars outside quotes are left in the block: each ends a plain field.
      do {
        const size_t p = s.block + static_cast<size_t>(std::countr_zero(s.bars));
        s.bars &= s.bars - 1;
        keep(s.start, p - s.start);
        s.start = p + 1;
        s.lastBar = p;
      } while (s.bars != 0);
      s.barInQuote = false;
      continue;
    }
    const unsigned all = s.bars | s.others;
    const unsigned lowest = all & (0u - all);
    const size_t p = s.block + static_cast<size_t>(std::countr_zero(all));
    if ((s.bars & lowest) != 0) {
      s.bars &= ~lowest;
      s.lastBar = p;
      s.barInQuote = s.quotes == 1;
      if (s.barInQuote) continue;  // a bar inside quotes does not separate
      if (s.quotes == 0) {
        keep(s.start, p - s.start);
      } else {
        // The first quote opens the value, the last one closes it.
        keep(s.opening + 1, s.closing - s.opening - 1);
        s.quotes = 0;
      }
      s.start = p + 1;
      continue;
    }
    s.others &= ~lowest;
    if (line[p] == '\0') {
      // The text ends at its first NUL: its last field is the one after the last "|".
      s.bars = 0;
      s.others = 0;
      s.next = m_length;
      continue;
    }
    if (s.quotes == 0) {
      s.quotes = 1;
      s.opening = p;
    } else {
      ++s.quotes;
      s.closing = p;
    }
  }
  m_split = s;
}

std::string_view CKColumnReader::Field(int index) {
  if (index >= m_split.count && !m_split.done) SplitUpTo(index);
  if (index >= m_split.count) return {};
  const Span field = m_fields[static_cast<size_t>(index)];
  return {m_line + field.begin, field.length};
}

int64_t CKColumnReader::FieldLong(int index) {
  const std::string_view field = Field(index);
  if (!field.empty()) std::memcpy(m_scratch.data(), field.data(), field.size());
  m_scratch[field.size()] = '\0';
  return ReadLong(m_scratch.data());
}

int32_t CKColumnReader::FieldInt(int index) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(FieldLong(index))));
}

int CKColumnReader::Shift() {
  if (m_shift < 0) {
    const std::string_view selector = Field(kLayoutSelectorField);
    m_shift = LayoutShift(m_log.GetClient(m_position), selector.empty() ? '\0' : selector[0]);
  }
  return m_shift;
}

bool CKColumnReader::HasMemberBlock() {
  if (m_memberBlock < 0)
    m_memberBlock = AnnouncesBlock(FieldInt(Shift() + kBlockSelectorField)) ? 1 : 0;
  return m_memberBlock == 1;
}

std::string_view CKColumnReader::Field(LineField field) {
  return Field(FieldNumber(field, Shift()));
}

std::string_view CKColumnReader::KeptText(LineField field) {
  return Kept(Field(field), static_cast<size_t>(KeptChars(field)));
}

std::string_view CKColumnReader::Text(int position, int column) {
  if (position != m_position) Begin(position);
  using enum LineField;
  UsageRecord& r = m_record;
  switch (column) {
    case 0:
      r.index = m_log.GetIndex(position);
      break;
    case 1:
      r.start = m_log.GetStart(position);
      break;
    case 2:
      r.end = m_log.GetEnd(position);
      break;
    case 3:
      r.client = m_log.GetClient(position);
      break;
    case 4:
      return KeptText(kIpAddress);
    case 5:
      r.acc = static_cast<uint32_t>(FieldLong(FieldNumber(kAcc, Shift())));
      break;
    case 6:
      r.duration = m_log.GetDuration(position);
      break;
    case 7:
      r.amount = m_log.GetAmount(position);
      break;
    case 8:
      CopyKept(r.serviceName, KeptText(kServiceName));
      r.serviceNo = m_log.GetServiceNo(position);
      break;
    case 9:
      return KeptText(kMemberId);
    case 10: {
      const std::string_view name = Field(kMemberName);
      const size_t blank = name.find(' ');
      CopyKept(r.memberName1, name.substr(0, blank));
      CopyKept(r.memberName2, blank == name.npos ? std::string_view() : name.substr(blank + 1));
      break;
    }
    case 11: {
      const std::string_view gender = Field(kGender);
      r.gender = !gender.empty() && gender[0] == 'F' ? 1 : 0;
      break;
    }
    case 12:
      r.foreign = 0;  // no field of the line fills it
      break;
    case 13:
      r.age = HasMemberBlock() ? Low8(FieldInt(FieldNumber(kAge, Shift()))) : 0;
      break;
    case 14:
      r.type = Low8(FieldInt(FieldNumber(kType, Shift())));
      break;
    case 15:
      r.unl = Low8(FieldInt(FieldNumber(kUnl, Shift())));
      break;
    case 16:
      r.timer = Low8(FieldInt(FieldNumber(kTimer, Shift())));
      break;
    case 17:
      return KeptText(kCardId);
    case 18:
      if (HasMemberBlock()) {
        CopyKept(r.address1, KeptText(kAddress1));
        CopyKept(r.address2, KeptText(kAddress2));
      } else {
        r.address1[0] = '\0';
        r.address2[0] = '\0';
      }
      break;
    case 19:
      return HasMemberBlock() ? KeptText(kZipCode) : "";
    case 20:
      return HasMemberBlock() ? KeptText(kProvince) : "";
    case 21:
      return HasMemberBlock() ? KeptText(kCountry) : "";
    case 22:
      return KeptText(kMacAddress);
    case 23:
      r.monthlyId = m_log.GetMonthlyId(position);
      break;
    case 24:
      r.shiftId = m_log.GetShiftId(position);
      break;
    case 25:
      r.empId = m_log.GetEmpId(position);
      break;
    case 26:
      return KeptText(kEmpUser);
    case 27:
      return KeptText(kEmpName);
    default:
      return {};
  }
  return ColumnText(r, column, m_buffer.data());
}
