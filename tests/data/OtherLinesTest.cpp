#include <gtest/gtest.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "OtherLines.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Record(int index) {
  return PlainRecordLine(index);
}

// What a line that is no record shows: its line, the record it comes before, its kind and text.
struct Seen {
  uint64_t line;
  int before;
  int kind;
  std::string text;
  bool operator==(const Seen&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Seen& seen) {
  return out << "{line " << seen.line << ", before " << seen.before << ", kind " << seen.kind
             << ", \"" << seen.text << "\"}";
}

std::vector<Seen> SeenOf(const CKOtherLines& lines) {
  std::vector<Seen> seen;
  for (size_t i = 0; i < lines.GetCount(); ++i) {
    const CKOtherLines::Line& line = lines.Get(i);
    seen.push_back({line.line, line.before, line.kind, std::string(lines.GetText(i))});
  }
  return seen;
}

struct OtherLinesCase {
  const char* name;
  std::string bytes;
  std::vector<Seen> expected;
};

void PrintTo(const OtherLinesCase& c, std::ostream* out) {
  *out << c.name;
}

constexpr int kBlank = CKOtherLines::kBlankLine;

std::vector<OtherLinesCase> Cases() {
  const std::string r1 = Record(1) + "\r\n";
  const std::string r2 = Record(2) + "\r\n";
  const std::string longText(3000, 'x');
  return {
      {"records alone", r1 + r2, {}},
      {"title, neutralised record, blank line, too few fields",
       "Usage log\r\n" + r1 + " " + r2 + "\r\n#1|x|\n" + r2,
       {{1, 0, kNoteTextLine, "Usage log"},
        {3, 1, kNoteNoHash, " " + Record(2)},
        {4, 1, kBlank, ""},
        {5, 1, kNoteTooFewFields, "#1|x|"}}},
      {"blank lines and spaces at the end",
       r1 + "\n  \t\r\n",
       {{2, 1, kBlank, ""}, {3, 1, kBlank, ""}}},
      {"a last line without a line feed", r1 + "tail|", {{2, 1, kNoteNoHash, "tail|"}}},
      {"no records at all",
       "a\n\nb|\n",
       {{1, 0, kNoteTextLine, "a"}, {2, 0, kBlank, ""}, {3, 0, kNoteNoHash, "b|"}}},
      // A line longer than one read is one line, its text cut at one read.
      {"an over-long text line",
       longText + "\n" + r1,
       {{1, 0, kNoteTextLine, longText.substr(0, 2047)}}},
      // The remainder of an over-long record line is noted, but the line is its record's.
      {"the skipped rest of a record line", Record(1) + std::string(2100, '|') + "\n" + r2, {}},
  };
}

class OtherLinesTest : public testing::TestWithParam<OtherLinesCase> {
 protected:
  std::string Write(const std::string& bytes) {
    const fs::path path = m_dir / "log.log";
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  const fs::path m_dir = ScratchFolder();
};

TEST_P(OtherLinesTest, FindsEveryLineThatIsNoRecord) {
  const std::string path = Write(GetParam().bytes);
  // One part, and parts of a few bytes: the same lines.
  for (const uint64_t minPart : {uint64_t{4} << 20, uint64_t{1}}) {
    LoadOptions options;
    options.threads = 4;
    options.minPartBytes = minPart;
    CKRLog log;
    ASSERT_EQ(log.Load(path.c_str(), options), kLoadOk);
    CKOtherLines lines;
    ASSERT_TRUE(MakeOtherLines(log, path.c_str(), nullptr, lines));
    EXPECT_EQ(SeenOf(lines), GetParam().expected) << "parts of " << minPart;
    for (size_t i = 0; i < lines.GetCount(); ++i)
      EXPECT_EQ(lines.Get(i).state, CKOtherLines::kTextRead);

    // Rows: records and lines merged in file order, each found again from its row.
    const int rows = lines.RowCount(log.GetCount());
    uint64_t previousLine = 0;
    int records = 0;
    for (int row = 0; row < rows; ++row) {
      const CKOtherLines::Item item = lines.ItemOfRow(row);
      uint64_t line = 0;
      if (item.other >= 0) {
        line = lines.Get(static_cast<size_t>(item.other)).line;
        EXPECT_EQ(lines.RowOfLine(static_cast<size_t>(item.other)), row);
        EXPECT_EQ(lines.FindLine(line), item.other);
      } else {
        EXPECT_EQ(item.record, records++);
        line = log.GetLineNumber(item.record);
        EXPECT_EQ(lines.RowOfRecord(item.record), row);
      }
      EXPECT_GT(line, previousLine) << "row " << row;
      previousLine = line;
    }
    EXPECT_EQ(records, log.GetCount());
  }
}

INSTANTIATE_TEST_SUITE_P(Logs, OtherLinesTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<OtherLinesCase>& info) {
                           std::string name;
                           for (const char c : std::string(info.param.name))
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

class OtherLinesFileTest : public OtherLinesTest {};

// The texts are read from the file as it is now: one rewritten since says so, and one that is
// gone leaves the lines without texts; neither is written to.
TEST_F(OtherLinesFileTest, TextsOfAChangedOrMissingFileSaySo) {
  const std::string bytes = "title\r\n" + Record(1) + "\r\n";
  const std::string path = Write(bytes);
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  Write("a|b\r\n" + Record(1) + "\r\n");
  CKOtherLines changed;
  ASSERT_TRUE(MakeOtherLines(log, path.c_str(), nullptr, changed));
  ASSERT_EQ(changed.GetCount(), 1u);
  EXPECT_EQ(changed.Get(0).state, CKOtherLines::kTextChanged);
  fs::remove(path);
  CKOtherLines missing;
  ASSERT_TRUE(MakeOtherLines(log, path.c_str(), nullptr, missing));
  ASSERT_EQ(missing.GetCount(), 1u);
  EXPECT_EQ(missing.Get(0).state, CKOtherLines::kTextUnread);
  EXPECT_EQ(missing.GetText(0), "");
  EXPECT_FALSE(fs::exists(path));
}

TEST_F(OtherLinesFileTest, CancelLeavesNothing) {
  const std::string path = Write("title\r\n" + Record(1) + "\r\n");
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  const std::atomic<bool> cancel{true};
  CKOtherLines lines;
  EXPECT_FALSE(MakeOtherLines(log, path.c_str(), &cancel, lines));
  EXPECT_EQ(lines.GetCount(), 0u);
}

// A note keeps where its read lies in the file in room the note had spare; a note of a read
// that came from no file says so.
TEST_F(OtherLinesFileTest, NotesKnowTheirOffsets) {
  const std::string first = "title\r\n" + Record(1) + "\r\n";
  const std::string path = Write(first + " skipped|\r\n");
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  ASSERT_EQ(log.GetNoteCount(), 2u);
  EXPECT_EQ(log.GetNote(0).Offset(), 0u);
  EXPECT_EQ(log.GetNote(1).Offset(), first.size());
  CKRecordset added;
  added.AddRead("a line of text\n", 1, false);
  ASSERT_EQ(added.GetNoteCount(), 1u);
  EXPECT_EQ(added.GetNote(0).Offset(), LineNote::kNoOffset);
}

}  // namespace
