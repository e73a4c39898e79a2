#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CKRecordset;

// The lines of a log that are no records (a title, skipped lines, blank lines), in file order,
// each with the record it comes before: what a list shows between its records when every line
// of the file is to be seen. Rows of such a list are records and these lines merged in file
// order, so a row is found by a binary search among the lines alone and nothing is kept per
// record. A line that holds a record (also one whose remainder was skipped) is its record's.
//
// Threads: made on any thread (MakeOtherLines), read-only afterwards; any number of threads may
// read it.
class CKOtherLines {
 public:
  static constexpr int kBlankLine = -1;
  enum TextState : uint8_t { kTextRead, kTextUnread, kTextChanged };

  struct Line {
    uint64_t line;   // physical line, 1-based
    int32_t before;  // the record position it comes before (the record count: after the last)
    uint32_t text;   // start of its text in the pool
    uint16_t length;
    int8_t kind;  // a LineNoteKind, or kBlankLine
    TextState state;
  };

  size_t GetCount() const { return m_lines.size(); }
  const Line& Get(size_t index) const { return m_lines[index]; }
  /// The line's text as the file holds it now, without its line end (at most kMaxLineChars
  /// bytes); empty for a blank line and one that could not be read.
  std::string_view GetText(size_t index) const;

  /// Rows of the merged list of `records` records and these lines.
  int RowCount(int records) const { return records + static_cast<int>(m_lines.size()); }
  /// The row of record `position`.
  int RowOfRecord(int position) const;
  /// The row of line `index`.
  int RowOfLine(size_t index) const { return m_lines[index].before + static_cast<int>(index); }
  /// What `row` shows: its record (`other` -1), or the record position it comes before and the
  /// line's index (`other`).
  struct Item {
    int record;
    long other;
  };
  Item ItemOfRow(int row) const;
  /// The index of physical line `line`; -1 when it is none of these.
  long FindLine(uint64_t line) const;
  /// Physical lines of the log as loaded: the last line that holds a record or a note, or the
  /// last line feed's.
  uint64_t GetLineCount() const { return m_lineCount; }

 private:
  friend bool MakeOtherLines(const CKRecordset& log, const char* path,
                             const std::atomic<bool>* cancel, CKOtherLines& out);
  std::vector<Line> m_lines;
  std::string m_texts;
  uint64_t m_lineCount = 0;
};

/// The physical lines of `log` as loaded: the last line feed's, or the last line that holds a
/// record or a note.
uint64_t CountLines(const CKRecordset& log);

/// Finds the lines of `log` that are no records: one pass over its records and notes. The texts
/// of the noted lines are read from `path` (read-only, in bounded reads near each other), as the
/// records keep no bytes of lines they skipped; a text that no longer reads as the note says is
/// kTextChanged. False, `out` empty, when cancelled.
bool MakeOtherLines(const CKRecordset& log, const char* path, const std::atomic<bool>* cancel,
                    CKOtherLines& out);
