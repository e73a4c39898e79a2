#include "FindingList.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// The head byte of a packed finding: the kind in the low bits, then which parts follow. The
// common notice (of a record, no reason, on the record after the one before: a notice on every
// line) is the head and its values; others have a byte of flags and the steps of line, position
// and Index after the head.
constexpr uint8_t kKindBits = 0x0f;
constexpr uint8_t kSteady = 0x10;  // of a record, no reason, each of line, position, Index + 1
constexpr uint8_t kHasA = 0x20;
constexpr uint8_t kHasB = 0x40;
constexpr uint8_t kHasFlags = 0x80;
// Kinds from kKindBits on write kKindBits in the head and the rest in the byte of flags.
constexpr int kFlagsKindShift = 2;
static_assert(kFindingKindCount <= kKindBits + (0xff >> kFlagsKindShift) + 1);
// The byte of flags.
constexpr uint8_t kOfRecord = 0x01;
constexpr uint8_t kHasReason = 0x02;

// Kinds whose b lies near their a (the two ends of a gap, of a session, two durations): b is kept
// as its difference from a.
bool IsBNearA(FindingKind kind) {
  return kind == FindingKind::kIndexGap || kind == FindingKind::kEndBeforeStart ||
         kind == FindingKind::kDurationMismatch;
}

uint8_t* PutNumber(uint8_t* at, uint64_t value) {
  while (value >= 0x80) {
    *at++ = static_cast<uint8_t>(value | 0x80);
    value >>= 7;
  }
  *at++ = static_cast<uint8_t>(value);
  return at;
}

const uint8_t* GetNumber(const uint8_t* at, uint64_t& value) {
  value = 0;
  for (int shift = 0;; shift += 7) {
    const uint8_t byte = *at++;
    value |= uint64_t{byte & 0x7fu} << shift;
    if ((byte & 0x80) == 0) return at;
  }
}

// A difference as an unsigned number, small for small steps either way.
uint64_t FromStep(uint64_t now, uint64_t before) {
  const uint64_t step = now - before;
  return (step << 1) ^ (0 - (step >> 63));
}

uint64_t ToValue(uint64_t packed, uint64_t before) {
  return before + ((packed >> 1) ^ (0 - (packed & 1)));
}

bool SameFinding(const Finding& one, const Finding& other) {
  return one.line == other.line && one.a == other.a && one.b == other.b &&
         one.position == other.position && one.index == other.index && one.kind == other.kind &&
         one.reason == other.reason && one.ofRecord == other.ofRecord;
}

}  // namespace

CKFindingList::CKFindingList(const CKFindingList& other)
    : m_pages(other.m_pages),
      m_blocks(other.m_blocks),
      m_end(other.m_end),
      m_count(other.m_count),
      m_last(other.m_last) {
  if (!m_pages.empty()) {
    Page own = NewPage();
    std::memcpy(own.get(), m_pages.back().get(), kPageBytes);
    m_pages.back() = std::move(own);
  }
}

CKFindingList& CKFindingList::operator=(const CKFindingList& other) {
  if (this != &other) {
    CKFindingList copy(other);
    swap(copy);
  }
  return *this;
}

Finding CKFindingList::Fresh() {
  Finding fresh;
  fresh.position = 0;
  return fresh;
}

uint64_t CKFindingList::Aligned(uint64_t at) {
  if (at % kPageBytes + kMaxPackedBytes > kPageBytes) at = (at / kPageBytes + 1) * kPageBytes;
  return at;
}

void CKFindingList::push_back(const Finding& finding) {
  const Finding& before = m_count % kBlockFindings == 0 ? Fresh() : m_last;
  m_end = Aligned(m_end);
  if (m_end / kPageBytes == m_pages.size()) m_pages.push_back(NewPage());
  if (m_count % kBlockFindings == 0) m_blocks.push_back(m_end);
  uint8_t* const first = m_pages[m_end / kPageBytes].get() + m_end % kPageBytes;
  uint8_t* at = first;
  const auto kind = static_cast<uint8_t>(finding.kind);
  const bool extended = kind >= kKindBits;
  const bool steady = !extended && finding.ofRecord && finding.reason == 0 &&
                      finding.line == before.line + 1 &&
                      int64_t{finding.position} == int64_t{before.position} + 1 &&
                      finding.index == before.index + 1;
  *at++ = static_cast<uint8_t>(std::min<uint8_t>(kind, kKindBits) | (steady ? kSteady : kHasFlags) |
                               (finding.a != 0 ? kHasA : 0) | (finding.b != 0 ? kHasB : 0));
  if (!steady) {
    *at++ = static_cast<uint8_t>((finding.ofRecord ? kOfRecord : 0) |
                                 (finding.reason != 0 ? kHasReason : 0) |
                                 (extended ? (kind - kKindBits) << kFlagsKindShift : 0));
    at = PutNumber(at, FromStep(finding.line, before.line));
    at = PutNumber(at, FromStep(static_cast<uint64_t>(int64_t{finding.position}),
                                static_cast<uint64_t>(int64_t{before.position})));
    at = PutNumber(at, FromStep(finding.index, before.index));
    if (finding.reason != 0) *at++ = finding.reason;
  }
  if (finding.a != 0) at = PutNumber(at, finding.a);
  if (finding.b != 0)
    at = PutNumber(at, IsBNearA(finding.kind) ? FromStep(finding.b, finding.a) : finding.b);
  m_end += static_cast<uint64_t>(at - first);
  m_last = finding;
  ++m_count;
}

