/*
 * Builds usage logs as text, scans them for traces of editing and compares the findings, written
 * out as sentences, with the expected ones. Most tests pass through one fixture that writes the
 * bytes to a scratch file, loads them into a log and scans that log into a report. Table-driven
 * suites cover edits of a generated log, sequences of index values and implausible single records.
 * The later tests feed the same records in chunks, in growing parts or with findings spilled to
 * temporary files, and take the report of a plain whole scan as the yardstick.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "LogGenerator.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;
using Lines = std::vector<std::string>;

// A finding as a person reads it: "line 11: index 11: index-gap: missing 10".
std::string Text(const Finding& finding) {
  // A finding that belongs to no record shows "-" for its index, as a skipped line does. Line
  // number 0 means no line and also shows "-", as in the no-records finding about a whole file.
  std::string index = finding.ofRecord ? std::to_string(finding.index) : "-";
  std::string line = finding.line != 0 ? std::to_string(finding.line) : "-";
  return "line " + line + ": index " + index + ": " + FindingCode(finding.kind) + ": " +
         FindingDetail(finding);
}

// Keeps the order of GetFindings(), so a comparison with an expected list also checks the order of
// the findings.
std::vector<std::string> Texts(const CKIntegrityReport& report) {
  std::vector<std::string> texts;
  for (const Finding& finding : report.GetFindings()) texts.push_back(Text(finding));
  return texts;
}

// Each line carries its own line feed, so Join adds none and an inserted line must bring one. The
// edit cases rely on line n holding index n. With badEvery 7 every 7th line is bad; 0 gives no bad
// lines.
Lines Generate(uint64_t records, uint64_t seed = 3, uint64_t badEvery = 0, uint64_t crlf = 0) {
  CLogGenerator generator({records, seed, badEvery, crlf});
  Lines lines;
  for (uint64_t i = 0; i < records; ++i) generator.AppendLine(lines.emplace_back());
  return lines;
}

// Shared by the parameterized suites and the plain tests. GoogleTest makes a new fixture object
// for each test, so a log or report never carries over from one test to the next.
class IntegrityFixture {
 protected:
  // Loads the bytes from a real file and scans them.
  const CKIntegrityReport& Scan(const std::string& bytes) {
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it. Binary mode keeps CR LF and lone line feeds exactly as given.
    std::ofstream(m_path, std::ios::binary) << bytes;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and so does not
    // compile in a function that returns a reference.
    EXPECT_EQ(m_log.Load(m_path.c_str()), kLoadOk);
    // The result goes into the fixture's own report. A reference kept from an earlier call
    // therefore shows the latest scan, and a test that scans twice must copy out its texts first.
    ScanIntegrity(m_log, m_report);
    return m_report;
  }

  const fs::path m_dir = ScratchFolder();
  const std::string m_path = ScratchPath("test.log");
  CKRLog m_log;
  CKIntegrityReport m_report;
};

std::string Join(const Lines& lines) {
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  return bytes;
}

// One edit of a clean generated log of 50 records and what the scan must find.
struct EditCase {
  const char* name;
  // Takes the lines by value, so an edit may change them freely without touching another case.
  std::function<std::string(Lines)> edit;
  std::vector<std::string> findings;
  // What HasEvidence() must say for the whole report. A title line is a finding but no evidence,
  // while a file of text without one record is both.
  bool evidence;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the case name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const EditCase& c, std::ostream* out) {
  *out << c.name;
}

const EditCase kEditCases[] = {
    {"clean", [](Lines l) { return Join(l); }, {}, false},
    {"line_20_deleted",
     [](Lines l) {
       l.erase(l.begin() + 19);
       return Join(l);
     },
     {"line 20: index 21: index-gap: missing 20"},
     true},
    {"line_10_blank_prefixed",
     [](Lines l) {
       l[9] = " " + l[9];
       return Join(l);
     },
     {"line 10: index -: skipped-line: no-hash: holds a \"|\" but does not begin with \"#\"",
      "line 11: index 11: index-gap: missing 10"},
     true},
    {"tampered_as_a_new_user_would",
     [](Lines l) {
       l.erase(l.begin() + 19);
       l[9] = " " + l[9];
       return Join(l);
     },
     {"line 10: index -: skipped-line: no-hash: holds a \"|\" but does not begin with \"#\"",
      "line 11: index 11: index-gap: missing 10", "line 20: index 21: index-gap: missing 20"},
     true},
    {"line_20_repeated",
     [](Lines l) {
       l.insert(l.begin() + 20, l[19]);
       return Join(l);
     },
     {"line 21: index 20: index-duplicate: same index as line 20"},
     true},
    {"lines_20_and_21_swapped",
     [](Lines l) {
       std::swap(l[19], l[20]);
       return Join(l);
     },
     {"line 21: index 20: index-backwards: after index 21"},
     true},
    {"line_20_cut_in_half",
     [](Lines l) {
       const std::string line = l[19];
       l[19] = line.substr(0, line.size() / 2) + "\n";
       l.insert(l.begin() + 20, line.substr(line.size() / 2));
       return Join(l);
     },
     {"line 20: index -: skipped-line: too-few-fields: begins with \"#\" but has fewer than 37 "
      "fields",
      "line 21: index -: skipped-line: no-hash: holds a \"|\" but does not begin with \"#\"",
      "line 22: index 21: index-gap: missing 20"},
     true},
    {"title_line_inserted",
     [](Lines l) {
       // Moves every record down one line but leaves the indexes running from 1, so the title
       // itself is all there is to find.
       l.insert(l.begin(), "Usage log, shop 1\n");
       return Join(l);
     },
     {"line 1: index -: text-line: not blank, holds no \"|\""},
     false},
    {"line_20_over_long",
     [](Lines l) {
       std::string padding;
       while (padding.size() < 2100) padding += "xx|";
       // Goes in just before the line feed, after all the real fields. The front of the line still
       // counts as the record with index 20, so no gap is expected, only the finding for the part
       // beyond the limit.
       l[19].insert(l[19].size() - 1, padding);
       return Join(l);
     },
     {"line 20: index -: skipped-line: over-long: the rest of a line longer than 2047 characters"},
     true},
    {"text_file_that_is_no_log",
     [](Lines) { return std::string("# services\nhttp 80/tcp\n\nhttps 443/tcp\n"); },
     // Lines 1 and 2 are one run: one finding with its last line.
     {"line 1: index -: text-line: not blank, holds no \"|\"; so are the lines to line 2",
      "line 4: index -: text-line: not blank, holds no \"|\"",
      "line -: index -: no-records: 3 lines that are not blank, no record"},
     true},
    {"empty_file", [](Lines) { return std::string(); }, {}, false},
    {"blank_lines_only", [](Lines) { return std::string("\n \r\n\t\n"); }, {}, false},
};

class OneEdit : public IntegrityFixture, public testing::TestWithParam<EditCase> {};

// Every case starts from the same 50 records, made with the default seed, without bad lines or CR
// LF.
TEST_P(OneEdit, FindsWhatTheEditLeft) {
  const CKIntegrityReport& report = Scan(GetParam().edit(Generate(50)));
  EXPECT_EQ(Texts(report), GetParam().findings);
  EXPECT_EQ(report.HasEvidence(), GetParam().evidence);
}

// The case name becomes part of the test name, so it must be unique in its table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(IntegrityScan, OneEdit, testing::ValuesIn(kEditCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Records with the given Index values, one a line, as a billing system would write them.
std::string Indexes(const std::vector<uint32_t>& indexes) {
  std::string bytes;
  uint32_t minute = 0;
  for (uint32_t index : indexes) {
    auto values = PlainValues();
    values[0] = std::to_string(index);
    // Gives 1 to 200 and never 0, which would mean the counter. All these records share the start
    // and end of PlainValues, so two on the same station would add an overlap finding. The 201st
    // record would be the first to reuse a station.
    values[2] = std::to_string(1 + minute % 200);  // a station of its own per record
    ++minute;
    bytes += MakeLine(values) + "\n";
  }
  return bytes;
}

struct IndexCase {
  const char* name;
  std::vector<uint32_t> indexes;
  std::vector<std::string> findings;
};

void PrintTo(const IndexCase& c, std::ostream* out) {
  *out << c.name;
}

// An index is compared with the highest one so far, not with the line before. In 1, 2, 4, 5, 3, 6
// the 3 is a step back after 5, and 6 then follows 5 without a gap. An index seen before is a
// duplicate, whatever its distance. A gap disappears only when it is filled completely: in 1, 6, 3
// it still reads 2 to 5. The highest_index case ends at the largest 32-bit value, where adding one
// would wrap to 0.
const IndexCase kIndexCases[] = {
    {"running", {1, 2, 3, 4}, {}},
    {"starting_anywhere", {1000, 1001, 1002}, {}},
    {"range_missing", {1, 2, 8, 9}, {"line 3: index 8: index-gap: missing 3 to 7"}},
    {"gap_filled_later_is_a_step_back",
     {1, 2, 4, 5, 3, 6},
     {"line 5: index 3: index-backwards: after index 5"}},
    {"gap_partly_filled_later_keeps_its_ends",
     {1, 6, 3},
     {"line 2: index 6: index-gap: missing 2 to 5",
      "line 3: index 3: index-backwards: after index 6"}},
    {"copied_block",
     {1, 2, 3, 2, 3, 4},
     {"line 4: index 2: index-duplicate: same index as line 2",
      "line 5: index 3: index-duplicate: same index as line 3"}},
    {"repeat_of_the_line_before",
     {1, 2, 2, 3},
     {"line 3: index 2: index-duplicate: same index as line 2"}},
    {"repeat_far_back", {5, 6, 7, 1, 8}, {"line 4: index 1: index-backwards: after index 7"}},
    {"highest_index", {4294967294u, 4294967295u}, {}},
    {"repeat_of_a_lone_record",
     {10, 3, 11, 3},
     {"line 2: index 3: index-backwards: after index 10",
      "line 4: index 3: index-duplicate: same index as line 2"}},
};

class IndexSequence : public IntegrityFixture, public testing::TestWithParam<IndexCase> {};

TEST_P(IndexSequence, FindsGapsRepeatsAndStepsBack) {
  EXPECT_EQ(Texts(Scan(Indexes(GetParam().indexes))), GetParam().findings);
}

INSTANTIATE_TEST_SUITE_P(IntegrityScan, IndexSequence, testing::ValuesIn(kIndexCases),
                         [](const auto& info) { return std::string(info.param.name); });

// One record of client 7 changed in one field (fields counted from 1, as the log writes them).
struct NoticeCase {
  const char* name;
  // Pairs of a field number from 1 to 50 and its new text. An empty list leaves the record as it
  // is.
  std::vector<std::pair<int, std::string>> fields;
  std::vector<std::string> findings;
};

void PrintTo(const NoticeCase& c, std::ostream* out) {
  *out << c.name;
}

// The unchanged record runs from 14:07:09 to 15:12:18, which is 1:05:09. A duration of 1:06:09 is
// a minute off and passes, 2:05:09 is an hour off and does not. Each faulty record gives one
// finding: a wrong stamp or an end before the start brings no duration mismatch as well. The leap
// year case changes start, end and duration together so that they still agree.
const NoticeCase kNoticeCases[] = {
    {"plausible", {}, {}},
    {"duration_within_a_minute", {{8, "1:06:09"}}, {}},
    {"end_before_start",
     {{7, "2010/05/03 13:00:00"}},
     {"line 1: index 42: end-before-start: end 2010/05/03-13:00:00 before start "
      "2010/05/03-14:07:09"}},
    {"duration_mismatch",
     {{8, "2:05:09"}},
     {"line 1: index 42: duration-mismatch: duration 2:05:09, end - start 1:05:09"}},
    {"month_13",
     {{6, "2010/13/03 14:07:09"}},
     {"line 1: index 42: invalid-stamp: start 2010/13/03-14:07:09: month 13"}},
    {"february_29_of_a_common_year",
     {{7, "2011/02/29 10:00:00"}},
     {"line 1: index 42: invalid-stamp: end 2011/02/29-10:00:00: day 29"}},
    {"february_29_of_a_leap_year",
     {{6, "2012/02/29 10:00:00"}, {7, "2012/02/29 11:00:00"}, {8, "1:00:00"}},
     {}},
    {"minute_60",
     {{7, "2010/05/03 15:60:18"}},
     {"line 1: index 42: invalid-stamp: end 2010/05/03-15:60:18: minute 60"}},
    {"empty_end", {{7, ""}}, {"line 1: index 42: invalid-stamp: end 0000/00/00-00:00:00: month 0"}},
    {"negative_amount", {{31, "-7.50"}}, {"line 1: index 42: negative-amount: amount -7.50"}},
};

class Notice : public IntegrityFixture, public testing::TestWithParam<NoticeCase> {};

// Checks that such records are reported but do not count as evidence, unlike gaps, repeats and
// skipped lines.
TEST_P(Notice, IsFoundAndIsNoEvidence) {
  auto values = PlainValues();
  values[30] = "7.50";
  // Field numbers start at 1 and the vector at 0, so field 8, the duration, is values[7].
  for (const auto& [field, text] : GetParam().fields) values[field - 1] = text;
  const CKIntegrityReport& report = Scan(MakeLine(values) + "\n");
  EXPECT_EQ(Texts(report), GetParam().findings);
  EXPECT_FALSE(report.HasEvidence());
}

INSTANTIATE_TEST_SUITE_P(IntegrityScan, Notice, testing::ValuesIn(kNoticeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class IntegrityScanTest : public IntegrityFixture, public testing::Test {};

std::string Session(uint32_t index, const char* client, const char* start, const char* end,
                    const char* duration, bool good = true) {
  auto values = PlainValues();
  values[0] = std::to_string(index);
  values[2] = client;
  values[5] = start;
  values[6] = end;
  values[7] = duration;
  std::string line = MakeLine(values);
  // Replaces the first of the six length digits, after MakeLine has worked out the checksum. The
  // line keeps its fields and is still read as a record, but no longer as a good one.
  if (!good) line[1] = '9';  // a wrong length field
  return line + "\n";
}

TEST_F(IntegrityScanTest, OverlapsOfGoodSessionsOnOneStationAreNoticed) {
  const std::string bytes =
      Session(1, "5", "2010/05/03 10:00:00", "2010/05/03 12:00:00", "2:00:00") +
      Session(2, "6", "2010/05/03 10:30:00", "2010/05/03 11:00:00", "0:30:00") +
      // Begins a minute before station 5 is free: within the tolerance.
      Session(3, "5", "2010/05/03 11:59:00", "2010/05/03 13:00:00", "1:01:00") +
      Session(4, "5", "2010/05/03 12:50:00", "2010/05/03 13:30:00", "0:40:00") +
      // A bad line or the counter (client 0) is no session of a station.
      Session(5, "5", "2010/05/03 13:00:00", "2010/05/03 13:10:00", "0:10:00", false) +
      Session(6, "0", "2010/05/03 13:00:00", "2010/05/03 13:10:00", "0:10:00") +
      Session(7, "0", "2010/05/03 13:00:00", "2010/05/03 13:10:00", "0:10:00");
  EXPECT_EQ(Texts(Scan(bytes)), std::vector<std::string>{"line 4: index 4: station-overlap: client "
                                                         "5 also in use by line 3 for 0:10:00"});
}

// Positions count records from 0, while line numbers count all lines of the file. The two drift
// apart as soon as a title or a skipped line comes between.
TEST_F(IntegrityScanTest, RecordsAndNotesAreMarkedByPosition) {
  Lines lines = Generate(6);
  // The title goes in last because the two edits before it count elements of the untouched list.
  lines.erase(lines.begin() + 3);  // index 4
  lines[1] = "#too|short|\n";      // index 2, skipped
  lines.insert(lines.begin(), "Title\n");
  const CKIntegrityReport& report = Scan(Join(lines));
  // Lines: 1 title, 2 index 1, 3 skipped, 4 index 3, 5 index 5, 6 index 6.
  EXPECT_EQ(report.GetRecordCount(), 4);
  EXPECT_FALSE(report.HasEvidence(0));
  EXPECT_TRUE(report.HasFindings(0));  // the title line's nearest row
  EXPECT_TRUE(report.HasEvidence(1));  // index 3 after 1
  EXPECT_TRUE(report.HasEvidence(2));  // index 5 after 3
  EXPECT_FALSE(report.HasFindings(3));
  // Positions just outside the four records, at either end, answer false.
  EXPECT_FALSE(report.HasFindings(4));
  EXPECT_FALSE(report.HasFindings(-1));
  const CKFindingList& findings = report.GetFindings();
  // The title, the skipped line and the gaps before index 3 and index 5. Fatal, because the next
  // lines read element 1.
  ASSERT_EQ(findings.size(), 4u);
  EXPECT_EQ(findings[1].kind, FindingKind::kSkippedLine);
  EXPECT_EQ(findings[1].position, 1);  // line 3 lies between lines 2 and 4: the later row wins
}

TEST_F(IntegrityScanTest, CountsRecordsByStatusAndSumsGoodAmounts) {
  const CKIntegrityReport& report = Scan(Join(Generate(40, 5, 7)));
  EXPECT_EQ(report.GetRecordCount(), 40);
  EXPECT_EQ(report.GetBadCount(), 5u);
  EXPECT_EQ(report.GetStatusCount(1) + report.GetStatusCount(2), 5u);
  ASSERT_EQ(report.GetBadRecords().size(), 5u);
  EXPECT_EQ(report.GetBadRecords()[0].line, 7u);  // every 7th line is bad
  EXPECT_EQ(report.GetBadRecords()[0].position, 6);
  // Adds up the amounts independently from the loaded log, leaving out bad records. The check for
  // more than 0 keeps two empty sums from passing as equal.
  MoneySum sum = 0;
  for (int i = 0; i < m_log.GetCount(); ++i)
    if (m_log.GetStatus(i) == kLineGood) sum += m_log.GetAmountMicros(i);
  EXPECT_GT(sum, 0);
  EXPECT_TRUE(report.GetGoodAmount() == sum);
}

TEST_F(IntegrityScanTest, ChunksInFileOrderFindWhatTheWholeLogFinds) {
  const std::string bytes = Indexes({1, 2, 5, 6, 3, 9, 9, 10, 2, 11});
  Scan(bytes);
  const std::vector<std::string> whole = Texts(m_report);
  // The same records fed as recordsets of their own, with absolute line numbers.
  CKIntegrityScan scan;
  LineFields fields;
  size_t from = 0;
  uint64_t line = 1;
  for (uint64_t chunkEnd : {3u, 4u, 10u}) {
    CKRecordset chunk;
    for (; line <= chunkEnd; ++line) {
      // One past the line feed, so the line keeps its end, as in a file. Every line made by
      // Indexes ends with one, so the search succeeds.
      const size_t to = bytes.find('\n', from) + 1;
      const std::string_view read(bytes.data() + from, to - from);
      chunk.AddRecord(read, PrepareLine(read.data(), read.size(), fields), line);
      from = to;
    }
    scan.Add(chunk);
  }
  CKIntegrityReport chunked;
  scan.Finish(chunked);
  EXPECT_EQ(Texts(chunked), whole);
  // Guards against two empty lists passing as equal. The five are the gaps 3 to 4 and 7 to 8, the
  // step back to 3 and the repeats of 9 and 2.
  EXPECT_EQ(whole.size(), 5u);
}

// Every bad record and finding as text, in file order, the spilled findings included, then the
// counts.
std::vector<std::string> EveryEntry(const CKIntegrityReport& report) {
  std::vector<std::string> texts;
  // The walk returns false when it cannot deliver the entries, so a failed read fails the test
  // instead of giving a short list.
  EXPECT_TRUE(report.ForEachInFileOrder(
      [&](const BadRecord& bad) {
        texts.push_back("line " + std::to_string(bad.line) + ": " + BadRecordText(bad.status));
      },
      [&](const Finding& finding) { texts.push_back(Text(finding)); }));
  for (int k = 0; k < kFindingKindCount; ++k)
    texts.push_back(FindingCode(static_cast<FindingKind>(k)) + std::string(" count ") +
                    std::to_string(report.GetCount(static_cast<FindingKind>(k))));
  return texts;
}

// A log with much to find: gaps that later lines fill and gaps that stay, repeats, skipped and
// text lines, bad lines and overlapping sessions.
std::string BusyLog() {
  Lines lines = Generate(300, 5, 13);
  // Inserts at 290, 253 and so on down to 31, eight repeats in all. Going from the back leaves the
  // places still to come unmoved.
  for (int k = 290; k > 0; k -= 37) lines.insert(lines.begin() + k, lines[k - 5]);  // repeats
  // Elements 110 to 139 move to 100 and the ten before them end up at 130 to 139. The indexes jump
  // ahead, then step back and fill that gap.
  std::rotate(lines.begin() + 100, lines.begin() + 110, lines.begin() + 140);       // moved ahead
  lines.erase(lines.begin() + 200, lines.begin() + 204);                            // deleted
  for (int k = 250; k < 270; k += 2) lines[k] = " " + lines[k];  // skipped, each on its own
  lines.insert(lines.begin() + 20, "A title\n");
  lines.push_back("#short|\n");
  lines.push_back("Printed by the counter\n");
  // Indexes 400 and 401 leave a gap after the generated 300, and the second session lies within
  // the first on the same station.
  return Join(lines) + Session(400, "5", "2010/05/03 10:00:00", "2010/05/03 12:00:00", "2:00:00") +
         Session(401, "5", "2010/05/03 10:30:00", "2010/05/03 11:00:00", "0:30:00") + "Tail\n";
}

// The findings and bad records moved to temporary files come back as the same report, whatever
// the threshold.
TEST_F(IntegrityScanTest, SpilledFindingsReadBackAsTheWholeReport) {
  const std::string bytes = BusyLog();
  const std::vector<std::string> whole = EveryEntry(Scan(bytes));
  // Makes sure that thresholds 1, 2 and 7 really cause spilling, so that the loop compares more
  // than reports held in memory.
  ASSERT_GT(m_report.GetFindings().size(), 20u);
  for (size_t threshold : {size_t{1}, size_t{2}, size_t{7}, kSpillBlock + 1}) {
    CKIntegrityScan scan;
    // Set before the first Add, so that the limit holds for the whole scan.
    scan.SetSpillThreshold(threshold);
    scan.Add(m_log);
    CKIntegrityReport spilled;
    scan.Finish(spilled);
    EXPECT_EQ(spilled.GetSpillError(), 0);
    // Spilling is expected exactly when there are more findings than the threshold, so the largest
    // threshold may pass without any.
    EXPECT_EQ(spilled.GetSpilledCount() != 0, threshold < m_report.GetFindings().size())
        << threshold;
    EXPECT_EQ(EveryEntry(spilled), whole) << "threshold " << threshold;
    EXPECT_LT(spilled.GetBadRecords().size(), threshold) << "bad records held in memory";
    // A report to write out marks no rows: a byte per record would grow with the log.
    for (int position = 0; position < m_log.GetCount(); ++position)
      ASSERT_FALSE(spilled.HasFindings(position) || spilled.HasEvidence(position)) << position;
  }
  // The ordinary report of the same log does mark rows, so the absence of marks above comes from
  // spilling and not from the log.
  EXPECT_TRUE(m_report.HasFindings(250));
}

// The rows a report marks: "f" for a finding, "e" for evidence, "." for neither.
std::string Marks(const CKIntegrityReport& report) {
  // Evidence wins over a plain finding, so a row that has both shows "e".
  std::string marks;
  for (int position = 0; position < report.GetRecordCount(); ++position)
    marks += report.HasEvidence(position) ? 'e' : report.HasFindings(position) ? 'f' : '.';
  return marks;
}

// A log that grows while it is shown is scanned on from where the scan stopped, through the
// lines that have their line feed: each snapshot, which also takes a last line cut short, is the
// report a scan of the whole log gives, marks and all. The log grows by whole lines and by parts
// of lines.
TEST_F(IntegrityScanTest, GrowingLogScannedOnGivesTheReportOfAWholeScan) {
  const std::string bytes = BusyLog();
  const std::vector<std::string> loadedWhole = EveryEntry(Scan(bytes));
  const std::string path = (m_dir / "growing.log").string();
  for (const bool wholeLines : {true, false}) {
    for (const size_t parts : {2u, 7u}) {
      SCOPED_TRACE(testing::Message() << parts << (wholeLines ? " whole" : " cut") << " parts");
      // Empties what the round before left, and makes the file in the first round, since Load
      // needs one to open.
      std::ofstream(path, std::ios::binary | std::ios::trunc).flush();
      CKRLog log;
      ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
      CKIntegrityScan scan;
      CKIntegrityScan::Position scanned;
      size_t written = 0;
      for (size_t part = 1; part <= parts; ++part) {
        size_t end = part == parts ? bytes.size() : bytes.size() * part / parts;
        // Moves the end to just after the next line feed. One always follows, because the log ends
        // with a line feed and only parts before the last come here.
        if (wholeLines && part != parts) end = bytes.find('\n', end) + 1;
        std::ofstream(path, std::ios::binary | std::ios::app)
            << bytes.substr(written, end - written);
        written = end;
        CKRLog tail;
        ASSERT_EQ(tail.LoadTail(path.c_str(), log), kLoadOk);
        log.AppendTail(tail);
        // Scans on from the last position up to the lines that are complete, and returns where to
        // go on. A line still being written is left for a later round, when its remaining bytes
        // have arrived.
        scanned = scan.Add(log, scanned, log.GetSource().lineFeeds);
        CKIntegrityReport snapshot;
        // Must leave the scan itself unchanged, since the next round goes on with it. The extra
        // snapshot after the loop, with no Add in between, has to match as well.
        scan.Snapshot(snapshot, log, scanned);
        CKIntegrityReport whole;
        ScanIntegrity(log, whole);
        EXPECT_EQ(EveryEntry(snapshot), EveryEntry(whole)) << "part " << part;
        EXPECT_EQ(Marks(snapshot), Marks(whole)) << "part " << part;
      }
      CKIntegrityReport last;
      scan.Snapshot(last, log, scanned);
      EXPECT_EQ(EveryEntry(last), loadedWhole);
    }
  }
}

// A log whose every record is bad, with more of them than one block of the temporary file.
TEST_F(IntegrityScanTest, ManyBadRecordsReadBackAcrossBlocksOfTheirFile) {
  const std::vector<std::string> whole =
      EveryEntry(Scan(Join(Generate(2 * kSpillBlock + 7, 9, 1))));
  // Fatal, because with fewer bad records the comparison below would no longer cross blocks.
  ASSERT_EQ(m_report.GetBadCount(), 2 * kSpillBlock + 7);
  CKIntegrityScan scan;
  scan.SetSpillThreshold(1000);
  scan.Add(m_log);
  CKIntegrityReport spilled;
  scan.Finish(spilled);
  EXPECT_LT(spilled.GetBadRecords().size(), 1000u);
  EXPECT_EQ(EveryEntry(spilled), whole);
}

TEST_F(IntegrityScanTest, TemporaryFileThatCannotBeMadeIsReported) {
  Scan(BusyLog());
  const char* saved = getenv("TMPDIR");
  // Copied because setenv may invalidate the text that getenv points to. Later the old pointer is
  // only tested for null, to tell whether the variable was set.
  const std::string before = saved ? saved : "";
  setenv("TMPDIR", (m_dir / "no-such-folder").c_str(), 1);
  CKIntegrityScan scan;
  // The lowest threshold makes the scan need a temporary file, which cannot be created in a folder
  // that does not exist.
  scan.SetSpillThreshold(1);
  scan.Add(m_log);
  CKIntegrityReport spilled;
  scan.Finish(spilled);
  // Restored before the checks, so that later tests in this process find the usual folder even
  // when one of them fails.
  saved ? setenv("TMPDIR", before.c_str(), 1) : unsetenv("TMPDIR");
  EXPECT_EQ(spilled.GetSpillError(), ENOENT);
  EXPECT_FALSE(spilled.ForEachInFileOrder([](const BadRecord&) {}, [](const Finding&) {}));
  // The counts are complete even though the entries themselves could not be stored.
  EXPECT_EQ(spilled.GetCount(FindingKind::kIndexDuplicate),
            m_report.GetCount(FindingKind::kIndexDuplicate));
}

// Clean generated logs, also with bad lines and CR LF line ends: nothing to find.
TEST_F(IntegrityScanTest, CleanGeneratedLogsHoldNoFinding) {
  for (uint64_t seed : {1u, 2u, 3u, 7u, 11u, 42u}) {
    // The seed also sets how often a line is bad: with seed 1 every line is, with 42 every 42nd.
    const CKIntegrityReport& report = Scan(Join(Generate(400, seed, seed, seed + 1)));
    // The message is built only when the check fails. Then there is at least one finding, so
    // element 0 exists.
    EXPECT_EQ(report.GetFindings().size(), 0u) << "seed " << seed << ": " << Texts(report)[0];
  }
}

}  // namespace
