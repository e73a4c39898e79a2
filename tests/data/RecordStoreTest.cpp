// The compact store against a plain FillRecord of every read: records, accessors, line numbers
// and texts must be what the line procedure gives, over the CLI's golden logs and made-up lines.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "GoldenLogs.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

struct Read {
  std::string text;
  uint64_t line;
};

// The reads of `bytes` as one sequential reader makes them: up to a line feed or kMaxLineChars.
std::vector<Read> SequentialReads(const std::string& bytes) {
  std::vector<Read> reads;
  uint64_t line = 1;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t limit = std::min(bytes.size() - pos, static_cast<size_t>(kMaxLineChars));
    const size_t feed = bytes.find('\n', pos);
    const bool hasFeed = feed != std::string::npos && feed - pos < limit;
    const size_t length = hasFeed ? feed - pos + 1 : limit;
    reads.push_back({bytes.substr(pos, length), line});
    if (hasFeed) ++line;
    pos += length;
  }
  return reads;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every record of `log` equals FillRecord of its read, and every accessor its member.
void ExpectPlainRecords(const CKRecordset& log, const std::string& bytes) {
  LineFields fields;
  int position = 0;
  for (const Read& read : SequentialReads(bytes)) {
    const int status = PrepareLine(read.text.data(), read.text.size(), fields);
    if (status == kLineNotRecord) continue;
    UsageRecord expected{};
    FillRecord(fields, status, expected);
    ASSERT_LT(position, log.GetCount());
    UsageRecord record;
    std::memset(&record, 0x5a, sizeof record);  // every byte must be written
    ASSERT_TRUE(log.GetRecord(position, record));
    ASSERT_EQ(std::memcmp(&record, &expected, sizeof record), 0) << "record " << position;
    EXPECT_EQ(log.GetLineNumber(position), read.line);
    EXPECT_EQ(log.GetLineText(position), read.text);
    EXPECT_EQ(log.GetStatus(position), expected.status);
    EXPECT_EQ(log.GetIndex(position), expected.index);
    const LogDateTime start = log.GetStart(position);
    EXPECT_EQ(std::memcmp(&start, &expected.start, sizeof start), 0);
    const LogDateTime end = log.GetEnd(position);
    EXPECT_EQ(std::memcmp(&end, &expected.end, sizeof end), 0);
    const LogDuration duration = log.GetDuration(position);
    EXPECT_EQ(std::memcmp(&duration, &expected.duration, sizeof duration), 0);
    const float amount = log.GetAmount(position);
    EXPECT_EQ(std::memcmp(&amount, &expected.amount, sizeof amount), 0);
    EXPECT_EQ(log.GetClient(position), expected.client);
    EXPECT_EQ(log.GetServiceNo(position), expected.serviceNo);
    EXPECT_EQ(log.GetShiftId(position), expected.shiftId);
    EXPECT_EQ(log.GetEmpId(position), expected.empId);
    EXPECT_EQ(log.GetMonthlyId(position), expected.monthlyId);
    ++position;
  }
  EXPECT_EQ(position, log.GetCount());
}

class GoldenLogTest : public testing::TestWithParam<std::string> {};

TEST_P(GoldenLogTest, StoreGivesWhatFillRecordGives) {
  const fs::path path = fs::path(LEDRA_CLI_CASES) / (GetParam() + ".log");
  const std::string bytes = ReadFile(path);
  for (unsigned threads : {1u, 3u}) {
    LoadOptions options;
    options.threads = threads;
    options.minPartBytes = 1;
    CKRLog log;
    ASSERT_EQ(log.Load(path.c_str(), options), kLoadOk);
    ExpectPlainRecords(log, bytes);
  }
}

INSTANTIATE_TEST_SUITE_P(CliCases, GoldenLogTest, testing::ValuesIn(GoldenLogs()),
                         GoldenLogTestName);

class RecordStoreTest : public testing::Test {
 protected:
  std::string Write(const std::string& bytes) {
    std::ofstream(m_path, std::ios::binary) << bytes;
    return m_path.string();
  }
  const fs::path m_path = ScratchPath("store.log");
};

