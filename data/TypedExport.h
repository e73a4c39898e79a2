#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "ExportText.h"
#include "UsageRecord.h"

enum class TypedFormat { kCsv, kJsonLines };

inline constexpr int kTypedColumnCount = 32;

/// The names of the typed columns, in order: "file", "line", "status", "index", "start" ...
const char* TypedColumnName(int column);

// Writes records with typed values for other tools, always as UTF-8: stamps in ISO 8601 (empty
// in CSV, null in JSON when the stamp is no real calendar date-time), the duration in seconds,
// the amount with two decimals (NaN, Inf and -Inf in CSV as the common readers spell them; null
// in JSON, which has no such numbers), flags true or false, texts decoded with the code page.
class CKTypedExport {
 public:
  CKTypedExport(TypedFormat format, const CKCodePage& codePage);

  /// The CSV title line; JSON Lines has none.
  void WriteHeader(std::string& out) const;
  /// One record of the file named `file` (UTF-8), begun on physical line `line`.
  void WriteRecord(std::string& out, std::string_view file, uint64_t line,
                   const UsageRecord& record);

 private:
  void PutName(std::string& out, int column) const;
  void PutText(std::string& out, int column, std::string_view bytes);
  void PutUtf8(std::string& out, int column, std::string_view text) const;
  void PutRaw(std::string& out, int column, std::string_view value) const;
  void PutNumber(std::string& out, int column, uint64_t value) const;
  void PutFlag(std::string& out, int column, bool value) const;
  void PutStamp(std::string& out, int column, const LogDateTime& stamp) const;
  void PutAmount(std::string& out, int column, double amount) const;

  TypedFormat m_format;
  CKUtf8Decoder m_decode;
};