uint64_t CKFindingList::Unpack(uint64_t at, Finding& finding) const {
  at = Aligned(at);
  const uint8_t* const first = m_pages[at / kPageBytes].get() + at % kPageBytes;
  const uint8_t* bytes = first;
  const uint8_t head = *bytes++;
  finding.kind = static_cast<FindingKind>(head & kKindBits);
  if ((head & kSteady) != 0) {
    finding.ofRecord = true;
    finding.reason = 0;
    ++finding.line;
    ++finding.position;
    ++finding.index;
  } else {
    const uint8_t flags = *bytes++;
    if ((head & kKindBits) == kKindBits)
      finding.kind = static_cast<FindingKind>(kKindBits + (flags >> kFlagsKindShift));
    uint64_t value = 0;
    finding.ofRecord = (flags & kOfRecord) != 0;
    bytes = GetNumber(bytes, value);
    finding.line = ToValue(value, finding.line);
    bytes = GetNumber(bytes, value);
    finding.position = static_cast<int32_t>(
        static_cast<int64_t>(ToValue(value, static_cast<uint64_t>(int64_t{finding.position}))));
    bytes = GetNumber(bytes, value);
    finding.index = static_cast<uint32_t>(ToValue(value, finding.index));
    finding.reason = (flags & kHasReason) != 0 ? *bytes++ : 0;
  }
  finding.a = 0;
  finding.b = 0;
  if ((head & kHasA) != 0) bytes = GetNumber(bytes, finding.a);
  if ((head & kHasB) != 0) {
    bytes = GetNumber(bytes, finding.b);
    if (IsBNearA(finding.kind)) finding.b = ToValue(finding.b, finding.a);
  }
  return at + static_cast<uint64_t>(bytes - first);
}

Finding CKFindingList::operator[](size_t item) const {
  Finding finding = Fresh();
  uint64_t at = m_blocks[item / kBlockFindings];
  for (size_t k = item - item % kBlockFindings; k <= item; ++k) at = Unpack(at, finding);
  return finding;
}

CKFindingList::Iterator::Iterator(const CKFindingList* list, size_t item)
    : m_list(list), m_item(item) {
  if (m_item < m_list->m_count) {
    m_finding = Fresh();
    m_at = m_list->Unpack(m_list->m_blocks[0], m_finding);
  }
}

CKFindingList::Iterator& CKFindingList::Iterator::operator++() {
  if (++m_item < m_list->m_count) {
    if (m_item % kBlockFindings == 0) m_finding = Fresh();
    m_at = m_list->Unpack(m_at, m_finding);
  }
  return *this;
}

void CKFindingList::clear() {
  CKFindingList empty;
  swap(empty);
}

void CKFindingList::swap(CKFindingList& other) noexcept {
  m_pages.swap(other.m_pages);
  m_blocks.swap(other.m_blocks);
  std::swap(m_end, other.m_end);
  std::swap(m_count, other.m_count);
  std::swap(m_last, other.m_last);
}

void CKFindingList::Rewrite(const std::function<bool(Finding&)>& keep) {
  // Most rewrites keep every finding as it is: the list then stays, with the pages it may share
  // with a copy. A new list is packed only once a finding changes or goes.
  Finding finding = Fresh();
  uint64_t at = 0;
  size_t item = 0;
  Finding changed;
  bool kept = true;
  for (; item < m_count; ++item) {
    if (item % kBlockFindings == 0) finding = Fresh();
    at = Unpack(at, finding);
    changed = finding;
    kept = keep(changed);
    if (!kept || !SameFinding(changed, finding)) break;
  }
  if (item == m_count) return;

  CKFindingList rewritten;
  Iterator before = begin();
  for (size_t k = 0; k < item; ++k, ++before) rewritten.push_back(*before);
  if (kept) rewritten.push_back(changed);
  size_t freed = 0;  // pages before this one are read
  for (++item; item < m_count; ++item) {
    if (item % kBlockFindings == 0) finding = Fresh();
    for (const size_t page = Aligned(at) / kPageBytes; freed < page; ++freed)
      m_pages[freed].reset();
    at = Unpack(at, finding);
    changed = finding;
    if (keep(changed)) rewritten.push_back(changed);
  }
  swap(rewritten);
}

size_t CKFindingList::GetBytes() const {
  return m_pages.size() * kPageBytes + m_blocks.capacity() * sizeof(uint64_t);
}