// Values the packed columns cannot hold stay exact: they are kept whole beside the entries.
TEST_F(RecordStoreTest, StampsOutsideTheCalendarStayExact) {
  const char* stamps[] = {"",
                          "1969/12/31 23:59:59",
                          "1970/01/01 00:00:00",
                          "2102/12/31 23:59:59",
                          "2103/01/01 00:00:00",
                          "2010/13/40 25:61:99",
                          "2010/00/00 00:00:00",
                          "0/0/0 0:0:1",
                          "65535/255/255 255:255:255",
                          "-5/-1/-1 -1:-1:-1"};
  std::string text;
  for (const char* start : stamps) {
    for (const char* end : {"2010/05/03 15:12:18", start}) {
      auto values = PlainValues();
      values[5] = start;
      values[6] = end;
      values[7] = start;  // the duration reads the same numbers
      text += MakeLine(values) + "\n";
    }
  }
  CKRLog log;
  ASSERT_EQ(log.Load(Write(text).c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), 20);
  ExpectPlainRecords(log, text);
}

// The single-precision amount is derived from the exact one where that gives the same number,
// else kept whole: either way it is the line procedure's, to the bit.
TEST_F(RecordStoreTest, AmountsStayTheLineProceduresToTheBit) {
  const char* amounts[] = {"31.00",      "17.30",         "0.1",      "-0.00",    "-5.55",
                           "16777217",   "0.000001",      "9999999.99", "abc",    "",
                           "1e5",        "nan",           "-inf",     "12.3456789", "0x10",
                           "3.5E+38",    "99999999999.5", " 7.25",    "7.25 ",    "+2.5"};
  std::string text;
  for (const char* amount : amounts) {
    auto values = PlainValues();
    values[31 - 1] = amount;
    text += MakeLine(values) + "\n";
  }
  CKRLog log;
  ASSERT_EQ(log.Load(Write(text).c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), static_cast<int>(std::size(amounts)));
  ExpectPlainRecords(log, text);
  for (int position = 0; position < log.GetCount(); ++position) {
    const float amount = log.GetSummary(position).amount;
    const float expected = log.GetRecord(position)->amount;
    EXPECT_EQ(std::memcmp(&amount, &expected, sizeof amount), 0) << amounts[position];
  }
}

TEST_F(RecordStoreTest, LinesFarApartKeepTheirNumbers) {
  // Far more blank lines between two records than an entry's line difference could hold is
  // beyond a test file; the group's first line and a gap inside a group are not.
  std::string text = std::string(100000, '\n') + MakeLine(PlainValues()) + "\n";
  for (int i = 0; i < 600; ++i) text += MakeLine(PlainValues()) + (i == 300 ? "\n\n\n" : "\n");
  CKRLog log;
  ASSERT_EQ(log.Load(Write(text).c_str()), kLoadOk);
  ExpectPlainRecords(log, text);
}

TEST_F(RecordStoreTest, MemoryPerRecordStaysSmall) {
  std::string text;
  for (int i = 0; i < 60000; ++i) {
    auto values = PlainValues();
    values[0] = std::to_string(i);
    text += MakeLine(values) + "\n";
  }
  LoadOptions options;
  options.threads = 2;
  options.minPartBytes = 1;
  CKRLog log;
  ASSERT_EQ(log.Load(Write(text).c_str(), options), kLoadOk);
  ASSERT_EQ(log.GetCount(), 60000);
  // 48 bytes of entry: the exact amount takes 8, the single-precision one is derived from it.
  EXPECT_LE(log.GetBytesPerRecord(), 52.0);
  // Allocated: the file's bytes and the entries, with at most a block of each to spare per part.
  const CKRecordset::MemoryUse use = log.GetMemoryUse();
  const uint64_t spare = 2 * (uint64_t{2} << 20);
  EXPECT_LE(use.textBytes, text.size() + 2 * spare);
  EXPECT_LE(use.recordBytes, 60000 * 48 + 2 * spare);
}

TEST_F(RecordStoreTest, LoadedRecordsDoNotFollowTheFileOnDisk) {
  auto values = PlainValues();
  const std::string first = MakeLine(values) + "\n";
  values[0] = "77";
  const std::string second = MakeLine(values) + "\n";
  CKRLog log;
  ASSERT_EQ(log.Load(Write(first).c_str()), kLoadOk);
  Write(second);
  EXPECT_EQ(log.GetLineText(0), first);
  EXPECT_EQ(log.GetRecord(0)->index, 42u);
  fs::remove(m_path);
  EXPECT_EQ(log.GetIndex(0), 42u);
}

}  // namespace
