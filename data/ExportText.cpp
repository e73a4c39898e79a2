/*
 * Encodes text as CSV, TSV or JSON fields and turns single-byte log text into UTF-8. The Put forms
 * write straight into a buffer sized for the longest encoding and return the length used; the
 * Append forms get that buffer by growing the string through AppendWith. The escape tables are
 * indexed by unsigned byte, as a plain char may be negative.
 */
#include "ExportText.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

bool IsAscii(std::string_view text) {
  return std::all_of(text.begin(), text.end(),
                     [](char ch) { return static_cast<unsigned char>(ch) < 0x80; });
}

// The characters that make a CSV field quoted.
constexpr auto kCsvSpecial = [] {
  std::array<bool, 256> special{};
  for (const unsigned char ch : {',', '"', '\r', '\n'}) special[ch] = true;
  return special;
}();

// The letter after the backslash for the characters TSV escapes, else 0.
constexpr auto kTsvEscape = [] {
  std::array<char, 256> escape{};
  escape['\\'] = '\\';
  escape['\t'] = 't';
  escape['\r'] = 'r';
  escape['\n'] = 'n';
  return escape;
}();

// The letter after the backslash for the characters JSON escapes ('u' for the \u00XX form of
// the other control characters), else 0.
constexpr auto kJsonEscape = [] {
  std::array<char, 256> escape{};
  // Every control character first gets 'u'; the short forms below then overwrite five of them, so
  // this loop has to come first.
  for (int ch = 0; ch < 0x20; ++ch) escape[ch] = 'u';
  escape['"'] = '"';
  escape['\\'] = '\\';
  escape['\b'] = 'b';
  escape['\f'] = 'f';
  escape['\n'] = 'n';
  escape['\r'] = 'r';
  escape['\t'] = 't';
  return escape;
}();

// A Put form as an Append form: room first, then the text, then the string cut to it.
template <typename Put>
void AppendWith(std::string& out, size_t room, Put put) {
  // The text must not be a view into `out`, as the first resize may move the string's storage. For
  // the CSV field a"b the room is 8, 6 characters are written, and the string ends up 6 longer.
  const size_t old = out.size();
  out.resize(old + room);
  out.resize(old + put(std::span<char>(out.data() + old, room)));
}

}  // namespace

size_t PutCsvField(std::span<char> out, std::string_view text) {
  // Copied while looked at: most fields are a few characters and need no quotes.
  bool quoted = false;
  char* p = out.data();
  for (const char ch : text) {
    quoted |= kCsvSpecial[static_cast<unsigned char>(ch)];
    *p++ = ch;
  }
  // Without a special character the copy already is the field; an empty text thus gives nothing,
  // not a pair of quotes.
  if (!quoted) return text.size();
  // The quoted form overwrites the plain copy from the start and reads `text` again, so the two
  // must not overlap.
  p = out.data();
  *p++ = '"';
  for (const char ch : text) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  return static_cast<size_t>(p - out.data());
}

size_t PutCsvFieldWith(std::span<char> out, std::string_view text, char delimiter) {
  if (delimiter == ',') return PutCsvField(out, text);
  bool quoted = false;
  char* p = out.data();
  for (const char ch : text) {
    // A comma alone needs no quotes here: with ';' as the delimiter, 1,5 is written as it is.
    quoted |= ch == delimiter || ch == '"' || ch == '\r' || ch == '\n';
    *p++ = ch;
  }
  if (!quoted) return text.size();
  p = out.data();
  *p++ = '"';
  for (const char ch : text) {
    if (ch == '"') *p++ = '"';
    *p++ = ch;
  }
  *p++ = '"';
  return static_cast<size_t>(p - out.data());
}

size_t PutTsvField(std::span<char> out, std::string_view text) {
  char* p = out.data();
  for (const char ch : text) {
    const char escape = kTsvEscape[static_cast<unsigned char>(ch)];
    if (escape == 0) {
      *p++ = ch;
    } else {
      *p++ = '\\';
      *p++ = escape;
    }
  }
  return static_cast<size_t>(p - out.data());
}

size_t PutJsonString(std::span<char> out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = out.data();
  *p++ = '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    const char escape = kJsonEscape[byte];
    if (escape == 0) {
      *p++ = ch;
    } else if (escape != 'u') {
      *p++ = '\\';
      *p++ = escape;
    } else {
      std::memcpy(p, "\\u00", 4);
      p[4] = kHex[byte >> 4];
      p[5] = kHex[byte & 0xF];
      p += 6;
    }
  }
  *p++ = '"';
  return static_cast<size_t>(p - out.data());
}

void AppendCsvField(std::string& out, std::string_view text) {
  AppendWith(out, CsvFieldRoom(text.size()),
             [text](std::span<char> room) { return PutCsvField(room, text); });
}

void AppendCsvFieldWith(std::string& out, std::string_view text, char delimiter) {
  AppendWith(out, CsvFieldRoom(text.size()), [text, delimiter](std::span<char> room) {
    return PutCsvFieldWith(room, text, delimiter);
  });
}

void AppendTsvField(std::string& out, std::string_view text) {
  AppendWith(out, TsvFieldRoom(text.size()),
             [text](std::span<char> room) { return PutTsvField(room, text); });
}

std::string TsvField(std::string_view text) {
  std::string out;
  AppendTsvField(out, text);
  return out;
}

void AppendJsonString(std::string& out, std::string_view text) {
  AppendWith(out, JsonStringRoom(text.size()),
             [text](std::span<char> room) { return PutJsonString(room, text); });
}

CKUtf8Decoder::CKUtf8Decoder(const CKCodePage& codePage) : m_codePage(codePage) {
  // One byte below 0x80 that decodes to something else turns the shortcut off for the whole
  // decoder.
  for (unsigned byte = 0; byte < 0x80; ++byte)
    if (m_codePage.Decode(static_cast<unsigned char>(byte)) != byte) m_asciiIdentity = false;
}

std::string_view CKUtf8Decoder::operator()(std::string_view bytes) {
  // This view is the caller's own bytes and lives only as long as they do; the other result lies
  // in m_decoded, which the next such call overwrites.
  if (m_asciiIdentity && IsAscii(bytes)) return bytes;
  m_decoded.clear();
  m_codePage.AppendUtf8(bytes, m_decoded);
  return m_decoded;
}
