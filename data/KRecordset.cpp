#include "KRecordset.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstring>
#include <new>

#include "LargeBlock.h"
#include "Money.h"

namespace {

// A stamp in 32 bits: 0 for the all-zero stamp of an empty field, else 1 plus the seconds of a
// calendar that gives every month 31 days, from 1970 on for 133 years. Other stamps (a month 13,
// a year 1900) are kept whole beside the entries.
constexpr uint32_t kFirstYear = 1970;
constexpr uint32_t kYears = 133;
constexpr uint64_t kSecondsPerYear = 12ull * 31 * 24 * 60 * 60;
static_assert(kYears * kSecondsPerYear < UINT32_MAX);

bool PackStamp(const LogDateTime& stamp, uint32_t& packed) {
  if (stamp.valid != 1) return false;
  if (stamp.year == 0 && stamp.month == 0 && stamp.day == 0 && stamp.hour == 0 &&
      stamp.minute == 0 && stamp.second == 0) {
    packed = 0;
    return true;
  }
  if (stamp.year < kFirstYear || stamp.year >= kFirstYear + kYears || stamp.month < 1 ||
      stamp.month > 12 || stamp.day < 1 || stamp.day > 31 || stamp.hour > 23 || stamp.minute > 59 ||
      stamp.second > 59)
    return false;
  uint64_t value = stamp.year - kFirstYear;
  value = value * 12 + stamp.month - 1u;
  value = value * 31 + stamp.day - 1u;
  value = value * 24 + stamp.hour;
  value = value * 60 + stamp.minute;
  value = value * 60 + stamp.second;
  packed = static_cast<uint32_t>(value + 1);
  return true;
}

LogDateTime UnpackStamp(uint32_t packed) {
  LogDateTime stamp{};
  stamp.valid = 1;
  if (packed == 0) return stamp;
  uint32_t value = packed - 1;
  stamp.second = static_cast<uint8_t>(value % 60);
  value /= 60;
  stamp.minute = static_cast<uint8_t>(value % 60);
  value /= 60;
  stamp.hour = static_cast<uint8_t>(value % 24);
  value /= 24;
  stamp.day = static_cast<uint8_t>(value % 31 + 1);
  value /= 31;
  stamp.month = static_cast<uint8_t>(value % 12 + 1);
  stamp.year = static_cast<uint16_t>(value / 12 + kFirstYear);
  return stamp;
}

// A record's fixed entry: where its read lies in its segment's loaded bytes, its status, its line
// and the values whole-log work needs. Values that do not fit (a stamp outside the packed range,
// a line far from its group's, a single-precision amount that is not the exact one's nearest) are
// kept whole in the segment's side table, the entry marked wide.
struct Entry {
  uint32_t textLow;  // offset of the read in the segment's bytes: 40 bits
  uint8_t textHigh;
  uint8_t client;
  uint16_t lengthAndFlags;  // length: 11 bits, status: 2 bits, wide: 1 bit
  uint32_t lineDelta;       // the line less the line of the first record of its group
  uint32_t index;
  uint32_t monthlyId;
  uint32_t shiftId;
  uint32_t empId;
  // The exact amount (UsageRecord::amountMicros) in two halves: a 64-bit member would pad the
  // entry to 56 bytes. The single-precision amount is derived from it (AmountOf).
  uint32_t amountMicrosLow;
  int32_t amountMicrosHigh;
  uint32_t start;  // packed stamps
  uint32_t end;
  uint8_t hours;
  uint8_t minutes;
  uint8_t seconds;
  uint8_t serviceNo;

