// Column texts read from the stored reads against ColumnText of the rebuilt record: the same
// bytes for every column of every record, whatever order the columns are asked for in.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "ColumnReader.h"
#include "GoldenLogs.h"
#include "LineBuilder.h"
#include "LogGenerator.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The column orders a reader meets: in order, backwards (a far field before a near one), and
// shuffled, one column per record (nothing located before) and every column of a record.
void ExpectSameTexts(const CKRecordset& log) {
  ASSERT_GT(log.GetCount(), 0);
  std::vector<int> forward(kColumnCount);
  for (int c = 0; c < kColumnCount; ++c) forward[static_cast<size_t>(c)] = c;
  std::vector<int> backward(forward.rbegin(), forward.rend());
  std::vector<int> shuffled = forward;
  std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(7));
  char buffer[kColumnTextSize];
  for (const std::vector<int>& order : {forward, backward, shuffled}) {
    CKColumnReader reader(log);
    for (int position = 0; position < log.GetCount(); ++position) {
      UsageRecord record;
      ASSERT_TRUE(log.GetRecord(position, record));
      for (const int column : order) {
        ASSERT_EQ(reader.Text(position, column), ColumnText(record, column, buffer))
            << "record " << position << ", column " << column << ", line "
            << log.GetLineNumber(position);
      }
    }
  }
  // One column at a time down the whole log.
  CKColumnReader reader(log);
  for (int column = 0; column < kColumnCount; ++column) {
    for (int position = 0; position < log.GetCount(); ++position) {
      UsageRecord record;
      ASSERT_TRUE(log.GetRecord(position, record));
      ASSERT_EQ(reader.Text(position, column), ColumnText(record, column, buffer))
          << "record " << position << ", column " << column;
    }
  }
}

// Every byte a column of numbers or fixed words shows lies in its alphabet.
void ExpectTextsWithinAlphabets(const CKRecordset& log) {
  CKColumnReader reader(log);
  for (int column = 0; column < kColumnCount; ++column) {
    const std::string_view alphabet = CKColumnReader::Alphabet(column);
    if (alphabet.empty()) continue;
    for (int position = 0; position < log.GetCount(); ++position) {
      const std::string_view text = reader.Text(position, column);
      ASSERT_EQ(text.find_first_not_of(alphabet), text.npos)
          << "column " << column << " shows \"" << text << "\"";
    }
  }
}

class ColumnReaderFile : public testing::Test {
 protected:
  void Load(const std::string& bytes, CKRLog& log) {
    std::ofstream(m_path, std::ios::binary) << bytes;
    LoadOptions options;
    options.threads = 3;
    options.minPartBytes = 1;
    ASSERT_EQ(log.Load(m_path.c_str(), options), kLoadOk);
  }
  const std::string m_path = ScratchPath("columns.log");
};

class GoldenColumnsTest : public testing::TestWithParam<std::string> {};

TEST_P(GoldenColumnsTest, EveryColumnAsColumnTextShowsIt) {
  const fs::path path = fs::path(LEDRA_CLI_CASES) / (GetParam() + ".log");
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  if (log.GetCount() == 0) GTEST_SKIP() << "no records";
  ExpectSameTexts(log);
  ExpectTextsWithinAlphabets(log);
}

INSTANTIATE_TEST_SUITE_P(CliCases, GoldenColumnsTest, testing::ValuesIn(GoldenLogs()),
                         GoldenLogTestName);

struct GeneratedCase {
  const char* name;
  LogGenOptions options;
};

void PrintTo(const GeneratedCase& c, std::ostream* out) {
  *out << c.name;
}

class GeneratedColumnsTest : public ColumnReaderFile,
                             public testing::WithParamInterface<GeneratedCase> {};

TEST_P(GeneratedColumnsTest, EveryColumnAsColumnTextShowsIt) {
  CLogGenerator generator(GetParam().options);
  std::string bytes;
  for (uint64_t i = 0; i < GetParam().options.records; ++i) generator.AppendLine(bytes);
  CKRLog log;
  Load(bytes, log);
  ExpectSameTexts(log);
  ExpectTextsWithinAlphabets(log);
}

