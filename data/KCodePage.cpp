#include "KCodePage.h"

#include <iconv.h>

#include <cstring>

namespace {

void PutUtf8(char32_t c, std::string& out) {
  if (c < 0x80) {
    out.push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (c >> 6)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (c >> 12)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (c >> 18)));
    out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

// Decodes `count` bytes with an open converter; returns how many code points came out (at most
// 4), or -1 when the bytes do not convert.
int Convert(iconv_t cd, const unsigned char* bytes, size_t count, char32_t* out) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);  // back to the initial state
  char in[4];
  std::memcpy(in, bytes, count);
  char* inPtr = in;
  size_t inLeft = count;
  unsigned char utf32[16];
  char* outPtr = reinterpret_cast<char*>(utf32);
  size_t outLeft = sizeof utf32;
  if (iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1) || inLeft != 0) {
    return -1;
  }
  // Some converters (CP1258) hold a letter back to combine it with a following accent.
  if (iconv(cd, nullptr, nullptr, &outPtr, &outLeft) == static_cast<size_t>(-1)) return -1;
  const int n = static_cast<int>((sizeof utf32 - outLeft) / 4);
  for (int i = 0; i < n; ++i) {
    const unsigned char* u = utf32 + 4 * i;
    out[i] =
        static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<char32_t>(u[3]) << 24);
  }
  return n;
}

}  // namespace

std::optional<CKCodePage> CKCodePage::Find(std::string_view name) {
  const std::string code(name);
  if (code.empty()) return std::nullopt;
  iconv_t cd = iconv_open("UTF-32LE", code.c_str());
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  CKCodePage page;
  page.m_name = code;
  int unmapped = 0;
  bool singleByte = true;
  for (int b = 0; b < 256 && singleByte; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    char32_t out[4];
    const int n = Convert(cd, &byte, 1, out);
    if (n == 1) {
      page.m_table[b] = out[0];
    } else {
      page.m_table[b] = kReplacement;
      ++unmapped;
      // ASCII that does not come out as itself: not a code page of single bytes.
      if (b >= 0x20 && b < 0x7F) singleByte = false;
    }
  }
  // A multi-byte encoding leaves its lead bytes unmapped on their own.
  const unsigned char pair[2] = {'A', 'B'};
  char32_t out[4];
  if (Convert(cd, pair, 2, out) != 2 || unmapped > 64) singleByte = false;
  iconv_close(cd);
  if (!singleByte) return std::nullopt;
  return page;
}

const CKCodePage& CKCodePage::Default() {
  static const CKCodePage page = [] {
    if (auto found = Find("CP1252")) return *found;
    CKCodePage latin1;  // without iconv's tables: Latin-1, the nearest
    latin1.m_name = "ISO-8859-1";
    for (int b = 0; b < 256; ++b) latin1.m_table[b] = static_cast<char32_t>(b);
    return latin1;
  }();
  return page;
}

void CKCodePage::AppendUtf8(std::string_view bytes, std::string& out) const {
  for (const char c : bytes) PutUtf8(m_table[static_cast<unsigned char>(c)], out);
}