  uint64_t TextOffset() const { return textLow | uint64_t{textHigh} << 32; }
  size_t Length() const { return lengthAndFlags & 0x7ff; }
  uint8_t Status() const { return static_cast<uint8_t>(lengthAndFlags >> 11 & 3); }
  bool IsWide() const { return (lengthAndFlags >> 13 & 1) != 0; }
  int64_t AmountMicros() const {
    return static_cast<int64_t>(uint64_t{static_cast<uint32_t>(amountMicrosHigh)} << 32 |
                                amountMicrosLow);
  }
};

// Memory per record is the goal for huge logs: the loaded bytes plus this, nothing else.
static_assert(sizeof(Entry) == 48);
static_assert(kMaxLineChars < 0x800);

constexpr size_t kEntriesPerBlock = CKLargeBlock::kPageBytes / sizeof(Entry);
// Records of a segment share a line base per group, so that an entry holds only a difference.
constexpr size_t kGroup = 256;
constexpr uint64_t kMaxTextOffset = uint64_t{1} << 40;

struct Wide {
  uint32_t offset;  // position in the segment
  float amount;
  uint64_t line;  // relative to the segment
  LogDateTime start;
  LogDateTime end;
  LogDuration duration;
};

// The single-precision amount of an exact one: the nearest float to the decimal, as the line
// procedure reads a plain decimal. A record whose amount is not that (no plain decimal, a text the
// two readings round apart) keeps its own in the side table.
float AmountOf(int64_t micros) {
  return static_cast<float>(static_cast<double>(micros) / 1e6);
}

bool IsDerivedAmount(const UsageRecord& record) {
  return record.amountMicros != kAmountUnreadable &&
         std::bit_cast<uint32_t>(AmountOf(record.amountMicros)) ==
             std::bit_cast<uint32_t>(record.amount);
}

}  // namespace

// A run of records read by one part of a load (or added one by one), with the bytes they were
// read from.
struct CKRecordset::Segment {
  int32_t first = 0;  // position of its first record
  int32_t count = 0;
  uint64_t lineBase = 0;  // physical lines before its records' lines
  bool added = false;     // filled by AddRecord
  std::vector<CKLargeBlock> text;
  size_t textUsed = 0;  // bytes taken from the last text block by AddRecord
  std::vector<CKLargeBlock> entries;
  std::vector<uint64_t> groupLines;  // relative line of the first record of every group
  std::vector<Wide> wide;            // sorted by offset

  const Entry& EntryAt(size_t offset) const {
    return reinterpret_cast<const Entry*>(
        entries[offset / kEntriesPerBlock].Data())[offset % kEntriesPerBlock];
  }
  const char* TextAt(uint64_t offset) const {
    return text[offset / CKLargeBlock::kPageBytes].Data() + offset % CKLargeBlock::kPageBytes;
  }
  const Wide& WideAt(size_t offset) const {
    return *std::lower_bound(wide.begin(), wide.end(), offset,
                             [](const Wide& w, size_t o) { return w.offset < o; });
  }
  uint64_t LineAt(size_t offset) const {
    const Entry& entry = EntryAt(offset);
    if (entry.IsWide()) return WideAt(offset).line;
    return groupLines[offset / kGroup] + entry.lineDelta;
  }

  // Appends the entry of `record`, made from `length` bytes at `textOffset`; `line` is relative.
  void Append(const UsageRecord& record, uint64_t textOffset, size_t length, uint64_t line) {
    if (textOffset >= kMaxTextOffset || count == INT32_MAX) throw std::bad_alloc();
    const auto offset = static_cast<size_t>(count);
    if (offset / kEntriesPerBlock == entries.size())
      entries.emplace_back(CKLargeBlock::kPageBytes, !entries.empty());
    if (offset % kGroup == 0) groupLines.push_back(line);
    Entry& entry = reinterpret_cast<Entry*>(
        entries[offset / kEntriesPerBlock].Data())[offset % kEntriesPerBlock];
    entry.textLow = static_cast<uint32_t>(textOffset);
    entry.textHigh = static_cast<uint8_t>(textOffset >> 32);
    entry.client = record.client;
    const uint64_t base = groupLines[offset / kGroup];
    const bool wideLine = line < base || line - base > UINT32_MAX;
    entry.lineDelta = wideLine ? 0 : static_cast<uint32_t>(line - base);
    entry.index = record.index;
    entry.monthlyId = record.monthlyId;
    entry.shiftId = record.shiftId;
    entry.empId = record.empId;
    entry.amountMicrosLow = static_cast<uint32_t>(record.amountMicros);
    entry.amountMicrosHigh = static_cast<int32_t>(static_cast<uint64_t>(record.amountMicros) >> 32);
    const bool wideStamps = !PackStamp(record.start, entry.start) ||
                            !PackStamp(record.end, entry.end) || record.duration.valid != 1;
    entry.hours = record.duration.hours;
    entry.minutes = record.duration.minutes;
    entry.seconds = record.duration.seconds;
    entry.serviceNo = record.serviceNo;
    const bool isWide = wideLine || wideStamps || !IsDerivedAmount(record);
    entry.lengthAndFlags =
        static_cast<uint16_t>(length | (record.status & 3u) << 11 | (isWide ? 1u : 0u) << 13);
    if (isWide) {
      wide.push_back({static_cast<uint32_t>(offset), record.amount, line, record.start, record.end,
                      record.duration});
    }
    ++count;
  }

