/*
 * Checks two ways to turn the bytes of a file name into text. PrintableFileName must give one line
 * that a terminal shows as it is, so control characters and bytes that are no UTF-8 become visible
 * escapes. Utf8FileName must give valid UTF-8 and nothing more, so it keeps a line feed and
 * replaces stray bytes.
 */
#include <gtest/gtest.h>

#include <string>

#include "FileNames.h"

namespace {

struct PrintableCase {
  const char* name;
  std::string fileName;
  std::string shown;
};

void PrintTo(const PrintableCase& c, std::ostream* out) {
  *out << c.name;
}

class PrintableFileNameTest : public testing::TestWithParam<PrintableCase> {};

TEST_P(PrintableFileNameTest, EscapesWhatCouldSpeakToTheTerminal) {
  EXPECT_EQ(PrintableFileName(GetParam().fileName), GetParam().shown);
}

// Validity is not enough here: \xc2\x9b is proper UTF-8, but a control character, and is escaped
// byte by byte. Its literal is split because the b after it would be read as a further hex digit.
INSTANTIATE_TEST_SUITE_P(
    Names, PrintableFileNameTest,
    testing::Values(PrintableCase{"PlainNameStays", "/var/log/shop.log", "/var/log/shop.log"},
                    PrintableCase{"Utf8LettersStay", "caf\xc3\xa9.log", "caf\xc3\xa9.log"},
                    PrintableCase{"EscapeSequenceIsShownAsText", "a\x1b[2Jb", "a\\x1b[2Jb"},
                    PrintableCase{"NewlineCannotForgeALine", "x\nledra-cli: y", "x\\nledra-cli: y"},
                    PrintableCase{"TabAndCarriageReturn", "a\tb\rc", "a\\tb\\rc"},
                    PrintableCase{"BytesThatAreNoUtf8", "bad\xff\xfe.log", "bad\\xff\\xfe.log"},
                    PrintableCase{"SequenceCutShort", "x\xc3", "x\\xc3"},
                    PrintableCase{"OverlongSlash", "\xc0\xaf", "\\xc0\\xaf"},
                    PrintableCase{"C1ControlIsEscaped",
                                  "a\xc2\x9b"
                                  "b",
                                  "a\\xc2\\x9bb"},
                    PrintableCase{"DeleteIsEscaped", "a\x7f", "a\\x7f"}),
    [](const testing::TestParamInfo<PrintableCase>& info) { return info.param.name; });

// The bytes \xef\xbf\xbd are U+FFFD, the replacement character. Two stray bytes in a row give two
// of them.
TEST(Utf8FileNameTest, KeepsUtf8AndReplacesEveryStrayByte) {
  const struct {
    std::string name;
    std::string text;
  } cases[] = {
      {"/var/log/shop.log", "/var/log/shop.log"},
      {"caf\xc3\xa9\n.log", "caf\xc3\xa9\n.log"},
      {"bad\xff\xfe.log", "bad\xef\xbf\xbd\xef\xbf\xbd.log"},
      {"x\xc3", "x\xef\xbf\xbd"},
      {"\xc0\xaf", "\xef\xbf\xbd\xef\xbf\xbd"},
  };
  for (const auto& c : cases) EXPECT_EQ(Utf8FileName(c.name), c.text) << c.name;
}

}  // namespace