INSTANTIATE_TEST_SUITE_P(Random, GeneratedColumnsTest,
                         testing::Values(GeneratedCase{"clean", {3000, 11, 0, 0}},
                                         GeneratedCase{"bad_lines_and_crlf", {3000, 12, 7, 5}},
                                         GeneratedCase{"every_line_crlf", {1000, 13, 0, 1}},
                                         GeneratedCase{"every_line_bad", {1000, 14, 1, 3}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Lines made to reach the corners of the line procedure: quotes, cut fields, the layout shift,
// the member block, texts longer than their members, bytes above 127 and a NUL.
std::vector<std::string> CornerLines() {
  std::vector<std::string> lines;
  const auto add = [&lines](std::vector<std::string> values, const std::string& end = "\n") {
    lines.push_back(MakeLine(values) + end);
  };
  std::vector<std::string> plain = PlainValues();
  plain[38 - 1] = "257";
  add(plain);
  add(plain, "\r\n");
  std::vector<std::string> v = plain;
  v[12 - 1] = "\"M|17\"";               // quoted, holding a bar
  v[18 - 1] = "'C\"ard'";               // three quotes
  v[20 - 1] = "\"Ann \"Lee\" Smith\"";  // four quotes: the last one closes
  add(v);
  v[10 - 1] = "'192.168.1.7";  // an apostrophe left open until the next quote
  add(v);
  v = plain;
  v[25 - 1] = std::string(40, 'u');  // Emp. User past its 16 characters
  v[26 - 1] = std::string(60, 'n');  // Emp. Name past its member
  v[37 - 1] = std::string(35, 's');  // service name past 30
  v[43 - 1] = std::string(50, 'a');  // address parts past 47
  v[44 - 1] = std::string(50, 'b');
  v[45 - 1] = "\xe0\xb8\x81\xff\x80 zip-long-long-long";  // bytes above 127
  v[46 - 1] = "Pr\xc3\xa9vince";
  add(v);
  v = plain;
  v[20 - 1] = " Lee";  // the name begins with its blank
  v[42 - 1] = "300";   // the age keeps its low 8 bits
  v[14 - 1] = "-1";
  v[15 - 1] = "256";
  v[16 - 1] = "  +7x";
  v[21 - 1] = "99999999999999999999";  // saturates
  v[24 - 1] = "000000000000000000000000000000000000000000000000000000000000000000000000000001";
  add(v);
  v = plain;
  v[38 - 1] = "0257";  // still 257 as atoi reads it
  add(v);
  v[38 - 1] = "258";  // no member block
  add(v);
  v = plain;
  v[3 - 1] = "0";  // client 0: shifted unless field 9 begins with "-"
  v[12 - 1] = "mac-of-field-12";
  add(v);
  v[9 - 1] = "-";
  add(v);
  v[9 - 1] = "";
  v[3 - 1] = "256";  // client 256 is client 0 as its low bits
  add(v);
  v = plain;
  v.resize(36);  // the fewest fields a record has: no member block, empty far fields
  add(v);
  v = plain;
  v.resize(40);
  v[38 - 1] = "257";  // the block announced, its fields missing
  add(v);
  v = plain;
  v[7 - 1] = "2010/13/40 25:61:99";
  v[8 - 1] = "300:70:99";
  v[31 - 1] = "1e39";  // an infinite amount
  add(v);
  v[31 - 1] = "nan";
  add(v);
  v = plain;
  v[50 - 1] = "\"open quote to the end";
  add(v);
  // A line cut by a NUL keeps the record up to the last bar before it.
  std::string cut = MakeLine(plain);
  cut.insert(cut.size() - 60, 1, '\0');
  lines.push_back(cut + "\n");
  // A NUL behind a quote: the quote after the last bar before the NUL counts for nothing.
  const auto cutAt = [&lines](std::vector<std::string> values, const std::string& marker) {
    std::string line = MakeLine(values);
    line.insert(line.find(marker) + marker.size(), 1, '\0');
    lines.push_back(line + "\n");
  };
  v = plain;
  v[45 - 1] = "'zip'code";
  cutAt(v, "'zip'");
  v[45 - 1] = "'zip|code'";  // the last bar lies inside the open quote
  cutAt(v, "'zip|c");
  v[45 - 1] = "\"zip\"|";
  cutAt(v, "\"zip\"|");
  // Bad length field and checksum keep their records.
  std::string bad = MakeLine(plain);
  bad[3] = '9';
  lines.push_back(bad + "\n");
  bad = MakeLine(plain);
  bad[bad.size() - 2] = bad[bad.size() - 2] == '0' ? '1' : '0';
  lines.push_back(bad + "\r\n");
  // Bytes behind the last bar, quotes among them.
  lines.push_back(MakeLine(plain) + "\"'tail\r\n");
  return lines;
}

TEST_F(ColumnReaderFile, CornerLinesAsColumnTextShowsThem) {
  std::string bytes;
  for (const std::string& line : CornerLines()) bytes += line;
  bytes += "not a record|\n#|too|few|\n";
  CKRLog log;
  Load(bytes, log);
  EXPECT_GE(log.GetCount(), 18);
  ExpectSameTexts(log);
  ExpectTextsWithinAlphabets(log);
}

}  // namespace
