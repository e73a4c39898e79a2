// The packed finding list gives back every finding as it was pushed, by position and in order,
// across blocks and pages, and a rewrite keeps and changes exactly what it is told to.

#include <gtest/gtest.h>

#include <cstdint>
#include <tuple>
#include <vector>

#include "FindingList.h"

namespace {

bool Same(const Finding& a, const Finding& b) {
  return std::tie(a.line, a.a, a.b, a.position, a.index, a.kind, a.reason, a.ofRecord) ==
         std::tie(b.line, b.a, b.b, b.position, b.index, b.kind, b.reason, b.ofRecord);
}

Finding Make(uint64_t line, FindingKind kind, int32_t position, uint32_t index, uint64_t a,
             uint64_t b, uint8_t reason, bool ofRecord) {
  Finding finding;
  finding.line = line;
  finding.kind = kind;
  finding.position = position;
  finding.index = index;
  finding.a = a;
  finding.b = b;
  finding.reason = reason;
  finding.ofRecord = ofRecord;
  return finding;
}

// Findings as a scan makes them, with the awkward values among them: a whole-file finding on
// line 0, no position, the largest numbers, steps back in line, position and Index, steps of one
// that wrap.
std::vector<Finding> Findings(size_t count) {
  using K = FindingKind;
  const std::vector<Finding> awkward = {
      Make(0, K::kNoRecords, -1, 0, 12, 0, 0, false),
      Make(UINT64_MAX, K::kAmountUnreadable, INT32_MAX, UINT32_MAX, UINT64_MAX, UINT64_MAX, 0xff,
           true),
      Make(3, K::kTextLine, -1, 0, 0, 7, 0, false),
      Make(2, K::kDurationImplausible, INT32_MIN, 1, 1, 0, 0, true),
      Make(1, K::kIndexBackwards, 0, 0, 0x8000000000000000u, 1, 0, true),
      // A value far from the other where it is kept as their difference; steps of exactly one
      // that wrap around.
      Make(5, K::kDurationMismatch, 100, 200, 0, UINT64_MAX, 0, true),
      Make(6, K::kDurationMismatch, 101, 201, UINT64_MAX, 0, 0, true),
      Make(UINT64_MAX, K::kIndexGap, INT32_MAX - 1, UINT32_MAX, 1, 2, 0, true),
      Make(0, K::kEndBeforeStart, INT32_MAX, 0, 5, 3, 0, true),
      Make(1, K::kStationOverlap, INT32_MIN, 1, 9, 8, 0, true),
  };
  std::vector<Finding> findings;
  uint64_t line = 10;
  uint32_t index = 1000;
  for (size_t k = 0; findings.size() < count; ++k) {
    if (k % 97 == 5) {
      for (const Finding& finding : awkward) findings.push_back(finding);
      continue;
    }
    line += 1 + k % 3;
    index += k % 11 == 0 ? 40 : 1;
    findings.push_back(Make(line, static_cast<K>(k % kFindingKindCount),
                            static_cast<int32_t>(k / 2), index, (k * 7919) % 20000,
                            (k * 104729) % 20000, static_cast<uint8_t>(k % 3), k % 5 != 0));
  }
  findings.resize(count);
  return findings;
}

}  // namespace

TEST(FindingList, GivesBackWhatWasPushed) {
  // Counts around a block's size, and enough to fill several pages.
  for (const size_t count :
       {size_t{0}, size_t{1}, CKFindingList::kBlockFindings - 1, CKFindingList::kBlockFindings,
        CKFindingList::kBlockFindings + 1, size_t{40000}}) {
    const std::vector<Finding> findings = Findings(count);
    CKFindingList list;
    for (const Finding& finding : findings) list.push_back(finding);
    ASSERT_EQ(list.size(), count);
    EXPECT_EQ(list.empty(), count == 0);
    size_t k = 0;
    for (const Finding& finding : list) {
      ASSERT_LT(k, count);
      ASSERT_TRUE(Same(finding, findings[k])) << "in order, " << k << " of " << count;
      ++k;
    }
    EXPECT_EQ(k, count);
    for (size_t at = 0; at < count; at += 1 + at % 13)
      ASSERT_TRUE(Same(list[at], findings[at])) << "by position, " << at << " of " << count;
    const CKFindingList copy = list;
    EXPECT_EQ(copy.size(), count);
    if (count > 0) {
      EXPECT_TRUE(Same(list.back(), findings.back()));
      EXPECT_TRUE(Same(copy[count - 1], findings.back()));
    }
  }
}

