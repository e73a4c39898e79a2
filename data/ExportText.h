#pragma once

#include <string>
#include <string_view>

#include "KCodePage.h"

// Field encodings shared by the command line's and the viewer's exports. Each appends to `out`.

/// RFC 4180: quoted when the text holds a comma, a double quote, CR or LF; quotes doubled.
void AppendCsvField(std::string& out, std::string_view text);
/// Backslash escapes for backslash, tab, CR and LF.
void AppendTsvField(std::string& out, std::string_view text);
/// A JSON string of UTF-8 text: quotes, backslashes and control characters escaped.
void AppendJsonString(std::string& out, std::string_view text);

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
