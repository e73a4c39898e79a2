#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "ExportText.h"
#include "UsageRecord.h"

enum class TypedFormat { kCsv, kJsonLines };

inline constexpr int kTypedColumnCount = 32;

// What a typed column holds, for the schemas other tools load the export with.
enum class TypedKind {
  kText,   // UTF-8
  kCount,  // a whole number of up to 64 bits, not negative
  kSmall,  // a whole number from 0 to 255
  kStamp,  // ISO 8601 date and time, empty or null when the stamp is no real date-time
  kMoney,  // a decimal number with at most six decimals, empty or null when unreadable
  kFlag,   // true or false
};
struct TypedColumn {
  const char* name;
  TypedKind kind;
};
/// The typed columns in order: file, line, status, log_index, start_time ...
std::span<const TypedColumn, kTypedColumnCount> TypedColumns();
/// The name of column `column`: "file", "line", "status", "log_index", "start_time" ...
const char* TypedColumnName(int column);

// Writes records with typed values for other tools, always as UTF-8: stamps in ISO 8601 (empty
// in CSV, null in JSON when the stamp is no real calendar date-time), the duration in seconds,
// the amount exactly as written, with at least two decimals (empty in CSV, null in JSON when it is
// no plain decimal number), flags true or false, texts decoded with the code page.
class CKTypedExport {
 public:
  CKTypedExport(TypedFormat format, const CKCodePage& codePage);

  /// The CSV title line; JSON Lines has none.
  void WriteHeader(std::string& out) const;
  /// One record of the file named `file` (UTF-8), begun on physical line `line`.
  void WriteRecord(std::string& out, std::string_view file, uint64_t line,
                   const UsageRecord& record);
  /// WriteRecord in two halves: the file and the line, then the record's own fields to the end of
  /// the row. The fields can be made where the line is not known yet.
  void WriteLead(std::string& out, std::string_view file, uint64_t line) const;
  void WriteFields(std::string& out, const UsageRecord& record);
  /// CSV: the character between fields, a comma unless set.
  void SetDelimiter(char delimiter) { m_delimiter = delimiter; }

 private:
  void PutName(std::string& out, int column) const;
  void PutText(std::string& out, int column, std::string_view bytes);
  void PutUtf8(std::string& out, int column, std::string_view text) const;
  void PutRaw(std::string& out, int column, std::string_view value) const;
  void PutNumber(std::string& out, int column, uint64_t value) const;
  void PutFlag(std::string& out, int column, bool value) const;
  void PutStamp(std::string& out, int column, const LogDateTime& stamp) const;
  void PutAmount(std::string& out, int column, int64_t micros) const;

  TypedFormat m_format;
  char m_delimiter = ',';
  CKUtf8Decoder m_decode;
};
