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

// A Put form as an Append form: room first, then the text, then the string cut to it.
template <typename Put>
void AppendWith(std::string& out, size_t room, Put put) {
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
  return static_cast<size_t>(p - out.data());
}

size_t PutJsonString(std::span<char> out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  char* p = out.data();
  *p++ = '"';
  for (const char ch : text) {
    const auto byte = static_cast<unsigned char>(ch);
    if (byte >= 0x20 && ch != '"' && ch != '\\') {
      *p++ = ch;
      continue;
    }
    *p++ = '\\';
    switch (ch) {
      case '"':
        *p++ = '"';
        break;
      case '\\':
        *p++ = '\\';
        break;
      case '\b':
        *p++ = 'b';
        break;
      case '\f':
        *p++ = 'f';
        break;
      case '\n':
        *p++ = 'n';
        break;
      case '\r':
        *p++ = 'r';
        break;
      case '\t':
        *p++ = 't';
        break;
      default:
        std::memcpy(p, "u00", 3);
        p[3] = kHex[byte >> 4];
        p[4] = kHex[byte & 0xF];
        p += 5;
    }
  }
  *p++ = '"';
  return static_cast<size_t>(p - out.data());
}

void AppendCsvField(std::string& out, std::string_view text) {
  AppendWith(out, CsvFieldRoom(text.size()),
             [text](std::span<char> room) { return PutCsvField(room, text); });
}

void AppendTsvField(std::string& out, std::string_view text) {
  AppendWith(out, TsvFieldRoom(text.size()),
             [text](std::span<char> room) { return PutTsvField(room, text); });
}

void AppendJsonString(std::string& out, std::string_view text) {
  AppendWith(out, JsonStringRoom(text.size()),
             [text](std::span<char> room) { return PutJsonString(room, text); });
}

CKUtf8Decoder::CKUtf8Decoder(const CKCodePage& codePage) : m_codePage(codePage) {
  for (unsigned byte = 0; byte < 0x80; ++byte)
    if (m_codePage.Decode(static_cast<unsigned char>(byte)) != byte) m_asciiIdentity = false;
}

std::string_view CKUtf8Decoder::operator()(std::string_view bytes) {
  if (m_asciiIdentity && IsAscii(bytes)) return bytes;
  m_decoded.clear();
  m_codePage.AppendUtf8(bytes, m_decoded);
  return m_decoded;
}
