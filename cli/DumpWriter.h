#pragma once

#include <optional>
#include <string_view>

#include "ExportText.h"
#include "KCodePage.h"
#include "UsageRecord.h"

class COutputBuffer;

enum class DumpFormat { kCsv, kTsv, kJsonLines };

// Writes records as CSV (RFC 4180), TSV (backslash escapes) or JSON Lines: a status and the 28
// column texts per record. Texts are the log's bytes unless a code page is given; JSON Lines
// always needs one, since JSON text must be UTF-8.
class CDumpWriter {
 public:
  CDumpWriter(COutputBuffer& out, DumpFormat format, const CKCodePage* codePage);

  /// The title line; JSON Lines has none.
  void WriteHeader();
  void WriteRecord(const UsageRecord& record);

 private:
  std::string_view Decoded(std::string_view text);
  void WriteCsvField(std::string_view text);
  void WriteTsvField(std::string_view text);
  void WriteJsonString(std::string_view text);

  COutputBuffer& m_out;
  DumpFormat m_format;
  std::optional<CKUtf8Decoder> m_decoder;  // none: texts are written as the log's bytes
};
