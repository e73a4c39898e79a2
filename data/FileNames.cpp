/*
 * Walks file names one UTF-8 sequence at a time and rewrites what cannot be shown or stored as it
 * is. Utf8SequenceAt judges the front of the remaining bytes; both name functions copy, escape or
 * replace what it reports and drop it from the view. When it returns 0 they drop a single byte, so
 * each step makes progress.
 */
#include "FileNames.h"

namespace {

void AppendEscaped(unsigned char byte, std::string& out) {
  constexpr char kHex[] = "0123456789abcdef";
  switch (byte) {
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    default:
      out += "\\x";
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
  }
}

}  // namespace

size_t Utf8SequenceAt(std::string_view bytes, char32_t& codePoint) {
  if (bytes.empty()) return 0;
  const auto lead = static_cast<unsigned char>(bytes[0]);
  size_t length = 0;
  char32_t value = 0;
  char32_t smallest = 0;
  if (lead < 0x80) {
    codePoint = lead;
    return 1;
  } else if (lead >= 0xC2 && lead <= 0xDF) {
    // 0xC0 and 0xC1 are left out as leads, since they could only begin overlong forms of ASCII.
    length = 2, value = lead & 0x1F, smallest = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, smallest = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, smallest = 0x10000;
  } else {
    return 0;
  }
  if (bytes.size() < length) return 0;
  for (size_t i = 1; i < length; ++i) {
    const auto next = static_cast<unsigned char>(bytes[i]);
    if ((next & 0xC0) != 0x80) return 0;
    value = value << 6 | (next & 0x3F);
  }
  // The lead and continuation checks let some wrong forms through: E0 80 80 gives 0, below 0x800,
  // and F4 90 80 80 gives 0x110000.
  if (value < smallest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
  codePoint = value;
  return length;
}

std::string PrintableFileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    char32_t codePoint = 0;
    const size_t length = Utf8SequenceAt(name, codePoint);
    if (length == 0) {
      AppendEscaped(static_cast<unsigned char>(name[0]), out);
      name.remove_prefix(1);
      continue;
    }
    // C0 and C1 controls and DEL; a C1 control is two bytes, both shown.
    if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0)) {
      // U+0085 is the bytes C2 85 and comes out as \xc2\x85.
      for (size_t i = 0; i < length; ++i) AppendEscaped(static_cast<unsigned char>(name[i]), out);
    } else {
      out.append(name.substr(0, length));
    }
    name.remove_prefix(length);
  }
  return out;
}

std::string Utf8FileName(std::string_view name) {
  std::string out;
  out.reserve(name.size());
  while (!name.empty()) {
    char32_t codePoint = 0;
    const size_t length = Utf8SequenceAt(name, codePoint);
    if (length == 0) {
      // U+FFFD in UTF-8, one for each bad byte: a name ending in the cut-off sequence E2 82 gets
      // two.
      out += "\xEF\xBF\xBD";
      name.remove_prefix(1);
    } else {
      out.append(name.substr(0, length));
      name.remove_prefix(length);
    }
  }
  return out;
}
