// The audit report made from a stream and from a loaded, scanned log must say the same, member
// for member, on every golden log and the sample.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "AuditReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"

namespace {

// Runs when the tests are registered, not inside a test. The directory's order is unspecified, so
// test names come from the file names and not from positions.
std::vector<std::string> Logs() {
  std::vector<std::string> logs;
  for (const auto& entry : std::filesystem::directory_iterator(LEDRA_CLI_CASES))
    if (entry.path().extension() == ".log") logs.push_back(entry.path().string());
  logs.push_back(std::string(LEDRA_SOURCE_DIR) + "/samples/shop.log");
  return logs;
}

void ExpectSameLines(const std::vector<AuditLine>& a, const std::vector<AuditLine>& b) {
  // Sizes come first, so that the loop can't index past the end of `b`. A failed ASSERT leaves
  // only this helper; the calling test goes on.
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    SCOPED_TRACE("listed line " + std::to_string(i));
    EXPECT_EQ(a[i].line, b[i].line);
    EXPECT_EQ(a[i].hasIndex, b[i].hasIndex);
    EXPECT_EQ(a[i].index, b[i].index);
    EXPECT_EQ(a[i].evidence, b[i].evidence);
    EXPECT_EQ(a[i].code, b[i].code);
    EXPECT_EQ(a[i].detail, b[i].detail);
    EXPECT_EQ(a[i].text, b[i].text);
  }
}

void ExpectSameSums(const TotalsSums& a, const TotalsSums& b) {
  EXPECT_EQ(a.records, b.records);
  EXPECT_EQ(a.good, b.good);
  EXPECT_EQ(a.bad, b.bad);
  EXPECT_TRUE(a.amount == b.amount);
  EXPECT_TRUE(a.badAmount == b.badAmount);
  EXPECT_EQ(a.durationSeconds, b.durationSeconds);
}

class BothEntries : public testing::TestWithParam<std::string> {};

TEST_P(BothEntries, SayTheSame) {
  const std::string& path = GetParam();
  CKAuditReport::Options options;
  // A fixed time and version keep the clock and the build out of the reports; both builds get the
  // same options.
  options.reportTime = 1'700'000'000;
  options.ledraVersion = "test";
  options.maxListed = 5;  // small, so that the golden logs' lists are capped too
  CKAuditReport streamed;
  int error = 0;
  ASSERT_EQ(streamed.Build(path, options, error), AuditStatus::kOk) << std::strerror(error);
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  CKIntegrityReport integrity;
  // The scan has to fill `integrity` before the second Build reads it, and it takes the bounds
  // from the same options, so that both reports judge by the same limits.
  ScanIntegrity(log, integrity, options.bounds);
  CKAuditReport loaded;
  ASSERT_EQ(loaded.Build(path, log, integrity, options, error), AuditStatus::kOk);

  const AuditCover& a = streamed.GetCover();
  const AuditCover& b = loaded.GetCover();
  EXPECT_EQ(a.fileSize, std::filesystem::file_size(path));
  EXPECT_EQ(a.fileSize, b.fileSize);
  // Compared as hex text, so that a failure prints readable digests.
  EXPECT_EQ(CKSha256::Hex(a.sha256), CKSha256::Hex(b.sha256));
  EXPECT_EQ(a.firstStart.has_value(), b.firstStart.has_value());
  EXPECT_EQ(a.lastStart.has_value(), b.lastStart.has_value());
  const AuditSummary& s = streamed.GetSummary();
  const AuditSummary& t = loaded.GetSummary();
  EXPECT_EQ(s.records, t.records);
  EXPECT_EQ(s.good, t.good);
  EXPECT_EQ(s.checksumMismatch, t.checksumMismatch);
  EXPECT_EQ(s.lengthMismatch, t.lengthMismatch);
  EXPECT_TRUE(s.goodAmount == t.goodAmount);
  EXPECT_EQ(s.findings, t.findings);
  EXPECT_EQ(s.missingIndexes, t.missingIndexes);
  ExpectSameLines(streamed.GetFindings(), loaded.GetFindings());
  ExpectSameLines(streamed.GetBadLines(), loaded.GetBadLines());
  EXPECT_LE(streamed.GetFindings().size(), options.maxListed);
  // The cap may shorten the list but not lose the count: with 12 findings and 5 listed, 7 must be
  // reported as not listed. The bad lines below follow the same rule.
  EXPECT_EQ(streamed.GetFindings().size() + streamed.GetFindingsNotListed(),
            s.evidence + s.notices);
  EXPECT_EQ(streamed.GetBadLines().size() + streamed.GetBadLinesNotListed(),
            s.lengthMismatch + s.checksumMismatch);
  for (const TotalsKey key : {TotalsKey::kShift, TotalsKey::kEmployee, TotalsKey::kDay}) {
    const auto& x = streamed.GetTotals(key);
    const auto& y = loaded.GetTotals(key);
    // Groups are compared by position, so both builds must also give them in the same order.
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].key[0], y[i].key[0]);
      EXPECT_EQ(x[i].label[0], y[i].label[0]);
      ExpectSameSums(x[i].sums, y[i].sums);
    }
  }
  ExpectSameSums(streamed.GetTotal(), loaded.GetTotal());
  ASSERT_EQ(streamed.GetDays().size(), loaded.GetDays().size());
  // Strictly rising dates rule out duplicates as well as disorder. Starting at 1 leaves nothing to
  // compare for an empty list or a single day.
  for (size_t i = 1; i < streamed.GetDays().size(); ++i)
    EXPECT_LT(streamed.GetDays()[i - 1].date, streamed.GetDays()[i].date);
  EXPECT_FALSE(streamed.GetComparison().has_value());
}

INSTANTIATE_TEST_SUITE_P(AuditReport, BothEntries, testing::ValuesIn(Logs()),
                         [](const testing::TestParamInfo<std::string>& info) {
                           std::string name = std::filesystem::path(info.param).stem().string();
                           // GoogleTest takes only letters, digits and underscores here, so "a-b"
                           // becomes "a_b". Names must also be unique: two logs whose stems differ
                           // only in replaced characters would clash. The cast matters because
                           // isalnum is undefined for negative char values.
                           for (char& c : name)
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

TEST(AuditReport, MissingFileIsCannotRead) {
  CKAuditReport report;
  int error = 0;
  // The file is missing, so Build must return its own status and also pass the system's error code
  // out through `error`.
  EXPECT_EQ(report.Build("/nonexistent/usage.log", {}, error), AuditStatus::kCannotRead);
  EXPECT_EQ(error, ENOENT);
}

}  // namespace