  // Keeps the first `keep` records.
  void Truncate(int32_t keep) {
    count = keep;
    groupLines.resize((static_cast<size_t>(keep) + kGroup - 1) / kGroup);
    while (!wide.empty() && wide.back().offset >= static_cast<uint32_t>(keep)) wide.pop_back();
  }
};

namespace {

using Segment = CKRecordset::Segment;

// The sink of one part of a load: keeps the bytes the reader reads into its blocks and makes an
// entry for every read that becomes a record.
class PartStore : public CKReadSink {
 public:
  PartStore() : m_segment(std::make_unique<Segment>()) {}

  std::span<char> NextBuffer() override {
    // A part that needs a second block is big: large pages pay off from then on.
    std::vector<CKLargeBlock>& text = m_segment->text;
    text.emplace_back(CKLargeBlock::kPageBytes, !text.empty());
    return {text.back().Data(), text.back().Size()};
  }

  void TakeRead(const char* read, size_t length, uint64_t line, bool continuation,
                uint64_t fileOffset) override {
    const int status = PrepareSummary(read, length, m_record);
    if (status == kLineNotRecord) {
      const int kind = ClassifySkippedRead(read, length, continuation);
      if (kind >= 0) {
        LineNote note{line, static_cast<LineNoteKind>(kind)};
        note.SetOffset(fileOffset);
        m_notes.push_back(note);
      }
      return;
    }
    const std::vector<CKLargeBlock>& text = m_segment->text;
    const uint64_t offset = (text.size() - 1) * CKLargeBlock::kPageBytes +
                            static_cast<uint64_t>(read - text.back().Data());
    m_segment->Append(m_record, offset, length, line);
  }

  std::unique_ptr<Segment>& GetSegment() { return m_segment; }
  const std::vector<LineNote>& GetNotes() const { return m_notes; }

 private:
  std::unique_ptr<Segment> m_segment;
  std::vector<LineNote> m_notes;  // lines relative to the part
  UsageRecord m_record{};         // only the members the entry takes are filled
};

}  // namespace

struct CKRecordset::Located {
  const Segment* segment;
  size_t offset;
};

CKRecordset::CKRecordset() = default;

CKRecordset::~CKRecordset() = default;

int ClassifySkippedRead(const char* line, size_t length, bool continuation) {
  const bool bar = std::memchr(line, '|', length) != nullptr;
  if (bar) {
    if (continuation) return kNoteOverLong;
    return line[0] == '#' ? kNoteTooFewFields : kNoteNoHash;
  }
  for (size_t i = 0; i < length; ++i) {
    const char c = line[i];
    if (c != ' ' && c != '\t' && c != '\r' && c != '\n') return kNoteTextLine;
  }
  return -1;
}

void CKRecordset::Clear() {
  m_segments.clear();
  m_segments.shrink_to_fit();
  m_noteChunks.clear();
  m_noteChunks.shrink_to_fit();
  m_noteCount = 0;
  m_count = 0;
  m_source = {};
}

