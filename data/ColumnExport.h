#pragma once

#include <string>

#include "ExportText.h"
#include "UsageRecord.h"

enum class ColumnFormat { kCsv, kTsv, kJsonLines };

// Writes records as the list shows them, in UTF-8: the line status (0 good, 1 length mismatch,
// 2 checksum mismatch) and the 28 column texts decoded with a code page. The same bytes as the
// command line's dump with that code page.
class CKColumnExport {
 public:
  CKColumnExport(ColumnFormat format, const CKCodePage& codePage);

  /// The title line ("Status" and the 28 column titles); JSON Lines has none.
  void WriteHeader(std::string& out) const;
  void WriteRecord(std::string& out, const UsageRecord& record);

 private:
  ColumnFormat m_format;
  CKUtf8Decoder m_decode;
};
