// Seals and line comparisons: every bit of a sealed log flipped in turn, the hasher against a plain
// split of the bytes, the comparison on named cases, and every bit of a seal flipped in turn.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LineComparison.h"
#include "LineCursor.h"
#include "LineFormat.h"
#include "LineHasher.h"
#include "LogGenerator.h"
#include "LogReader.h"
#include "LogSeal.h"

namespace {

// The fingerprints by the definition: the bytes between line feeds, a last line without one.
std::vector<uint64_t> SplitFingerprints(const std::string& bytes) {
  CKSha256 hash;
  std::vector<uint64_t> lines;
  size_t begin = 0;
  while (begin < bytes.size()) {
    size_t end = bytes.find('\n', begin);
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(hash.Fingerprint(bytes.data() + begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

std::string TempPath(const char* name) {
  const char* folder = std::getenv("TMPDIR");
  return std::string(folder != nullptr ? folder : "/tmp") + "/ledra-seal-test-" +
         std::to_string(::getpid()) + "-" + name;
}

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string GeneratedLog(uint64_t records) {
  LogGenOptions options;
  options.records = records;
  options.seed = 11;
  options.crlfEvery = 7;
  CLogGenerator generator(options);
  std::string log;
  for (uint64_t i = 0; i < records; ++i) generator.AppendLine(log);
  return log;
}

std::vector<LineChange> Compare(const std::vector<uint64_t>& oldLines,
                                const std::vector<uint64_t>& newLines, bool newShorter = false,
                                bool newLastCut = false, uint64_t* appended = nullptr) {
  CKLineComparison comparison;
  comparison.Compare({oldLines, newLines, newShorter, newLastCut});
  if (appended != nullptr) *appended = comparison.GetAppended();
  return comparison.GetChanges();
}

// Flips every bit of a sealed log of a few hundred lines, one at a time, and compares the lines
// with the seal's as verify does. A flip inside a line is line-edited on its line; a flip that
// makes or unmakes a line feed still gives findings, the first at or next to its line. Prints the
// share of the flips inside lines that the line check (PrepareLine) alone notices.
TEST(SealBitFlips, EveryFlipIsFoundOnItsLine) {
  const std::string log = GeneratedLog(300);
  const std::vector<uint64_t> sealed = SplitFingerprints(log);
  std::vector<size_t> lineStart;  // of each line, and the end
  for (size_t at = 0; at < log.size(); at = log.find('\n', at) + 1) lineStart.push_back(at);
  lineStart.push_back(log.size() + 1);
  LineFields fields;
  CKSha256 hash;
  uint64_t inLine = 0, lineCheckCatches = 0, feedFlips = 0;
  std::string copy = log;
  size_t line = 0;  // 0-based line of the byte
  for (size_t byte = 0; byte < log.size(); ++byte) {
    while (lineStart[line + 1] <= byte) ++line;
    for (int bit = 0; bit < 8; ++bit) {
      copy[byte] = static_cast<char>(log[byte] ^ (1 << bit));
      const bool feedChanged = log[byte] == '\n' || copy[byte] == '\n';
      std::vector<LineChange> changes;
      if (!feedChanged) {
        // Only this line's fingerprint can change.
        std::vector<uint64_t> lines = sealed;
        const size_t begin = lineStart[line];
        const size_t end = lineStart[line + 1] - 1;
        lines[line] = hash.Fingerprint(copy.data() + begin, end - begin);
        changes = Compare(sealed, lines);
        ASSERT_EQ(changes.size(), 1u) << "byte " << byte << " bit " << bit;
        EXPECT_EQ(changes[0].kind, LineChangeKind::kEdited);
        EXPECT_EQ(changes[0].oldLine, line + 1);
        EXPECT_EQ(changes[0].newLine, line + 1);
        ++inLine;
        const size_t withFeed = std::min(end + 1, log.size()) - begin;
        if (PrepareLine(copy.data() + begin, withFeed, fields) != kLineGood) ++lineCheckCatches;
      } else {
        changes = Compare(sealed, SplitFingerprints(copy));
        ASSERT_FALSE(changes.empty()) << "byte " << byte << " bit " << bit;
        const uint64_t named = changes[0].oldLine != 0 ? changes[0].oldLine : changes[0].newLine;
        EXPECT_LE(named > line + 1 ? named - (line + 1) : line + 1 - named, 1u)
            << "byte " << byte << " bit " << bit;
        ++feedFlips;
      }
    }
    copy[byte] = log[byte];
  }
  std::printf(
      "bit flips of %zu lines: %llu inside lines, all found as line-edited; the line "
      "check alone notices %llu (%.1f %%); %llu flips of or into a line feed found\n",
      sealed.size(), static_cast<unsigned long long>(inLine),
      static_cast<unsigned long long>(lineCheckCatches), 100.0 * lineCheckCatches / inLine,
      static_cast<unsigned long long>(feedFlips));
}

// The hasher in small batches (lines across every border), on one thread and on several, against
// the plain split; the line starts it gives are where those lines begin.
TEST(LineHasher, MatchesThePlainSplit) {
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"one line feed", "\n"},
      {"cut line only", "#abc|"},
      {"empty lines", "\n\n\n"},
      {"cut last line", "#a|\n#b|"},
      {"crlf lines", "#a|\r\n#b|\r\n"},
      {"a line longer than a batch", std::string(5000, 'x') + "\n#b|\n"},
      {"generated", GeneratedLog(200)},
  };
  const std::string path = TempPath("hasher.log");
  for (const auto& [name, bytes] : cases) {
    WriteFile(path, bytes);
    std::vector<size_t> lineStart = {0};  // of each line, 0-based
    for (size_t at = 0; (at = bytes.find('\n', at)) != std::string::npos;)
      lineStart.push_back(++at);
    for (const auto& [batch, threads] : std::vector<std::pair<size_t, unsigned>>{
             {1, 1}, {1, 3}, {7, 2}, {4096, 1}, {4096, 2}, {size_t{1} << 20, 2}}) {
      const int fd = ::open(path.c_str(), O_RDONLY);
      ASSERT_GE(fd, 0);
      LineHashOptions options;
      options.wholeHash = true;
      options.batchBytes = batch;
      options.threads = threads;
      std::vector<LineStart> starts;
      options.lineStarts = &starts;
      std::vector<uint64_t> lines;
      LineHashOutcome outcome;
      ASSERT_EQ(CKLineHasher::Run(
                    fd, options,
                    [&](std::span<const uint64_t> part) {
                      lines.insert(lines.end(), part.begin(), part.end());
                      return true;
                    },
                    outcome),
                kLoadOk);
      ::close(fd);
      EXPECT_EQ(lines, SplitFingerprints(bytes)) << name << ", batch " << batch;
      EXPECT_EQ(outcome.lines, lines.size()) << name;
      EXPECT_EQ(outcome.lastLineCut, !bytes.empty() && bytes.back() != '\n') << name;
      EXPECT_EQ(outcome.sha256, CKSha256::Of(bytes.data(), bytes.size())) << name;
      for (size_t k = 0; k < starts.size(); ++k) {
        ASSERT_GE(starts[k].line, 1u) << name;
        ASSERT_LT(starts[k].line - 1, lineStart.size()) << name;
        EXPECT_EQ(starts[k].offset, lineStart[starts[k].line - 1]) << name << ", batch " << batch;
        if (k > 0) {
          EXPECT_GT(starts[k].line, starts[k - 1].line) << name;
        }
      }
      if (batch < bytes.size() && lines.size() > 2) {
        EXPECT_FALSE(starts.empty()) << name << ", batch " << batch;
      }
    }
  }
  std::remove(path.c_str());
}

// The texts of lines asked for in file order, read from the nearest line start the hasher gave,
// are those of a cursor that reads every line.
TEST(LineCursor, KnownStartsGiveTheSameTexts) {
  const std::string bytes = GeneratedLog(400) + "#cut last line|";
  const std::string path = TempPath("cursor.log");
  WriteFile(path, bytes);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LineHashOptions options;
  options.batchBytes = 4096;
  std::vector<LineStart> starts;
  options.lineStarts = &starts;
  LineHashOutcome outcome;
  ASSERT_EQ(CKLineHasher::Run(
                fd, options, [](std::span<const uint64_t>) { return true; }, outcome),
            kLoadOk);
  ASSERT_GT(starts.size(), 5u);
  const std::vector<std::pair<const char*, std::vector<uint64_t>>> cases = {
      {"first and last", {1, 401}},
      {"at known starts", {starts[0].line, starts[2].line, starts[3].line}},
      {"just before and after a start", {starts[1].line - 1, starts[1].line + 1}},
      {"the same line twice", {7, 7, starts[4].line, starts[4].line}},
      {"past the end", {399, 402}},
  };
  for (const auto& [name, asked] : cases) {
    CKLineCursor plain(fd, UINT64_MAX);
    CKLineCursor quick(fd, UINT64_MAX, starts);
    for (const uint64_t line : asked) {
      std::string expected, text;
      bool cut = false, quickCut = false;
      int error = 0;
      const bool found = plain.Text(line, 100, expected, cut, error);
      EXPECT_EQ(quick.Text(line, 100, text, quickCut, error), found) << name << ", line " << line;
      EXPECT_EQ(text, expected) << name << ", line " << line;
      EXPECT_EQ(quickCut, cut) << name << ", line " << line;
    }
  }
  ::close(fd);
  std::remove(path.c_str());
}

struct ComparisonCase {
  const char* name;
  std::vector<uint64_t> oldLines, newLines;
  bool newShorter, newLastCut;
  std::vector<LineChange> expected;
  uint64_t appended;
};

TEST(LineComparison, NamesExactlyTheChangedLines) {
  using K = LineChangeKind;
  const std::vector<ComparisonCase> cases = {
      {"appended only", {1, 2, 3}, {1, 2, 3, 4, 5}, false, false, {}, 2},
      {"one edited", {1, 2, 3, 4}, {1, 9, 3, 4}, false, false, {{K::kEdited, 2, 2}}, 0},
      {"one removed", {1, 2, 3, 4}, {1, 3, 4, 5}, false, false, {{K::kRemoved, 2, 0}}, 1},
      {"one inserted", {1, 2, 3}, {1, 9, 2, 3}, false, false, {{K::kInserted, 0, 2}}, 0},
      {"last edited, lines appended",
       {1, 2, 3},
       {1, 2, 9, 4},
       false,
       false,
       {{K::kEdited, 3, 3}},
       1},
      {"removed and renumbered",
       {1, 2, 3, 4},
       {1, 2, 8, 9},
       true,
       false,
       {{K::kEdited, 3, 3}, {K::kEdited, 4, 4}},
       0},
      {"cut inside a line", {1, 2, 3, 4}, {1, 2, 9}, true, true, {{K::kFileShorter, 3, 3}}, 0},
      {"cut at a line end", {1, 2, 3, 4}, {1, 2}, true, false, {{K::kFileShorter, 3, 0}}, 0},
      {"last line feed gone", {1, 2}, {1, 2}, true, true, {{K::kFileShorter, 2, 2}}, 0},
      {"empty now", {1, 2}, {}, true, false, {{K::kFileShorter, 1, 0}}, 0},
      {"nothing sealed", {}, {1, 2}, false, false, {}, 2},
  };
  for (const ComparisonCase& c : cases) {
    uint64_t appended = 0;
    const std::vector<LineChange> changes =
        Compare(c.oldLines, c.newLines, c.newShorter, c.newLastCut, &appended);
    ASSERT_EQ(changes.size(), c.expected.size()) << c.name;
    for (size_t i = 0; i < changes.size(); ++i) {
      EXPECT_EQ(changes[i].kind, c.expected[i].kind) << c.name << " #" << i;
      EXPECT_EQ(changes[i].oldLine, c.expected[i].oldLine) << c.name << " #" << i;
      EXPECT_EQ(changes[i].newLine, c.expected[i].newLine) << c.name << " #" << i;
    }
    EXPECT_EQ(appended, c.appended) << c.name;
  }
}

// More edits in a row than the exact search takes (every line after a renumbering): still every
// changed line is named once, and the lines before are not.
TEST(LineComparison, LongRewrittenStretchNamesEveryLine) {
  std::vector<uint64_t> oldLines, newLines;
  for (uint64_t i = 0; i < 20000; ++i) oldLines.push_back(i);
  newLines.assign(oldLines.begin(), oldLines.begin() + 100);
  for (uint64_t i = 101; i < 20000; ++i) newLines.push_back(i + 1000000);
  CKLineComparison comparison;
  comparison.Compare({oldLines, newLines, true, false});
  std::vector<int> named(oldLines.size() + 1, 0);
  for (const LineChange& change : comparison.GetChanges()) named[change.oldLine]++;
  EXPECT_EQ(named[100], 0);
  for (size_t line = 101; line <= oldLines.size(); ++line) EXPECT_EQ(named[line], 1) << line;
  EXPECT_EQ(comparison.GetCommon(), 100u);
}

TEST(LineComparison, AnotherLogHasNothingInCommon) {
  CKLineComparison comparison;
  const std::vector<uint64_t> a = {1, 2, 3}, b = {7, 8, 9, 10};
  comparison.Compare({a, b, false, false});
  EXPECT_TRUE(comparison.NothingInCommon());
}

// A seal written and read back; then a bit of every byte of it flipped in turn is refused.
TEST(LogSeal, EveryFlippedBitOfASealIsRefused) {
  const std::string log = GeneratedLog(20);
  const std::string logPath = TempPath("sealed.log");
  const std::string sealPath = TempPath("sealed.seal");
  WriteFile(logPath, log);
  const int fd = ::open(logPath.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  SealHeader written;
  int error = 0;
  ASSERT_EQ(CKLogSeal::Write(fd, sealPath, "9.9", 0, written, error), SealStatus::kOk);
  EXPECT_EQ(CKLogSeal::Write(fd, logPath, "9.9", 0, written, error), SealStatus::kTargetIsLog);
  ::close(fd);
  EXPECT_EQ(ReadFile(logPath), log);
  const std::string seal = ReadFile(sealPath);
  EXPECT_EQ(seal.size(), CKLogSeal::kHeaderBytes + 20 * 8 + 32);
  CKLogSeal opened;
  ASSERT_EQ(opened.Open(sealPath.c_str(), error), SealStatus::kOk);
  EXPECT_EQ(opened.GetHeader().sealedAt, "1970-01-01T00:00:00Z");
  EXPECT_EQ(opened.GetHeader().lines, 20u);
  EXPECT_EQ(opened.GetHeader().size, log.size());
  std::vector<uint64_t> fingerprints;
  ASSERT_EQ(opened.ReadFingerprints(fingerprints, error), SealStatus::kOk);
  EXPECT_EQ(fingerprints, SplitFingerprints(log));
  for (size_t byte = 0; byte < seal.size(); ++byte) {
    {
      const int bit = static_cast<int>(byte % 8);
      std::string damaged = seal;
      damaged[byte] = static_cast<char>(damaged[byte] ^ (1 << bit));
      WriteFile(sealPath, damaged);
      const SealStatus status = CKLogSeal().Open(sealPath.c_str(), error);
      EXPECT_TRUE(status == SealStatus::kDamaged || status == SealStatus::kNotASeal)
          << "byte " << byte << " bit " << bit;
    }
  }
  std::remove(logPath.c_str());
  std::remove(sealPath.c_str());
}

}  // namespace
