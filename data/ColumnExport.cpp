#include "ColumnExport.h"

#include "ColumnTexts.h"
#include "Numbers.h"

namespace {

constexpr char kStatusTitle[] = "Status";

}  // namespace

CKColumnExport::CKColumnExport(ColumnFormat format, const CKCodePage& codePage)
    : m_format(format), m_decode(codePage) {}

void CKColumnExport::WriteHeader(std::string& out) const {
  if (m_format == ColumnFormat::kJsonLines) return;
  const char separator = m_format == ColumnFormat::kCsv ? ',' : '\t';
  out += kStatusTitle;
  for (int column = 0; column < kColumnCount; ++column) {
    out += separator;
    out += ColumnTitle(column);
  }
  out += '\n';
}

void CKColumnExport::WriteRecord(std::string& out, const UsageRecord& record) {
  char buffer[kColumnTextSize];
  char status[24];
  const std::string_view statusText(status, FormatUnsigned(record.status, status));
  if (m_format == ColumnFormat::kJsonLines) {
    out += "{\"Status\":";
    out += statusText;
    for (int column = 0; column < kColumnCount; ++column) {
      out += ',';
      AppendJsonString(out, ColumnTitle(column));
      out += ':';
      AppendJsonString(out, m_decode(ColumnText(record, column, buffer)));
    }
    out += "}\n";
    return;
  }
  out += statusText;
  for (int column = 0; column < kColumnCount; ++column) {
    const std::string_view text = m_decode(ColumnText(record, column, buffer));
    if (m_format == ColumnFormat::kCsv) {
      out += ',';
      AppendCsvField(out, text);
    } else {
      out += '\t';
      AppendTsvField(out, text);
    }
  }
  out += '\n';
}