void CKRecordset::ClearForReuse() {
  if (m_segments.size() != 1 || !m_segments.front()->added || m_segments.front().use_count() != 1)
    return Clear();
  Segment& segment = *m_segments.front();
  // One block of bytes and one of entries are kept: what a chunk of a stream fills.
  if (segment.text.size() > 1) segment.text.resize(1);
  if (segment.entries.size() > 1) segment.entries.resize(1);
  segment.textUsed = 0;
  segment.count = 0;
  segment.lineBase = 0;
  segment.groupLines.clear();
  segment.wide.clear();
  if (m_noteChunks.size() == 1 && m_noteChunks.front().notes.use_count() == 1) {
    m_noteChunks.front().notes->clear();
    m_noteChunks.front().count = 0;
  } else {
    m_noteChunks.clear();
  }
  m_noteCount = 0;
  m_count = 0;
  m_source = {};
}

std::span<char> CKRecordset::ReuseForReading() {
  ClearForReuse();
  if (m_segments.empty()) {
    auto segment = std::make_shared<Segment>();
    segment->added = true;
    m_segments.push_back(std::move(segment));
  }
  std::vector<CKLargeBlock>& text = m_segments.front()->text;
  if (text.empty()) text.emplace_back(CKLargeBlock::kPageBytes, false);
  return {text.front().Data(), text.front().Size()};
}

void CKRecordset::Swap(CKRecordset& other) noexcept {
  m_segments.swap(other.m_segments);
  m_noteChunks.swap(other.m_noteChunks);
  std::swap(m_noteCount, other.m_noteCount);
  std::swap(m_count, other.m_count);
  std::swap(m_source, other.m_source);
}

void CKRecordset::ShareFrom(const CKRecordset& other) {
  if (&other == this) return;
  m_segments = other.m_segments;
  m_noteChunks = other.m_noteChunks;
  m_noteCount = other.m_noteCount;
  m_count = other.m_count;
  m_source = other.m_source;
}

void CKRecordset::OffsetLines(uint64_t lines) {
  for (const std::shared_ptr<Segment>& segment : m_segments) segment->lineBase += lines;
  for (NoteChunk& chunk : m_noteChunks)
    for (LineNote& note : *chunk.notes) note.line += lines;
}

const LineNote& CKRecordset::GetNote(size_t index) const {
  const NoteChunk* chunk = &m_noteChunks.back();
  if (index < chunk->first) {
    chunk = &*std::prev(std::upper_bound(m_noteChunks.begin(), m_noteChunks.end(), index,
                                         [](size_t i, const NoteChunk& c) { return i < c.first; }));
  }
  return (*chunk->notes)[index - chunk->first];
}

std::vector<LineNote> CKRecordset::GetLineNotes() const {
  std::vector<LineNote> notes;
  notes.reserve(m_noteCount);
  for (const NoteChunk& chunk : m_noteChunks)
    notes.insert(notes.end(), chunk.notes->begin(),
                 chunk.notes->begin() + static_cast<ptrdiff_t>(chunk.count));
  return notes;
}

std::vector<LineNote>& CKRecordset::NotesToFill() {
  if (m_noteChunks.empty() || m_noteChunks.back().notes.use_count() != 1 ||
      m_noteChunks.back().count != m_noteChunks.back().notes->size()) {
    m_noteChunks.push_back({std::make_shared<std::vector<LineNote>>(), m_noteCount, 0});
  }
  return *m_noteChunks.back().notes;
}

void CKRecordset::DropNotesAfter(uint64_t line) {
  while (m_noteCount != 0 && GetNote(m_noteCount - 1).line > line) {
    NoteChunk& chunk = m_noteChunks.back();
    if (chunk.notes.use_count() == 1) chunk.notes->resize(chunk.count - 1);
    --chunk.count;
    --m_noteCount;
    if (chunk.count == 0) m_noteChunks.pop_back();
  }
}