// A copy shares the pages it was made from: either list going on must not change the other,
// wherever the copy was made (inside a page, at a block's start, several pages in).
TEST(FindingList, CopiesGoOnApart) {
  const std::vector<Finding> mine = Findings(30000);
  std::vector<Finding> theirs = Findings(30000);
  for (Finding& finding : theirs) {
    finding.a += 5;
    finding.kind = FindingKind::kTextLine;
  }
  for (const size_t at : {size_t{1}, CKFindingList::kBlockFindings, size_t{6001}, size_t{20000}}) {
    CKFindingList list;
    for (size_t k = 0; k < at; ++k) list.push_back(mine[k]);
    CKFindingList copy = list;
    CKFindingList assigned;
    assigned = list;
    for (size_t k = at; k < mine.size(); ++k) {
      list.push_back(mine[k]);
      copy.push_back(theirs[k]);
    }
    ASSERT_EQ(list.size(), mine.size());
    ASSERT_EQ(copy.size(), mine.size());
    ASSERT_EQ(assigned.size(), at);
    for (size_t k = 0; k < mine.size(); ++k) {
      ASSERT_TRUE(Same(list[k], mine[k])) << "the list at " << k << ", copied at " << at;
      ASSERT_TRUE(Same(copy[k], k < at ? mine[k] : theirs[k]))
          << "the copy at " << k << ", copied at " << at;
      if (k < at) {
        ASSERT_TRUE(Same(assigned[k], mine[k]));
      }
    }
  }
}

TEST(FindingList, PacksANoticePerLineInFewBytes) {
  CKFindingList list;
  for (uint32_t k = 1; k <= 100000; ++k)
    list.push_back(Make(k, FindingKind::kDurationMismatch, static_cast<int32_t>(k - 1), k,
                        3600 + k % 7000, 3000 + k % 9000, 0, true));
  // The head and the two values; the steps of line, position and Index take nothing.
  EXPECT_LE(list.GetBytes(), size_t{100000} * 7);
}

// A rewrite that changes a late finding packs anew from there; the list it was copied from keeps
// the findings it shared.
TEST(FindingList, RewriteOfACopyLeavesTheOriginal) {
  const std::vector<Finding> findings = Findings(20000);
  CKFindingList original;
  for (const Finding& finding : findings) original.push_back(finding);
  for (const size_t late : {size_t{0}, size_t{15000}, findings.size() - 1}) {
    CKFindingList copy = original;
    size_t call = 0;
    copy.Rewrite([&](Finding& finding) {
      const size_t k = call++;
      if (k == late) finding.a += 1;
      return k != late + 1;
    });
    ASSERT_EQ(call, findings.size());
    ASSERT_EQ(copy.size(), late + 1 < findings.size() ? findings.size() - 1 : findings.size());
    size_t k = 0;
    for (const Finding& finding : copy) {
      Finding expected = findings[k < late + 1 ? k : k + 1];
      if (k == late) expected.a += 1;
      ASSERT_TRUE(Same(finding, expected)) << "changed at " << late << ", " << k;
      ++k;
    }
    k = 0;
    for (const Finding& finding : original) ASSERT_TRUE(Same(finding, findings[k++]));
  }
}

TEST(FindingList, RewriteKeepsAndChangesWhatItIsTold) {
  const std::vector<Finding> findings = Findings(20000);
  const std::vector<std::pair<const char*, bool (*)(Finding&)>> cases = {
      {"keeps all", [](Finding&) { return true; }},
      {"keeps none", [](Finding&) { return false; }},
      {"keeps every third", [](Finding& f) { return f.line % 3 == 0; }},
      {"widens the values",
       [](Finding& f) {
         f.a = f.a * 1000 + 127;
         f.b = UINT64_MAX - f.b;
         return f.kind != FindingKind::kTextLine;
       }},
  };
  for (const auto& [name, keep] : cases) {
    CKFindingList list;
    for (const Finding& finding : findings) list.push_back(finding);
    std::vector<Finding> expected;
    for (Finding finding : findings)
      if (keep(finding)) expected.push_back(finding);
    list.Rewrite(keep);
    ASSERT_EQ(list.size(), expected.size()) << name;
    size_t k = 0;
    for (const Finding& finding : list) ASSERT_TRUE(Same(finding, expected[k++])) << name << k;
    // The list goes on after a rewrite.
    list.push_back(findings[5]);
    EXPECT_TRUE(Same(list.back(), findings[5])) << name;
  }
}
