#pragma once

// Threads: one reader per thread. A reader only reads the recordset, so any number of readers
// may work on one recordset at once while no thread changes it.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "ColumnTexts.h"
#include "KRecordset.h"
#include "LineLayout.h"

// The column texts of a recordset's records, made straight from the stored reads: the values the
// recordset keeps beside each read are formatted as they are, and a text column locates only the
// fields up to its own in the read, without copying them. No whole record is rebuilt, yet every
// text equals ColumnText of the record GetRecord rebuilds. Whole-log work on texts (filter, sort,
// find) reads its columns here.
class CKColumnReader {
 public:
  explicit CKColumnReader(const CKRecordset& log);
  CKColumnReader(const CKColumnReader&) = delete;
  CKColumnReader& operator=(const CKColumnReader&) = delete;

  /// The text of `column` (0 to 27) of the record at `position`, which must be in range. Valid
  /// until the next call of this reader, or as long as the recordset keeps the record when it
  /// points into the read. The fields located for one record serve its other columns too.
  std::string_view Text(int position, int column);
  /// The read the record at `position` was made from.
  std::string_view Read(int position) const { return m_log.GetLineText(position); }

  /// Every byte the texts of `column` can hold, for a column of numbers, stamps or fixed words;
  /// empty for a column that may show any byte. A text with a character that none of these
  /// bytes shows is never found in such a column.
  static std::string_view Alphabet(int column);
  /// For a column whose text is made of the bytes of its read (one field, or parts of fields),
  /// the bytes the text may hold beside them: none for one field, the blank that joins two
  /// parts, the service number's blank, parentheses and digits. nullopt for a column made of
  /// formatted values. A text without a character these bytes show lies in such a column's
  /// texts only where it lies in the read.
  static std::optional<std::string_view> AddedBytes(int column);
  /// Every text a column of fixed words can show (Gender, Foreign, Unl., Timer); none for other
  /// columns.
  static std::span<const std::string_view> Words(int column);

 private:
  // Where field `index` of the current record lies in its read (quotes taken off); empty for a
  // field the record does not have.
  std::string_view Field(int index);
  // The field that fills `field`, in the current record's layout.
  std::string_view Field(LineField field);
  // That field as far as the record member keeps it.
  std::string_view KeptText(LineField field);
  // The field read as atoi reads it.
  int32_t FieldInt(int index);
  int64_t FieldLong(int index);
  void Begin(int position);
  void SplitUpTo(int index);
  int Shift();
  bool HasMemberBlock();

  static constexpr int kFieldsKept = kRecordFieldsRead;

  const CKRecordset& m_log;
  // The current record's read.
  int m_position = -1;
  const char* m_line = nullptr;
  size_t m_length = 0;
  // The splitter's state, so that a later column goes on where an earlier one stopped.
  struct Splitter {
    size_t next = 1;      // the next block of 16 bytes to look at
    size_t block = 0;     // the block whose marks are pending
    unsigned bars = 0;    // its "|" not visited yet
    unsigned others = 0;  // its quotes and NULs not visited yet
    int count = 0;        // fields ended so far
    int quotes = 0;       // quotes seen in the current field: 1 inside an open quote
    size_t start = 1;     // current field's first byte
    size_t opening = 0;
    size_t closing = 0;
    size_t lastBar = 0;       // the last "|" seen
    bool barInQuote = false;  // it lay inside an open quote
    bool done = false;
  } m_split;
  struct Span {
    uint16_t begin;  // in the read, which is shorter than 2048 bytes
    uint16_t length;
  };
  int m_shift = -1;        // layout shift, -1 until known
  int m_memberBlock = -1;  // whether the 257 block is there, -1 until known
  std::array<Span, kFieldsKept> m_fields{};

  UsageRecord m_record{};  // the members a formatted column reads
  std::array<char, kColumnTextSize> m_buffer{};
  std::array<char, kMaxLineChars + 1> m_scratch{};  // a field as a C string, for the number readers
};
