/*
 * Checks that code pages are found by name, decode single bytes to Unicode and write UTF-8.
 * Encodings that are multi-byte or not based on ASCII must be refused at lookup, so a page that
 * was found can be relied on to keep printable ASCII unchanged.
 */
#include <gtest/gtest.h>

#include <string>

#include "KCodePage.h"

namespace {

TEST(CodePageTest, DecodesSingleByteCodePages) {
  struct {
    const char* name;
    unsigned char byte;
    char32_t decoded;
  } const cases[] = {
      {"CP1252", 0x80, U'\u20AC'},     {"CP1252", 0xE9, U'\u00E9'}, {"CP1252", 0x81, U'\uFFFD'},
      {"CP1251", 0xE9, U'\u0439'},     {"CP874", 0xA1, U'\u0E01'},  {"CP1258", 0xC3, U'\u0102'},
      {"ISO-8859-1", 0x81, U'\u0081'}, {"CP1252", 'A', U'A'},
  };
  // Byte 0x81 has no character in CP1252 and gives U+FFFD, while ISO-8859-1 maps it to the control
  // character U+0081.
  for (const auto& c : cases) {
    const auto page = CKCodePage::Find(c.name);
    ASSERT_TRUE(page.has_value()) << c.name;
    EXPECT_EQ(page->Decode(c.byte), c.decoded) << c.name << " " << int{c.byte};
  }
}

TEST(CodePageTest, RefusesUnknownAndMultiByteEncodings) {
  // CP037 and CP500 are EBCDIC: single bytes, but digits and "|" elsewhere than ASCII's.
  for (const char* name : {"", "NO-SUCH-CODE-PAGE", "UTF-8", "UTF-16", "CP932", "CP037", "CP500"}) {
    EXPECT_FALSE(CKCodePage::Find(name).has_value()) << name;
  }
}

TEST(CodePageTest, EveryListedPageLoadsAndKeepsAscii) {
  for (const CKCodePage::Listed& listed : CKCodePage::List()) {
    const auto page = CKCodePage::Find(listed.name);
    ASSERT_TRUE(page.has_value()) << listed.name;
    EXPECT_EQ(page->Name(), listed.name);
    for (int b = 0x20; b < 0x7F; ++b)
      EXPECT_EQ(page->Decode(static_cast<unsigned char>(b)), char32_t(b));
  }
  // Lookup ignores case, and Name returns the listed spelling.
  EXPECT_EQ(CKCodePage::Find("iso-8859-2")->Name(), "ISO-8859-2");
}

TEST(CodePageTest, WritesUtf8) {
  std::string out;
  CKCodePage::Default().AppendUtf8("Jos\xe9 \x80\x81", out);
  // The three bytes above 127 grow to two, three and three bytes; the last is the replacement
  // character.
  EXPECT_EQ(out, "Jos\xc3\xa9 \xe2\x82\xac\xef\xbf\xbd");
}

}  // namespace
