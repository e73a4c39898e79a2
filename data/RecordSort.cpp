#include "RecordSort.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstring>
#include <span>
#include <string>
#include <utility>

#include "ColumnReader.h"
#include "ColumnTexts.h"
#include "ParallelChunks.h"

namespace {

struct Keyed {
  uint64_t key;
  int32_t position;
  int32_t item;  // place in the incoming order, which finds the item's text
};

// The shown texts of a text column, gathered once: one buffer per part of the work, so the
// parts fill them side by side.
struct GatheredTexts {
  std::vector<std::string> buffers;
  std::vector<uint32_t> offsets;  // per item, into the buffer of its part
  std::vector<uint8_t> lengths;   // per item; column texts are shorter than kColumnTextSize
  std::vector<uint8_t> parts;     // per item

  std::string_view Text(int32_t item) const {
    const auto i = static_cast<size_t>(item);
    return std::string_view(buffers[parts[i]]).substr(offsets[i], lengths[i]);
  }
};
static_assert(kColumnTextSize <= 256);

enum class KeyKind { kNumber, kText };

// The columns of the log's own text sort by text; the others by the numbers they show.
KeyKind KindOf(int column) {
  return CKColumnReader::AddedBytes(column) ? KeyKind::kText : KeyKind::kNumber;
}

// Keeps the order of floats, negatives and infinities included; NaN after everything.
uint64_t FloatKey(float value) {
  if (value != value) return uint64_t{0xFFFFFFFF} + 1;
  const uint32_t bits = std::bit_cast<uint32_t>(value == 0.0f ? 0.0f : value);
  return (bits & 0x80000000u) != 0 ? ~bits : bits | 0x80000000u;
}

uint64_t NumberKey(const CKRecordset& log, int position, int column, CKColumnReader& reader) {
  switch (column) {
    case 0:
      return log.GetIndex(position);
    case 1:
      return StampValue(log.GetStart(position));
    case 2:
      return StampValue(log.GetEnd(position));
    case 3:
      return log.GetClient(position);
    case 6: {
      const LogDuration d = log.GetDuration(position);
      return uint64_t{d.hours} * 3600 + uint64_t{d.minutes} * 60 + d.seconds;
    }
    case 7:
      return FloatKey(log.GetAmount(position));
    case 23:
      return log.GetMonthlyId(position);
    case 24:
      return log.GetShiftId(position);
    case 25:
      return log.GetEmpId(position);
    default:
      break;
  }
  // The other number columns are read back from their shown texts.
  const std::string_view text = reader.Text(position, column);
  switch (column) {
    case 11:  // "Female" before "Male"
      return text == "Female" ? 0 : 1;
    case 12:  // "-" before "Y"
    case 15:
    case 16:
      return text == "Y";
    default: {  // Acc., Age and Type: decimal digits
      uint64_t value = 0;
      std::from_chars(text.data(), text.data() + text.size(), value);
      return value;
    }
  }
}

// The first eight bytes, big-endian: orders texts as their bytes do as far as they reach.
uint64_t PrefixKey(std::string_view text) {
  unsigned char bytes[8] = {};
  if (!text.empty()) std::memcpy(bytes, text.data(), std::min<size_t>(8, text.size()));
  uint64_t key = 0;
  for (unsigned char byte : bytes) key = key << 8 | byte;
  return key;
}

constexpr int kCancelCheckItems = 4096;

bool IsCancelled(const std::atomic<bool>* cancel) {
  return cancel != nullptr && cancel->load(std::memory_order_relaxed);
}

// Stable least-significant-digit radix sort on the key, 11 bits a pass (the counts stay in the
// first-level cache); digits where all keys agree are skipped, so small numbers cost a pass or
// two. `scratch` has room for the items.
void RadixSort(std::span<Keyed> items, std::span<Keyed> scratch, const std::atomic<bool>* cancel) {
  constexpr int kBits = 11;
  constexpr uint64_t kMask = (uint64_t{1} << kBits) - 1;
  Keyed* from = items.data();
  Keyed* to = scratch.data();
  std::vector<size_t> counts(size_t{1} << kBits);
  for (int shift = 0; shift < 64; shift += kBits) {
    if (IsCancelled(cancel)) return;  // the items are dropped: no need to put them back
    std::fill(counts.begin(), counts.end(), 0);
    for (size_t i = 0; i < items.size(); ++i) ++counts[(from[i].key >> shift) & kMask];
    if (std::find(counts.begin(), counts.end(), items.size()) != counts.end()) continue;
    size_t offset = 0;
    for (size_t& count : counts) offset += std::exchange(count, offset);
    for (size_t i = 0; i < items.size(); ++i)
      to[counts[(from[i].key >> shift) & kMask]++] = from[i];
    std::swap(from, to);
  }
  if (from != items.data()) std::copy(from, from + items.size(), items.data());
}

// Below this many items a run of equal keys is ordered by comparing its texts.
constexpr size_t kRadixRun = 64;

// Orders the runs of equal keys of sorted `items` by the texts' next eight bytes from `depth`
// on, and so on down the texts: a key whose last byte is zero (0xFF descending) ends its texts,
// which are then equal. Stable, as every step is.
void SortEqualTexts(std::span<Keyed> items, std::span<Keyed> scratch, const GatheredTexts& texts,
                    size_t depth, bool descending, const std::atomic<bool>* cancel) {
  const uint64_t ended = descending ? 0xFF : 0;
  for (size_t first = 0; first < items.size();) {
    if (IsCancelled(cancel)) return;
    size_t last = first + 1;
    while (last < items.size() && items[last].key == items[first].key) ++last;
    if (last - first > 1 && (items[first].key & 0xFF) != ended) {
      const std::span<Keyed> run = items.subspan(first, last - first);
      if (run.size() < kRadixRun) {
        const auto rest = [&texts, depth](const Keyed& item) {
          return texts.Text(item.item).substr(depth);
        };
        std::stable_sort(run.begin(), run.end(),
                         [&rest, descending](const Keyed& a, const Keyed& b) {
                           const int c = rest(a).compare(rest(b));
                           return descending ? c > 0 : c < 0;
                         });
      } else {
        for (Keyed& item : run) {
          const uint64_t key = PrefixKey(texts.Text(item.item).substr(depth));
          item.key = descending ? ~key : key;
        }
        RadixSort(run, scratch.subspan(0, run.size()), cancel);
        SortEqualTexts(run, scratch, texts, depth + 8, descending, cancel);
      }
    }
    first = last;
  }
}

}  // namespace

