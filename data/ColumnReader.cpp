#include "ColumnReader.h"

#include <algorithm>
#include <bit>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "Numbers.h"

// The field numbers below are FillRecord's (LineFormat.cpp): a column takes its field as
// FillRecord takes it into the member that ColumnText shows, limits included.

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
  std::memcpy(member, kept.data(), kept.size());
  member[kept.size()] = '\0';
}

uint8_t Low8(int32_t value) {
  return static_cast<uint8_t>(value);
}

// Bit i tells that byte i of the 16 at `at` is a "|", a quote or a NUL; bytes from `end` on
// are not read.
unsigned SpecialMarks(const char* text, size_t at, size_t end) {
  const size_t n = std::min<size_t>(16, end - at);
#if defined(__SSE2__)
  alignas(16) char tail[16] = {};
  const char* bytes = text + at;
  // Whole blocks only within the read: the bytes behind it may not be mapped.
  if (n < 16) bytes = static_cast<const char*>(std::memcpy(tail, bytes, n));
  const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  const __m128i special = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('|')),
                                                    _mm_cmpeq_epi8(block, _mm_set1_epi8('\''))),
                                       _mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8('"')),
                                                    _mm_cmpeq_epi8(block, _mm_setzero_si128())));
  const auto marks = static_cast<unsigned>(_mm_movemask_epi8(special));
#else
  unsigned marks = 0;
  for (size_t i = 0; i < n; ++i) {
    const char c = text[at + i];
    if (c == '|' || c == '\'' || c == '"' || c == '\0') marks |= 1u << i;
  }
#endif
  return n < 16 ? marks & ((1u << n) - 1) : marks;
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

void CKColumnReader::Begin(int position) {
  m_position = position;
  const std::string_view read = m_log.GetLineText(position);
  m_line = read.data();
  m_length = read.size();
  m_next = 1;
  m_block = 0;
  m_marks = 0;
  m_count = 0;
  m_quotes = 0;
  m_start = 1;
  m_lastBar = 0;
  m_barQuotes = 0;
  m_done = false;
  m_shift = -1;
  m_memberBlock = -1;
}

// The splitter of SplitFields, reporting where fields lie instead of cutting them out. The text
// ends, as PrepareLine cuts it, after the last "|" before the first NUL (or the end of the
// read); the reader finds that end only when it gets there, and then forgets the quotes it saw
// behind the last "|".
void CKColumnReader::SplitUpTo(int index) {
  const auto endField = [this](size_t end) {
    std::string_view field;
    if (m_quotes == 0) {
      field = {m_line + m_start, end - m_start};
    } else {
      // The first quote opens the value, the last one closes it.
      field = {m_line + m_opening + 1, m_closing - m_opening - 1};
      m_quotes = 0;
    }
    if (m_count < kFieldsKept) m_fields[static_cast<size_t>(m_count)] = field;
    ++m_count;
  };
  while (!m_done && m_count <= index) {
    while (m_marks == 0 && m_next < m_length) {
      m_block = m_next;
      m_marks = SpecialMarks(m_line, m_block, m_length);
      m_next += 16;
    }
    if (m_marks == 0 || m_line[m_block + static_cast<size_t>(std::countr_zero(m_marks))] == '\0') {
      m_quotes = m_barQuotes;
      m_opening = m_barOpening;
      m_closing = m_barClosing;
      // An unclosed quote takes the rest of the line, uncounted.
      if (m_quotes != 1) endField(m_lastBar + 1);
      m_done = true;
      break;
    }
    const size_t p = m_block + static_cast<size_t>(std::countr_zero(m_marks));
    m_marks &= m_marks - 1;
    if (m_line[p] == '|') {
      m_lastBar = p;
      if (m_quotes != 1) {  // a bar inside quotes does not separate
        endField(p);
        m_start = p + 1;
      }
      m_barQuotes = m_quotes;
      m_barOpening = m_opening;
      m_barClosing = m_closing;
    } else if (m_quotes == 0) {
      m_quotes = 1;
      m_opening = p;
    } else {
      ++m_quotes;
      m_closing = p;
    }
  }
}

