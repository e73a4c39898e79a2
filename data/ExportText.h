#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

#include "KCodePage.h"

// Field encodings shared by the command line's and the viewer's exports. The Append forms append
// to `out`; the Put forms write at the start of `out`, which must have room for the longest
// encoding (the ...Room of the text's size), and return the characters written.

/// RFC 4180: quoted when the text holds a comma, a double quote, CR or LF; quotes doubled.
void AppendCsvField(std::string& out, std::string_view text);
size_t PutCsvField(std::span<char> out, std::string_view text);
/// The same with another delimiter (";" for spreadsheets that take the comma as the decimal
/// mark): a text that holds it is quoted.
void AppendCsvFieldWith(std::string& out, std::string_view text, char delimiter);
size_t PutCsvFieldWith(std::span<char> out, std::string_view text, char delimiter);
constexpr size_t CsvFieldRoom(size_t size) {
  return 2 * size + 2;
}

/// A field of tab-separated text, as every export and every copy to the clipboard writes it:
/// backslash escapes for backslash, tab, CR and LF.
void AppendTsvField(std::string& out, std::string_view text);
std::string TsvField(std::string_view text);
size_t PutTsvField(std::span<char> out, std::string_view text);
constexpr size_t TsvFieldRoom(size_t size) {
  return 2 * size;
}

/// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);
size_t PutJsonString(std::span<char> out, std::string_view text);
constexpr size_t JsonStringRoom(size_t size) {
  return 6 * size + 2;
}

// Decodes log texts (single-byte, in the log's code page) to UTF-8, sparing the copy for the
// common ASCII text of a code page that keeps ASCII as it is.
class CKUtf8Decoder {
 public:
  explicit CKUtf8Decoder(const CKCodePage& codePage);

  /// The UTF-8 form of `bytes`; valid until the next call.
  std::string_view operator()(std::string_view bytes);

 private:
  CKCodePage m_codePage;
  bool m_asciiIdentity = true;
  std::string m_decoded;
};