void SortRecords(const CKRecordset& log, std::vector<int32_t>& positions, int column,
                 SortOrder order, int threads, const std::atomic<bool>* cancel) {
  const auto cancelled = [cancel] {
    return cancel != nullptr && cancel->load(std::memory_order_relaxed);
  };
  if (order == SortOrder::kFileOrder || column < 0 || column >= kColumnCount) return;
  const bool descending = order == SortOrder::kDescending;
  const KeyKind kind = KindOf(column);
  const int count = static_cast<int>(positions.size());
  std::vector<Keyed> items(positions.size());
  GatheredTexts texts;
  const int parts = std::max(1, std::min(threads, 255));
  if (kind == KeyKind::kText) {
    texts.buffers.resize(static_cast<size_t>(parts));
    texts.offsets.resize(positions.size());
    texts.lengths.resize(positions.size());
    texts.parts.resize(positions.size());
  }
  ForEachChunk(count, parts, [&](int part, int begin, int end) {
    CKColumnReader reader(log);
    for (int i = begin; i < end; ++i) {
      if ((i - begin) % kCancelCheckItems == 0 && cancelled()) return;
      const int32_t position = positions[static_cast<size_t>(i)];
      const auto at = static_cast<size_t>(i);
      uint64_t key;
      if (kind == KeyKind::kNumber) {
        key = NumberKey(log, position, column, reader);
      } else {
        const std::string_view text = reader.Text(position, column);
        key = PrefixKey(text);
        // Only texts longer than the key need their bytes again.
        if (text.size() >= 8) {
          std::string& out = texts.buffers[static_cast<size_t>(part)];
          texts.offsets[at] = static_cast<uint32_t>(out.size());
          texts.lengths[at] = static_cast<uint8_t>(text.size());
          texts.parts[at] = static_cast<uint8_t>(part);
          out.append(text);
        }
      }
      items[at] = {descending ? ~key : key, position, i};
    }
  });
  std::vector<Keyed> scratch(items.size());
  if (cancelled()) return;
  RadixSort(items, scratch, cancel);
  if (cancelled()) return;
  // Texts that agree in their first eight bytes are told apart by the rest of their bytes.
  if (kind == KeyKind::kText) SortEqualTexts(items, scratch, texts, 8, descending, cancel);
  if (cancelled()) return;
  for (size_t i = 0; i < items.size(); ++i) positions[i] = items[i].position;
}

std::vector<int32_t> MergeSortedRecords(const CKRecordset& log, const std::vector<int32_t>& sorted,
                                        std::vector<int32_t> added, int column, SortOrder order,
                                        int threads) {
  SortRecords(log, added, column, order, threads);
  std::vector<int32_t> merged;
  merged.reserve(sorted.size() + added.size());
  if (order == SortOrder::kFileOrder || column < 0 || column >= kColumnCount) {
    merged = sorted;
    merged.insert(merged.end(), added.begin(), added.end());
    return merged;
  }
  const bool descending = order == SortOrder::kDescending;
  const bool text = KindOf(column) == KeyKind::kText;
  CKColumnReader addedReader(log);
  CKColumnReader sortedReader(log);
  auto from = sorted.begin();
  for (const int32_t position : added) {
    auto next = from;
    // The first sorted record that must come after this one: equal ones stay before it.
    if (text) {
      const std::string value(addedReader.Text(position, column));
      next = std::upper_bound(from, sorted.end(), value, [&](const std::string& a, int32_t other) {
        const int c = std::string_view(a).compare(sortedReader.Text(other, column));
        return descending ? c > 0 : c < 0;
      });
    } else {
      const uint64_t value = NumberKey(log, position, column, addedReader);
      next = std::upper_bound(from, sorted.end(), value, [&](uint64_t a, int32_t other) {
        const uint64_t b = NumberKey(log, other, column, sortedReader);
        return descending ? a > b : a < b;
      });
    }
    merged.insert(merged.end(), from, next);
    merged.push_back(position);
    from = next;
  }
  merged.insert(merged.end(), from, sorted.end());
  return merged;
}