CKRecordset::Located CKRecordset::Locate(int position) const {
  if (position < 0 || position >= m_count) return {nullptr, 0};
  // One segment per part of a load and per appended tail: a binary search among few.
  const auto after =
      std::upper_bound(m_segments.begin(), m_segments.end(), position,
                       [](int p, const std::shared_ptr<Segment>& s) { return p < s->first; });
  const Segment* segment = std::prev(after)->get();
  return {segment, static_cast<size_t>(position - segment->first)};
}

bool CKRecordset::GetRecord(int position, UsageRecord& out) const {
  const Located at = Locate(position);
  if (at.segment == nullptr) return false;
  const Entry& entry = at.segment->EntryAt(at.offset);
  // The status is the entry's: AddRecord may have been given another.
  if (PrepareRecord(at.segment->TextAt(entry.TextOffset()), entry.Length(), out) == kLineNotRecord)
    out = UsageRecord{};
  out.status = entry.Status();
  return true;
}

const UsageRecord* CKRecordset::GetRecord(int position) const {
  thread_local UsageRecord cache[4];
  thread_local unsigned next = 0;
  UsageRecord& record = cache[next];
  if (!GetRecord(position, record)) return nullptr;
  next = (next + 1) % 4;
  return &record;
}

namespace {

const Entry& EntryOf(const CKRecordset::Segment& segment, size_t offset) {
  return segment.EntryAt(offset);
}

}  // namespace

CKRecordset::Summary CKRecordset::GetSummary(int position) const {
  const Located at = Locate(position);
  const Segment& segment = *at.segment;
  const Entry& entry = EntryOf(segment, at.offset);
  Summary summary;
  summary.index = entry.index;
  summary.amountMicros = entry.AmountMicros();
  summary.amount = AmountOf(summary.amountMicros);
  summary.status = entry.Status();
  summary.client = entry.client;
  if (entry.IsWide()) {
    const Wide& wide = segment.WideAt(at.offset);
    summary.amount = wide.amount;
    summary.line = segment.lineBase + wide.line;
    summary.start = wide.start;
    summary.end = wide.end;
    summary.duration = wide.duration;
  } else {
    summary.line = segment.lineBase + segment.groupLines[at.offset / kGroup] + entry.lineDelta;
    summary.start = UnpackStamp(entry.start);
    summary.end = UnpackStamp(entry.end);
    summary.duration = {entry.hours, entry.minutes, entry.seconds, 1};
  }
  return summary;
}

uint8_t CKRecordset::GetStatus(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).Status();
}

uint32_t CKRecordset::GetIndex(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).index;
}

LogDateTime CKRecordset::GetStart(int position) const {
  const Located at = Locate(position);
  const Entry& entry = EntryOf(*at.segment, at.offset);
  return entry.IsWide() ? at.segment->WideAt(at.offset).start : UnpackStamp(entry.start);
}

LogDateTime CKRecordset::GetEnd(int position) const {
  const Located at = Locate(position);
  const Entry& entry = EntryOf(*at.segment, at.offset);
  return entry.IsWide() ? at.segment->WideAt(at.offset).end : UnpackStamp(entry.end);
}

LogDuration CKRecordset::GetDuration(int position) const {
  const Located at = Locate(position);
  const Entry& entry = EntryOf(*at.segment, at.offset);
  if (entry.IsWide()) return at.segment->WideAt(at.offset).duration;
  return {entry.hours, entry.minutes, entry.seconds, 1};
}

float CKRecordset::GetAmount(int position) const {
  const Located at = Locate(position);
  const Entry& entry = EntryOf(*at.segment, at.offset);
  return entry.IsWide() ? at.segment->WideAt(at.offset).amount : AmountOf(entry.AmountMicros());
}

int64_t CKRecordset::GetAmountMicros(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).AmountMicros();
}

uint8_t CKRecordset::GetClient(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).client;
}

uint8_t CKRecordset::GetServiceNo(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).serviceNo;
}

uint32_t CKRecordset::GetShiftId(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).shiftId;
}

uint32_t CKRecordset::GetEmpId(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).empId;
}

