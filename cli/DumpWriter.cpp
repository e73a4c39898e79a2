/*
 * Turns usage records into lines of CSV, TSV or JSON Lines, straight into a COutputBuffer. The
 * constructor settles the format and whether texts are decoded; WriteHeader belongs before the
 * first WriteRecord. WriteRecord takes one column text at a time through Decoded to the field
 * writer of the format. The field writers reserve room for the worst case, fill it through a raw
 * pointer and commit just the bytes used.
 */
#include "DumpWriter.h"

#include <cstring>

#include "ColumnTexts.h"
#include "Numbers.h"
#include "OutputBuffer.h"

namespace {

constexpr std::string_view kStatusTitle = "Status";

bool NeedsCsvQuotes(std::string_view text) {
  for (char ch : text)
    if (ch == ',' || ch == '"' || ch == '\r' || ch == '\n') return true;
  return false;
}

}  // namespace

CDumpWriter::CDumpWriter(COutputBuffer& out, DumpFormat format, const CKCodePage* codePage)
    : m_out(out), m_format(format) {
  if (m_format == DumpFormat::kJsonLines && codePage == nullptr) codePage = &CKCodePage::Default();
  if (codePage != nullptr) m_decoder.emplace(*codePage);
}

std::string_view CDumpWriter::Decoded(std::string_view text) {
  return m_decoder ? (*m_decoder)(text) : text;
}

void CDumpWriter::WriteHeader() {
  if (m_format == DumpFormat::kJsonLines) return;
  const char separator = m_format == DumpFormat::kCsv ? ',' : '\t';
  m_out.Append(kStatusTitle);
  for (int column = 0; column < kColumnCount; ++column) {
    // Titles bypass the quoting and escaping of the field writers, so a title must hold no
    // separator, quote or line break.
    m_out.Append(separator);
    m_out.Append(ColumnTitle(column));
  }
  m_out.Append('\n');
}

void CDumpWriter::WriteRecord(const UsageRecord& record) {
  // The columns share this buffer, so a text has to be written out before the next ColumnText
  // call.
  char buffer[kColumnTextSize];
  char status[20];
  const std::string_view statusText(status, FormatUnsigned(record.status, status));
  if (m_format == DumpFormat::kJsonLines) {
    m_out.Append("{\"Status\":");
    m_out.Append(statusText);
    for (int column = 0; column < kColumnCount; ++column) {
      m_out.Append(',');
      WriteJsonString(ColumnTitle(column));
      m_out.Append(':');
      WriteJsonString(Decoded(ColumnText(record, column, buffer)));
    }
    m_out.Append("}\n");
    return;
  }
  m_out.Append(statusText);
  for (int column = 0; column < kColumnCount; ++column) {
    const std::string_view text = Decoded(ColumnText(record, column, buffer));
    if (m_format == DumpFormat::kCsv) {
      m_out.Append(',');
      WriteCsvField(text);
    } else {
      m_out.Append('\t');
      WriteTsvField(text);
    }
  }
  m_out.Append('\n');
}

void CDumpWriter::WriteCsvField(std::string_view text) {
  if (!NeedsCsvQuotes(text)) {
    m_out.Append(text);
    return;
  }
  // At worst the text is all quotes and doubles, plus the two enclosing quotes: a"b takes 6 of the
  // 8 bytes reserved.
  char* out = m_out.Reserve(2 * text.size() + 2);
  char* p = out;
  *p++ = '"';
  for (char ch : text) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  m_out.Commit(p - out);
}

void CDumpWriter::WriteTsvField(std::string_view text) {
  // The backslash is escaped too, so that a tab (\t) and a backslash followed by t (\\t) stay
  // apart; no escape takes more than two bytes.
  char* out = m_out.Reserve(2 * text.size());
  char* p = out;
  for (char ch : text) {
    switch (ch) {
      case '\\':
        *p++ = '\\';
        *p++ = '\\';
        break;
      case '\t':
        *p++ = '\\';
        *p++ = 't';
        break;
      case '\r':
        *p++ = '\\';
        *p++ = 'r';
        break;
      case '\n':
        *p++ = '\\';
        *p++ = 'n';
        break;
      default:
        *p++ = ch;
    }
  }
  m_out.Commit(p - out);
}

void CDumpWriter::WriteJsonString(std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* out = m_out.Reserve(6 * text.size() + 2);
  char* p = out;
  *p++ = '"';
  for (char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    switch (ch) {
      case '"':
        *p++ = '\\';
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        *p++ = '\\';
        break;
      case '\b':
        *p++ = '\\';
        *p++ = 'b';
        break;
      case '\f':
        *p++ = '\\';
        *p++ = 'f';
        break;
      case '\n':
        *p++ = '\\';
        *p++ = 'n';
        break;
      case '\r':
        *p++ = '\\';
        *p++ = 'r';
        break;
      case '\t':
        *p++ = '\\';
        *p++ = 't';
        break;
      default:
        // The test is on the unsigned byte: where char is signed, UTF-8 bytes from 0x80 up would
        // count as negative and be escaped here.
        if (byte < 0x20) {
          memcpy(p, "\\u00", 4);
          p[4] = kHex[byte >> 4];
          p[5] = kHex[byte & 0xF];
          p += 6;
        } else {
          *p++ = ch;
        }
    }
  }
  *p++ = '"';
  m_out.Commit(p - out);
}