std::string_view CKColumnReader::Field(int index) {
  SplitUpTo(index);
  return index < m_count ? m_fields[static_cast<size_t>(index)] : std::string_view();
}

int64_t CKColumnReader::FieldLong(int index) {
  const std::string_view field = Field(index);
  std::memcpy(m_scratch.data(), field.data(), field.size());
  m_scratch[field.size()] = '\0';
  return ReadLong(m_scratch.data());
}

int32_t CKColumnReader::FieldInt(int index) {
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(FieldLong(index))));
}

// Lines of client 0 whose field 9 does not begin with "-" carry three more fields from field 10
// on.
int CKColumnReader::Shift() {
  if (m_shift < 0) {
    const std::string_view mac = Field(9);
    m_shift = m_log.GetClient(m_position) == 0 && (mac.empty() || mac[0] != '-') ? 3 : 0;
  }
  return m_shift;
}

bool CKColumnReader::HasMemberBlock() {
  if (m_memberBlock < 0) m_memberBlock = FieldInt(Shift() + 38) == 257 ? 1 : 0;
  return m_memberBlock == 1;
}

std::string_view CKColumnReader::Text(int position, int column) {
  if (position != m_position) Begin(position);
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
      return Kept(Field(Shift() + 10), sizeof r.ipAddress - 1);
    case 5:
      r.acc = static_cast<uint32_t>(FieldLong(Shift() + 21));
      break;
    case 6:
      r.duration = m_log.GetDuration(position);
      break;
    case 7:
      r.amount = m_log.GetAmount(position);
      break;
    case 8:
      CopyKept(r.serviceName, Field(Shift() + 37), 30);
      r.serviceNo = m_log.GetServiceNo(position);
      break;
    case 9:
      return Kept(Field(Shift() + 12), 16);
    case 10: {
      const std::string_view name = Field(Shift() + 20);
      const size_t blank = name.find(' ');
      CopyKept(r.memberName1, name.substr(0, blank));
      CopyKept(r.memberName2, blank == name.npos ? std::string_view() : name.substr(blank + 1));
      break;
    }
    case 11: {
      const std::string_view gender = Field(Shift() + 19);
      r.gender = !gender.empty() && gender[0] == 'F' ? 1 : 0;
      break;
    }
    case 12:
      r.foreign = 0;  // no field of the line fills it
      break;
    case 13:
      r.age = HasMemberBlock() ? Low8(FieldInt(Shift() + 42)) : 0;
      break;
    case 14:
      r.type = Low8(FieldInt(Shift() + 14));
      break;
    case 15:
      r.unl = Low8(FieldInt(Shift() + 15));
      break;
    case 16:
      r.timer = Low8(FieldInt(Shift() + 16));
      break;
    case 17:
      return Kept(Field(Shift() + 18), sizeof r.cardId - 1);
    case 18:
      if (HasMemberBlock()) {
        CopyKept(r.address1, Field(Shift() + 43));
        CopyKept(r.address2, Field(Shift() + 44));
      } else {
        r.address1[0] = '\0';
        r.address2[0] = '\0';
      }
      break;
    case 19:
      return HasMemberBlock() ? Kept(Field(Shift() + 45), sizeof r.zipCode - 1) : "";
    case 20:
      return HasMemberBlock() ? Kept(Field(Shift() + 46), sizeof r.province - 1) : "";
    case 21:
      return HasMemberBlock() ? Kept(Field(Shift() + 47), sizeof r.country - 1) : "";
    case 22:
      return Kept(Field(Shift() != 0 ? 12 : 9), sizeof r.macAddress - 1);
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
      return Kept(Field(Shift() + 25), 16);
    case 27:
      return Kept(Field(Shift() + 26), sizeof r.empName - 1);
    default:
      return {};
  }
  return ColumnText(r, column, m_buffer.data());
}