uint32_t CKRecordset::GetMonthlyId(int position) const {
  const Located at = Locate(position);
  return EntryOf(*at.segment, at.offset).monthlyId;
}

std::string_view CKRecordset::GetLineText(int position) const {
  const Located at = Locate(position);
  if (at.segment == nullptr) return {};
  const Entry& entry = EntryOf(*at.segment, at.offset);
  return {at.segment->TextAt(entry.TextOffset()), entry.Length()};
}

uint64_t CKRecordset::GetLineNumber(int position) const {
  const Located at = Locate(position);
  if (at.segment == nullptr) return 0;
  return at.segment->lineBase + at.segment->LineAt(at.offset);
}

CKRecordset::MemoryUse CKRecordset::GetMemoryUse() const {
  MemoryUse use{0, 0};
  for (const NoteChunk& chunk : m_noteChunks)
    use.recordBytes += chunk.notes->capacity() * sizeof(LineNote);
  for (const auto& segment : m_segments) {
    for (const CKLargeBlock& block : segment->text) use.textBytes += block.Size();
    for (const CKLargeBlock& block : segment->entries) use.recordBytes += block.Size();
    use.recordBytes +=
        segment->groupLines.capacity() * sizeof(uint64_t) + segment->wide.capacity() * sizeof(Wide);
  }
  return use;
}

double CKRecordset::GetBytesPerRecord() const {
  if (m_count == 0) return 0;
  uint64_t bytes = static_cast<uint64_t>(m_count) * sizeof(Entry);
  for (const auto& segment : m_segments)
    bytes += segment->groupLines.size() * sizeof(uint64_t) + segment->wide.size() * sizeof(Wide);
  return static_cast<double>(bytes) / m_count;
}

int CKRecordset::AddRecord(std::string_view read, int status, uint64_t line) {
  if (read.empty() || read.size() > static_cast<size_t>(kMaxLineChars)) return -1;
  UsageRecord summary;
  if (PrepareSummary(read.data(), read.size(), summary) == kLineNotRecord) return -1;
  summary.status = static_cast<uint8_t>(status);
  AppendRead(read, summary, line);
  return 0;
}

int CKRecordset::AddRead(std::string_view read, uint64_t line, bool continuation,
                         UsageRecord* record) {
  // The entry takes only the summary members; the rest is rebuilt from the read on demand,
  // unless the caller wants the whole record now.
  int status = kLineNotRecord;
  UsageRecord summary;
  if (record != nullptr) {
    status = PrepareRecord(read.data(), read.size(), *record);
  } else {
    status = PrepareSummary(read.data(), read.size(), summary);
  }
  if (status != kLineNotRecord) {
    AppendRead(read, record != nullptr ? *record : summary, line);
  } else {
    const int kind = ClassifySkippedRead(read.data(), read.size(), continuation);
    if (kind >= 0) {
      NotesToFill().push_back({line, static_cast<LineNoteKind>(kind)});
      ++m_noteChunks.back().count;
      ++m_noteCount;
    }
  }
  return status;
}

void CKRecordset::AppendRead(std::string_view read, const UsageRecord& record, uint64_t line) {
  if (m_count == INT32_MAX) throw std::bad_alloc();
  // A segment that another recordset shares is not added to.
  if (m_segments.empty() || !m_segments.back()->added || m_segments.back().use_count() != 1 ||
      m_segments.back()->first + m_segments.back()->count != m_count) {
    auto segment = std::make_shared<Segment>();
    segment->first = m_count;
    segment->added = true;
    m_segments.push_back(std::move(segment));
  }
  Segment& segment = *m_segments.back();
  // A read that a reader put in the last block (ReuseForReading) stays where it lies.
  const auto address = reinterpret_cast<uintptr_t>(read.data());
  const auto block =
      segment.text.empty() ? uintptr_t{0} : reinterpret_cast<uintptr_t>(segment.text.back().Data());
  size_t at = 0;
  if (block != 0 && address >= block + segment.textUsed &&
      address + read.size() <= block + CKLargeBlock::kPageBytes) {
    at = static_cast<size_t>(address - block);
  } else {
    if (segment.text.empty() || segment.textUsed + read.size() > CKLargeBlock::kPageBytes) {
      segment.text.emplace_back(CKLargeBlock::kPageBytes, false);
      segment.textUsed = 0;
    }
    at = segment.textUsed;
    std::memcpy(segment.text.back().Data() + at, read.data(), read.size());
  }
  const uint64_t offset = (segment.text.size() - 1) * CKLargeBlock::kPageBytes + at;
  segment.textUsed = at + read.size();
  segment.Append(record, offset, read.size(), line);
  ++m_count;
}

