#pragma once

#include <cstdint>
#include <span>
#include <vector>

enum class LineChangeKind : uint8_t {
  kEdited,       // an old line stands where a new line of other content stands
  kRemoved,      // an old line is not in the new copy
  kInserted,     // a new line among the old ones
  kFileShorter,  // the new copy ends before the old one does, from oldLine on
};

/// Lines are 1-based; 0 where the change has no line on that side.
struct LineChange {
  LineChangeKind kind;
  uint64_t oldLine = 0;
  uint64_t newLine = 0;
};

struct LineComparisonInput {
  std::span<const uint64_t> oldLines;  // fingerprints in file order
  std::span<const uint64_t> newLines;
  bool newShorter = false;  // the new copy has fewer bytes than the old one
  bool newLastCut = false;  // the new copy's last line has no line feed
};

// Compares two copies of a log line by line, by fingerprint: which old lines are gone, edited or
// have new lines among them, and how many lines were appended. A log only grows, so new lines
// after the last old one are appended, not inserted. Used by a seal's verification (the seal's
// fingerprints against the file's) and by the comparison of two copies.
class CKLineComparison {
 public:
  /// The edit limit of the exact comparison in one stretch of the files: beyond it, the rest is
  /// compared in short stretches (see Compare).
  static constexpr int64_t kExactEdits = 1024;
  static constexpr int64_t kStretchEdits = 64;

  void Compare(const LineComparisonInput& input);

  /// In order of the old lines (and of the new ones).
  const std::vector<LineChange>& GetChanges() const { return m_changes; }
  uint64_t GetAppended() const { return m_appended; }
  /// Lines with the same content at paired places.
  uint64_t GetCommon() const { return m_common; }
  /// Both copies have lines, and no line of one is paired with a line of the other.
  bool NothingInCommon() const { return m_nothingInCommon; }

 private:
  void TakeEqual(uint64_t oldAt, uint64_t newAt, uint64_t count);
  void TakeRemoved(uint64_t oldAt) { m_removed.push_back(oldAt); }
  void TakeInserted(uint64_t newAt) { m_inserted.push_back(newAt); }
  void PairPending(bool final, const LineComparisonInput& input);

  std::vector<LineChange> m_changes;
  std::vector<uint64_t> m_removed;  // 0-based, since the last equal line
  std::vector<uint64_t> m_inserted;
  uint64_t m_appended = 0;
  uint64_t m_common = 0;
  bool m_nothingInCommon = false;
};
