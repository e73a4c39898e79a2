/*
 * Turns single-byte code page text into UTF-8 by way of a table of 256 code points, so that iconv
 * is needed only while a page is being built. Find matches a name against the fixed list, has
 * iconv convert each byte value on its own, and rejects an encoding that does not behave as single
 * bytes with ASCII intact. FromOption and Default both go through Find. Once built, a page holds
 * no converter, and AppendUtf8 is a table lookup per byte followed by PutUtf8.
 */
#include "KCodePage.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// The range of the code point picks one to four bytes, and each byte after the first carries six
// bits. U+20AC takes the three-byte branch: 0xE0 | 2, 0x80 | 2, 0x80 | 0x2C, which is E2 82 AC.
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
  // Both this buffer and the output hold four units, so `count` must not exceed 4 and `out` needs
  // room for 4.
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
  // Four bytes per code point: one character leaves 12 of the 16 bytes free, and (16 - 12) / 4 is
  // 1.
  const int n = static_cast<int>((sizeof utf32 - outLeft) / 4);
  for (int i = 0; i < n; ++i) {
    const unsigned char* u = utf32 + 4 * i;
    // Put together byte by byte, so the result does not depend on the byte order of the machine.
    out[i] =
        static_cast<char32_t>(u[0] | u[1] << 8 | u[2] << 16 | static_cast<char32_t>(u[3]) << 24);
  }
  return n;
}

}  // namespace

std::span<const CKCodePage::Listed> CKCodePage::List() {
  // Static, so the returned span stays valid. Names must be in upper case, because Find folds only
  // the name it is given.
  static constexpr Listed kList[] = {
      {"Western (Windows-1252)", "CP1252"},
      {"Central European (Windows-1250)", "CP1250"},
      {"Cyrillic (Windows-1251)", "CP1251"},
      {"Greek (Windows-1253)", "CP1253"},
      {"Turkish (Windows-1254)", "CP1254"},
      {"Hebrew (Windows-1255)", "CP1255"},
      {"Arabic (Windows-1256)", "CP1256"},
      {"Baltic (Windows-1257)", "CP1257"},
      {"Vietnamese (Windows-1258)", "CP1258"},
      {"Thai (Windows-874)", "CP874"},
      {"Western (ISO-8859-1)", "ISO-8859-1"},
      {"Central European (ISO-8859-2)", "ISO-8859-2"},
      {"South European (ISO-8859-3)", "ISO-8859-3"},
      {"Baltic (ISO-8859-4)", "ISO-8859-4"},
      {"Cyrillic (ISO-8859-5)", "ISO-8859-5"},
      {"Arabic (ISO-8859-6)", "ISO-8859-6"},
      {"Greek (ISO-8859-7)", "ISO-8859-7"},
      {"Hebrew (ISO-8859-8)", "ISO-8859-8"},
      {"Turkish (ISO-8859-9)", "ISO-8859-9"},
      {"Nordic (ISO-8859-10)", "ISO-8859-10"},
      {"Thai (ISO-8859-11)", "ISO-8859-11"},
      {"Baltic (ISO-8859-13)", "ISO-8859-13"},
      {"Celtic (ISO-8859-14)", "ISO-8859-14"},
      {"Western (ISO-8859-15)", "ISO-8859-15"},
      {"South-Eastern European (ISO-8859-16)", "ISO-8859-16"},
      {"Cyrillic (KOI8-R)", "KOI8-R"},
      {"Cyrillic (KOI8-U)", "KOI8-U"},
      {"DOS (CP437)", "CP437"},
      {"DOS Western (CP850)", "CP850"},
      {"DOS Cyrillic (CP866)", "CP866"},
  };
  return kList;
}

std::optional<CKCodePage> CKCodePage::FromOption(std::string_view name, std::string& problem) {
  std::optional<CKCodePage> page = Find(name);
  if (!page) {
    // Written only on failure; on success `problem` keeps what it held.
    problem = "encoding '" + std::string(name) +
              "' is not a known single-byte code page (--help lists them)";
  }
  return page;
}

std::string CKCodePage::ListedNames(std::string_view indent, size_t width) {
  std::string text(indent);
  size_t lineStart = 0;
  const std::span<const Listed> list = List();
  for (size_t i = 0; i < list.size(); ++i) {
    std::string item = list[i].name;
    if (i + 1 < list.size()) item += ",";
    // The 1 is the space before the item. The second condition keeps an item wider than `width`
    // from leaving a line with nothing but the indent.
    if (text.size() - lineStart + 1 + item.size() > width &&
        text.size() - lineStart > indent.size()) {
      text += "\n";
      lineStart = text.size();
      text += indent;
    } else if (text.size() - lineStart > indent.size()) {
      text += ' ';
    }
    text += item;
  }
  return text + "\n";
}

std::optional<CKCodePage> CKCodePage::Find(std::string_view name) {
  const Listed* listed = nullptr;
  for (const Listed& entry : List()) {
    const std::string_view entryName = entry.name;
    if (entryName.size() == name.size() &&
        std::equal(name.begin(), name.end(), entryName.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) == static_cast<unsigned char>(b);
        }))
      listed = &entry;
  }
  if (listed == nullptr) return std::nullopt;
  const std::string code(listed->name);
  // The explicit byte order keeps iconv from putting a byte order mark first, which would count as
  // a code point.
  iconv_t cd = iconv_open("UTF-32LE", code.c_str());
  // A listed name can still give none, when the installed iconv lacks that converter.
  if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
  CKCodePage page;
  page.m_name = code;
  int unmapped = 0;
  bool singleByte = true;
  for (int b = 0; b < 256 && singleByte; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    char32_t out[4];
    const int n = Convert(cd, &byte, 1, out);
    // No output, several code points and a failed conversion all count as unmapped.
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
  // Two letters must give two code points; an encoding with two-byte units would make one of them.
  // Up to 64 unmapped bytes are accepted, since real code pages have holes.
  if (Convert(cd, pair, 2, out) != 2 || unmapped > 64) singleByte = false;
  // Printable ASCII must stay itself: the log's digits, stamps and separators are ASCII.
  for (int b = 0x20; b < 0x7F; ++b) {
    // The first loop notices only ASCII that fails to convert; this one also catches ASCII that
    // converts to another character.
    if (page.m_table[b] != static_cast<char32_t>(b)) singleByte = false;
  }
  iconv_close(cd);
  if (!singleByte) return std::nullopt;
  return page;
}

// Built on the first call and kept for the rest of the program, so the reference stays valid.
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
  // Plain char may be signed: without the cast, bytes from 0x80 up could become negative indexes.
  for (const char c : bytes) PutUtf8(m_table[static_cast<unsigned char>(c)], out);
}