int CKRecordset::ReadFrom(CKLogReader& reader, uint64_t from, uint64_t lineBase,
                          const LoadOptions& options, LoadOutcome& result) {
  try {
    std::vector<std::unique_ptr<PartStore>> stores;
    std::vector<CKReadSink*> sinks;
    for (unsigned k = reader.CountParts(from, options); k > 0; --k) {
      stores.push_back(std::make_unique<PartStore>());
      sinks.push_back(stores.back().get());
    }
    std::vector<PartOutcome> parts;
    const int status = reader.Read(from, sinks, options, parts, result.error);
    if (status != kLoadOk) return status;

    // Join in file order; a part that ended on a read error is the last one taken, as a
    // sequential read would have stopped there.
    uint64_t lines = lineBase;
    std::vector<ByteSample> samples;
    for (const PartOutcome& part : parts)
      samples.insert(samples.end(), part.samples.begin(), part.samples.end());
    if (!samples.empty()) {
      if (m_source.samples)
        samples.insert(samples.begin(), m_source.samples->begin(), m_source.samples->end());
      m_source.samples = std::make_shared<const std::vector<ByteSample>>(std::move(samples));
    }
    for (size_t k = 0; k < parts.size(); ++k) {
      std::unique_ptr<Segment>& segment = stores[k]->GetSegment();
      if (static_cast<int64_t>(m_count) + segment->count > INT32_MAX) throw std::bad_alloc();
      segment->first = m_count;
      segment->lineBase = lines;
      m_count += segment->count;
      if (segment->count != 0) m_segments.push_back(std::move(segment));
      if (!stores[k]->GetNotes().empty()) {
        std::vector<LineNote>& notes = NotesToFill();
        for (LineNote note : stores[k]->GetNotes()) {
          note.line += lines;
          notes.push_back(note);
        }
        m_noteChunks.back().count = notes.size();
        m_noteCount = m_noteChunks.back().first + notes.size();
      }
      lines += parts[k].lineFeeds;
      if (parts[k].feedEnd != 0) {
        m_source.resume = parts[k].feedEnd;
        m_source.checkBegin = parts[k].checkBegin;
        m_source.checkHash = parts[k].checkHash;
      }
      if (parts[k].error != 0) {
        result.error = parts[k].error;
        break;
      }
    }
    m_source.lineFeeds = lines;
    result.lineFeeds = lines - lineBase;
    return kLoadOk;
  } catch (const std::bad_alloc&) {
    result.error = ENOMEM;
    return kLoadFailed;
  }
}

int CKRecordset::Load(const char* path, const LoadOptions& options, LoadOutcome* outcome) {
  LoadOutcome local;
  LoadOutcome& result = outcome != nullptr ? *outcome : local;
  result = {};
  Clear();
  CKLogReader reader;
  if (reader.Open(path, result.error) != kLoadOk) return kLoadCannotOpen;
  result.fileSize = reader.Size();
  reader.LimitSize(options.maxBytes);
  m_source.size = reader.Size();
  m_source.modifiedNs = reader.ModifiedNs();
  m_source.device = reader.Device();
  m_source.inode = reader.Inode();
  const int status = ReadFrom(reader, 0, 0, options, result);
  if (status != kLoadOk) Clear();
  return status;
}

