#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ColumnTexts.h"
#include "ExportText.h"
#include "UsageRecord.h"

enum class ColumnFormat { kCsv, kTsv, kJsonLines };

// Writes records as the list shows them: the line status (0 good, 1 length mismatch, 2 checksum
// mismatch) and the 28 column texts (or those chosen), as CSV (RFC 4180), TSV (backslash escapes)
// or JSON Lines. Texts are decoded to UTF-8 with a code page, or written as the log's bytes; JSON
// Lines always decodes, since JSON text must be UTF-8. The viewer's export and the command line's
// dump.
class CKColumnExport {
 public:
  CKColumnExport(ColumnFormat format, const CKCodePage& codePage);
  /// Without a code page (nullptr) texts are the log's bytes, except in JSON Lines, which decodes
  /// with the default code page.
  CKColumnExport(ColumnFormat format, const CKCodePage* codePage);

  /// The title line ("Status" and the 28 column titles); JSON Lines has none.
  void WriteHeader(std::string& out) const;
  void WriteRecord(std::string& out, const UsageRecord& record);
  /// CSV: the character between fields, a comma unless set.
  void SetDelimiter(char delimiter) { m_delimiter = delimiter; }
  /// The columns written after Status, in this order (every column unless set), as a list that
  /// hides some shows them.
  void SetColumns(std::vector<int> columns) { m_columns = std::move(columns); }

 private:
  std::string_view Decoded(std::string_view text) { return m_decode ? (*m_decode)(text) : text; }

  ColumnFormat m_format;
  char m_delimiter = ',';
  std::optional<CKUtf8Decoder> m_decode;             // none: the log's bytes
  std::array<std::string, kColumnCount> m_jsonKeys;  // ',"Title":' of every column
  std::vector<int> m_columns;
};
