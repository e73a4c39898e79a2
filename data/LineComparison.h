#pragma once

#include <cstddef>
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
//
// Either whole (Compare) or streaming: the lines of both copies are added as they are read
// (AddOld, AddNew) and Advance compares what it holds, keeping only the lines past the last
// stretch of equal lines and a window around a difference. Both ways name the same changes: a
// window is compared by the same search as the whole copies, and its changes are taken only up to
// a run of kResyncLines equal lines, which no pairing of at most kExactEdits edits can go around
// when lines are not repeated (the lines of a log are not: each holds its own index and times).
class CKLineComparison {
 public:
  /// The edit limit of the exact comparison in one stretch of the files: beyond it, the rest is
  /// compared in short stretches (see Compare).
  static constexpr int64_t kExactEdits = 1024;
  static constexpr int64_t kStretchEdits = 64;
  /// Streaming: equal lines in a row after which the changes before them are final.
  static constexpr uint64_t kResyncLines = kExactEdits + 1;
  /// Streaming: the lines of each copy held past a difference before it is compared (512 KB).
  static constexpr size_t kWindowLines = size_t{1} << 16;

  void Compare(const LineComparisonInput& input);

  enum class Need { kOld, kNew, kNothing };
  /// Starts a streaming comparison; `windowLines` at least kResyncLines * 2.
  void Begin(size_t windowLines = kWindowLines);
  void AddOld(std::span<const uint64_t> lines);
  void AddNew(std::span<const uint64_t> lines);
  void EndOld() { m_old.ended = true; }
  void EndNew() { m_new.ended = true; }
  /// Compares the lines held as far as it can: kOld or kNew, the copy it needs more lines of (or
  /// its end) to go on; kNothing when both ended and every line was compared.
  ///
  /// Memory: a window of each copy around a difference. Only when no run of kResyncLines equal
  /// lines is within it does the window double, at most to about kResyncLines * kExactEdits
  /// lines (8 MB a copy), the most that the edits of one stretch can span without such a run.
  /// Changes not yet paired (an old line removed waits for a new line to pair with) and the
  /// changes found are held as in Compare, so a copy that differs all through holds them all.
  Need Advance();
  /// After Advance gave kNothing: the rules of the end (appended lines, a shorter new copy).
  void Finish(bool newShorter, bool newLastCut);

  /// In order of the old lines (and of the new ones).
  const std::vector<LineChange>& GetChanges() const { return m_changes; }
  uint64_t GetAppended() const { return m_appended; }
  /// Lines with the same content at paired places.
  uint64_t GetCommon() const { return m_common; }
  /// Both copies have lines, and no line of one is paired with a line of the other.
  bool NothingInCommon() const { return m_nothingInCommon; }
  uint64_t GetOldCount() const { return m_old.count; }
  uint64_t GetNewCount() const { return m_new.count; }
  /// Streaming: an old line was found not where its new line is, so some change will be named.
  bool Differs() const { return m_differs; }
  /// Streaming: the most lines of both copies held at once.
  size_t GetPeakHeld() const { return m_peakHeld; }

 private:
  // The lines of one copy: a span of all of them (Compare), or those held while streaming.
  struct Side {
    std::span<const uint64_t> whole;
    bool isWhole = false;
    std::vector<uint64_t> held;  // lines from number `first` on (0-based)
    uint64_t first = 0;
    uint64_t count = 0;  // lines added
    bool ended = false;

    std::span<const uint64_t> From(uint64_t line) const;
    void Drop(uint64_t line);  // the lines before `line` are no longer needed
  };
  enum class Phase : uint8_t { kEqual, kSearch, kOldDone };

  void TakeEqual(uint64_t count);
  void TakeRemoved(uint64_t oldAt) { m_removed.push_back(oldAt); }
  void TakeInserted(uint64_t newAt) { m_inserted.push_back(newAt); }
  void PairPending(bool final, bool newShorter, bool newLastCut);
  void Search();
  void NoteHeld();

  std::vector<LineChange> m_changes;
  std::vector<uint64_t> m_removed;  // 0-based, since the last equal line
  std::vector<uint64_t> m_inserted;
  uint64_t m_appended = 0;
  uint64_t m_common = 0;
  bool m_nothingInCommon = false;

  Side m_old;
  Side m_new;
  Phase m_phase = Phase::kEqual;
  uint64_t m_x = 0;  // the first old line not yet placed
  uint64_t m_y = 0;  // the first new line not yet placed
  // The stretch being searched: the edits left to it, and the diagonal (x - y) it began on, as
  // the search of the whole copies would see it across the windows.
  int64_t m_budget = kExactEdits;
  int64_t m_stretchDiagonal = 0;
  size_t m_window = kWindowLines;
  size_t m_want = kWindowLines;  // lines held past (x, y) before a search
  size_t m_peakHeld = 0;
  bool m_differs = false;
};