int CKRecordset::StillHolds(const CKLogReader& reader, const Source& was, LoadOutcome& result) {
  try {
    std::vector<char> bytes;
    const auto same = [&](uint64_t offset, size_t length, uint64_t hash) {
      bytes.resize(length);
      return reader.ReadAt(offset, bytes) && CKLogReader::Hash(bytes.data(), length) == hash;
    };
    if (was.checkBegin < was.resume &&
        !same(was.checkBegin, static_cast<size_t>(was.resume - was.checkBegin), was.checkHash))
      return kLoadChanged;
    if (was.samples) {
      for (const ByteSample& sample : *was.samples)
        if (!same(sample.offset, sample.length, sample.hash)) return kLoadChanged;
    }
    return kLoadOk;
  } catch (const std::bad_alloc&) {
    result.error = ENOMEM;
    return kLoadFailed;
  }
}

int CKRecordset::LoadTail(const char* path, const CKRecordset& base, const LoadOptions& options,
                          LoadOutcome* outcome) {
  return LoadTail(path, Source(base.m_source), options, outcome);
}

int CKRecordset::LoadTail(const char* path, const Source& base, const LoadOptions& options,
                          LoadOutcome* outcome) {
  LoadOutcome local;
  LoadOutcome& result = outcome != nullptr ? *outcome : local;
  result = {};
  Clear();
  CKLogReader reader;
  if (reader.Open(path, result.error) != kLoadOk) return kLoadCannotOpen;
  result.fileSize = reader.Size();
  const Source& was = base;
  if (reader.Device() != was.device || reader.Inode() != was.inode || reader.Size() < was.size)
    return kLoadChanged;
  if (reader.Size() == was.size)
    return reader.ModifiedNs() == was.modifiedNs ? kLoadOk : kLoadChanged;
  if (const int held = StillHolds(reader, was, result); held != kLoadOk) return held;
  m_source = was;
  m_source.size = reader.Size();
  m_source.modifiedNs = reader.ModifiedNs();
  int status = ReadFrom(reader, was.resume, was.lineFeeds, options, result);
  // Rewritten while the tail was read: its rows would be of two states of the file.
  if (status == kLoadOk) status = StillHolds(reader, was, result);
  if (status != kLoadOk) {
    Clear();
    return status;
  }
  m_source.isTail = true;
  m_source.tailFrom = was.resume;
  return kLoadOk;
}

int CKRecordset::GetEndedCount() const {
  int ended = m_count;
  while (ended > 0 && GetLineNumber(ended - 1) > m_source.lineFeeds) --ended;
  return ended;
}

int CKRecordset::AppendTail(CKRecordset& tail) {
  if (!tail.m_source.isTail || tail.m_source.tailFrom != m_source.resume) {
    tail.Clear();
    return m_count;
  }
  // Reserve first: nothing below throws, so the recordset is never left half joined.
  m_segments.reserve(m_segments.size() + tail.m_segments.size());
  m_noteChunks.reserve(m_noteChunks.size() + tail.m_noteChunks.size());

  // The reads of a last line without a line feed were read again by the tail.
  const int keep = GetEndedCount();
  while (!m_segments.empty() && m_segments.back()->first >= keep && keep < m_count)
    m_segments.pop_back();
  // A shared segment keeps its later entries for the recordsets that share it; this one no
  // longer reaches them, as the tail's segments begin at `keep`.
  if (!m_segments.empty() && keep < m_count && m_segments.back().use_count() == 1)
    m_segments.back()->Truncate(keep - m_segments.back()->first);
  DropNotesAfter(m_source.lineFeeds);
  m_count = keep;

  for (auto& segment : tail.m_segments) {
    segment->first += m_count;
    m_segments.push_back(std::move(segment));
  }
  for (NoteChunk& chunk : tail.m_noteChunks) {
    chunk.first = m_noteCount;
    m_noteCount += chunk.count;
    m_noteChunks.push_back(std::move(chunk));
  }
  m_count += tail.m_count;
  m_source = tail.m_source;
  m_source.isTail = false;
  tail.Clear();
  return keep;
}
