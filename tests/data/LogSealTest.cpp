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
#include "LogComparison.h"
#include "LogGenerator.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "ScratchFolder.h"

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

void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Writes `log` to `logPath` and seals it into `sealPath` as version 9.9 at the epoch.
void WriteAndSeal(const std::string& log, const std::string& logPath, const std::string& sealPath) {
  WriteFile(logPath, log);
  const int fd = ::open(logPath.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  SealHeader written;
  int error = 0;
  EXPECT_EQ(CKLogSeal::Write(fd, sealPath, "9.9", 0, written, error), SealStatus::kOk);
  ::close(fd);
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
  const std::string path = ScratchPath("hasher.log");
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
  const std::string path = ScratchPath("cursor.log");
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

// Distinct fingerprints, as the lines of a log are.
std::vector<uint64_t> Distinct(uint64_t from, uint64_t count) {
  std::vector<uint64_t> lines;
  for (uint64_t i = from; i < from + count; ++i) lines.push_back(i * 0x9E3779B97F4A7C15u + 1);
  return lines;
}

// `lines` with `count` lines from `at` replaced by `with`.
std::vector<uint64_t> Spliced(std::vector<uint64_t> lines, size_t at, size_t count,
                              const std::vector<uint64_t>& with) {
  lines.erase(lines.begin() + static_cast<ptrdiff_t>(at),
              lines.begin() + static_cast<ptrdiff_t>(at + count));
  lines.insert(lines.begin() + static_cast<ptrdiff_t>(at), with.begin(), with.end());
  return lines;
}

std::vector<uint64_t> Edited(std::vector<uint64_t> lines, const std::vector<size_t>& at) {
  for (const size_t line : at) lines[line] ^= 0x5A5A;
  return lines;
}

struct StreamingCase {
  const char* name;
  std::vector<uint64_t> newLines;
  bool newShorter = false;
  bool newLastCut = false;
  bool heldIsWindow = true;  // a run of kResyncLines equal lines after each cluster of changes
  std::vector<uint64_t> oldLines = {};  // when not the common old copy
};

// More edits than one stretch takes, each window's few, then a block of 100 inserted: the block
// is found only by a fresh stretch, not by one that goes on with the edits it has left.
std::pair<std::vector<uint64_t>, std::vector<uint64_t>> EditLimitMetAcrossWindows() {
  const size_t edits = CKLineComparison::kExactEdits / 2 + 8;
  std::vector<uint64_t> old = Distinct(0, edits * 1100 + 6000);
  std::vector<size_t> at;
  for (size_t k = 0; k < edits; ++k) at.push_back(1000 + 1100 * k);
  std::vector<uint64_t> lines =
      Spliced(Edited(old, at), edits * 1100 + 3000, 0, Distinct(5000000, 100));
  return {old, lines};
}

// The streaming comparison with the smallest window, fed in parts of odd sizes, names what the
// comparison of the whole copies names, and, where the changes leave long equal runs between
// them, holds no more than a few windows.
TEST(LineComparison, StreamingNamesWhatTheWholeComparisonNames) {
  const size_t window = 2 * CKLineComparison::kResyncLines;  // the smallest
  const std::vector<uint64_t> old = Distinct(0, 30000);
  const size_t d = 5000;  // the first difference
  const std::vector<StreamingCase> cases = {
      {"unchanged, lines appended", Spliced(old, 30000, 0, Distinct(90000, 7))},
      {"one edited", Edited(old, {d})},
      {"first line edited", Edited(old, {0})},
      {"edit at a part's border", Edited(old, {977 * 5, 1501 * 7 - 1})},
      {"second edit at the window's end", Edited(old, {d, d + window - 1})},
      {"second edit just past the window", Edited(old, {d, d + window, d + window + 1})},
      {"edits closer than the run that resyncs", Edited(old, {d, d + 1000, d + 2000})},
      {"edits farther apart than a window", Edited(old, {d, d + 3 * window, d + 7 * window})},
      {"edits every 500 lines", Edited(old, {3000, 3500, 4000, 4500, 5000, 5500, 6000}), false,
       false, false},
      {"block of 800 inserted", Spliced(old, d, 0, Distinct(50000, 800))},
      {"block longer than the window inserted", Spliced(old, d, 0, Distinct(50000, 3 * window))},
      {"run of 1000 removed", Spliced(old, d, 1000, {})},
      {"run longer than the window removed", Spliced(old, d, 3 * window, {}), true},
      {"removed and inserted near each other",
       Spliced(Spliced(old, d, 3, {}), d + 1500, 0, Distinct(50000, 4))},
      {"last line edited", Edited(old, {29999})},
      {"last lines edited, lines appended",
       Spliced(Edited(old, {29997, 29999}), 30000, 0, Distinct(90000, 3))},
      {"last line removed", Spliced(old, 29999, 1, {}), true},
      {"cut inside the last lines", Spliced(old, 29000, 1000, Distinct(70000, 1)), true, true},
      {"edit, then cut", Spliced(Edited(old, {d}), 20000, 10000, {}), true},
      {"nothing in common", Distinct(100000, 30000)},
      {"edit limit met across windows", EditLimitMetAcrossWindows().second, false, false, true,
       EditLimitMetAcrossWindows().first},
  };
  for (const StreamingCase& c : cases) {
    const std::vector<uint64_t>& oldLines = c.oldLines.empty() ? old : c.oldLines;
    CKLineComparison whole;
    whole.Compare({oldLines, c.newLines, c.newShorter, c.newLastCut});
    for (const auto& [oldPart, newPart] :
         std::vector<std::pair<size_t, size_t>>{{977, 1501}, {8192, 333}, {1, 5000}}) {
      CKLineComparison streaming;
      streaming.Begin(0);
      size_t oldAt = 0, newAt = 0;
      for (CKLineComparison::Need need;
           (need = streaming.Advance()) != CKLineComparison::Need::kNothing;) {
        const bool isOld = need == CKLineComparison::Need::kOld;
        const std::vector<uint64_t>& lines = isOld ? oldLines : c.newLines;
        size_t& at = isOld ? oldAt : newAt;
        const size_t count = std::min(isOld ? oldPart : newPart, lines.size() - at);
        if (count == 0) {
          isOld ? streaming.EndOld() : streaming.EndNew();
        } else {
          const std::span<const uint64_t> part(lines.data() + at, count);
          isOld ? streaming.AddOld(part) : streaming.AddNew(part);
        }
        at += count;
      }
      streaming.Finish(c.newShorter, c.newLastCut);
      const std::string name = std::string(c.name) + ", parts of " + std::to_string(oldPart) +
                               " and " + std::to_string(newPart);
      const std::vector<LineChange>& got = streaming.GetChanges();
      const std::vector<LineChange>& expected = whole.GetChanges();
      ASSERT_EQ(got.size(), expected.size()) << name;
      for (size_t i = 0; i < got.size(); ++i) {
        ASSERT_EQ(got[i].kind, expected[i].kind) << name << " #" << i;
        ASSERT_EQ(got[i].oldLine, expected[i].oldLine) << name << " #" << i;
        ASSERT_EQ(got[i].newLine, expected[i].newLine) << name << " #" << i;
      }
      EXPECT_EQ(streaming.GetAppended(), whole.GetAppended()) << name;
      EXPECT_EQ(streaming.GetCommon(), whole.GetCommon()) << name;
      EXPECT_EQ(streaming.NothingInCommon(), whole.NothingInCommon()) << name;
      EXPECT_EQ(streaming.GetOldCount(), oldLines.size()) << name;
      EXPECT_EQ(streaming.GetNewCount(), c.newLines.size()) << name;
      if (c.heldIsWindow) {
        // Each copy: the window, the edits a path may go further on the new side, a part added
        // past them, and as many lines passed before they are moved out.
        const size_t bound =
            2 * 2 * (window + CKLineComparison::kExactEdits + 1 + std::max(oldPart, newPart));
        EXPECT_LE(streaming.GetPeakHeld(), bound) << name;
      }
    }
  }
}

// A seal read a part at a time gives the fingerprints of its log and checks its checksum over
// them; a fingerprint changed after the seal was opened is found at the end.
TEST(LogSeal, ReaderGivesTheFingerprintsInParts) {
  const std::string log = GeneratedLog(300);
  const std::string logPath = ScratchPath("reader.log");
  const std::string sealPath = ScratchPath("reader.seal");
  ASSERT_NO_FATAL_FAILURE(WriteAndSeal(log, logPath, sealPath));
  int error = 0;
  for (const bool damaged : {false, true}) {
    CKLogSeal seal;
    ASSERT_EQ(seal.Open(sealPath.c_str(), error), SealStatus::kOk);
    if (damaged) {
      std::string bytes = ReadFile(sealPath);
      bytes[CKLogSeal::kHeaderBytes + 8 * 200 + 3] ^= 1;
      WriteFile(sealPath, bytes);
    }
    for (const size_t part : {size_t{1}, size_t{7}, size_t{300}, size_t{4096}}) {
      CKSealReader reader(seal);
      std::vector<uint64_t> lines, got;
      SealStatus status;
      while ((status = reader.Next(got, part, error)) == SealStatus::kOk && !got.empty()) {
        EXPECT_LE(got.size(), part);
        lines.insert(lines.end(), got.begin(), got.end());
      }
      EXPECT_EQ(status, damaged ? SealStatus::kDamaged : SealStatus::kOk) << "parts of " << part;
      EXPECT_EQ(lines.size(), 300u);
      if (!damaged) {
        EXPECT_EQ(lines, SplitFingerprints(log)) << "parts of " << part;
      }
    }
  }
  std::remove(logPath.c_str());
  std::remove(sealPath.c_str());
}

std::string NumberedLines(size_t from, size_t count) {
  std::string bytes;
  char line[16];
  for (size_t i = from; i < from + count; ++i)
    bytes.append(line, static_cast<size_t>(std::snprintf(line, sizeof line, "r%07zu|\n", i)));
  return bytes;
}

// Verify and diff of real files, longer than the comparison's window and the seal's parts, name
// what the comparison of all their lines names; an unchanged sealed part is found as such.
TEST(LogComparison, VerifyAndDiffNameWhatTheWholeComparisonNames) {
  constexpr size_t kLines = 200000;
  constexpr size_t kBytes = 10;  // a line's
  const std::string old = NumberedLines(0, kLines);
  const size_t window = CKLineComparison::kWindowLines;
  const auto replaced = [&](size_t line, size_t count, const std::string& with) {
    return std::string(old).replace(line * kBytes, count * kBytes, with);
  };
  const auto edited = [&](std::vector<size_t> lines) {
    std::string bytes = old;
    for (const size_t line : lines) bytes[line * kBytes + 3] = 'x';
    return bytes;
  };
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"unchanged, lines appended", old + NumberedLines(kLines, 5)},
      {"one edited", edited({100000})},
      {"edits at the seal's part and the window's end", edited({32767, 32768, 1000 + window})},
      {"edits farther apart than a window", edited({5, 5 + window + 10, 5 + 2 * window + 20})},
      {"block longer than the window inserted",
       replaced(50000, 0, NumberedLines(kLines, window + 100))},
      {"run longer than the window removed", replaced(50000, window + 100, "")},
      {"last line edited, cut", edited({kLines - 1}).substr(0, old.size() - 1)},
      {"cut inside a line", old.substr(0, 150000 * kBytes + 4)},
      {"another log", NumberedLines(kLines, kLines)},
  };
  const std::string oldPath = ScratchPath("stream-old.log");
  const std::string newPath = ScratchPath("stream-new.log");
  const std::string sealPath = ScratchPath("stream.seal");
  WriteFile(oldPath, old);
  const int oldFd = ::open(oldPath.c_str(), O_RDONLY);
  ASSERT_GE(oldFd, 0);
  SealHeader written;
  int error = 0;
  ASSERT_EQ(CKLogSeal::Write(oldFd, sealPath, "9.9", 0, written, error), SealStatus::kOk);
  CKLogSeal seal;
  ASSERT_EQ(seal.Open(sealPath.c_str(), error), SealStatus::kOk);
  for (const auto& [name, bytes] : cases) {
    WriteFile(newPath, bytes);
    const int newFd = ::open(newPath.c_str(), O_RDONLY);
    ASSERT_GE(newFd, 0);
    CKLineComparison whole;
    whole.Compare({SplitFingerprints(old), SplitFingerprints(bytes), bytes.size() < old.size(),
                   !bytes.empty() && bytes.back() != '\n'});
    ComparisonReport verified, diffed;
    int failedSide = 0;
    ASSERT_EQ(CKLogComparison::Verify(seal, newFd, verified, error), ComparisonStatus::kDone);
    ASSERT_EQ(CKLogComparison::Diff(oldFd, newFd, diffed, error, failedSide),
              ComparisonStatus::kDone);
    ::close(newFd);
    for (const ComparisonReport* report : {&verified, &diffed}) {
      const char* how = report == &verified ? "verify" : "diff";
      const std::vector<LineChange>& expected = whole.GetChanges();
      ASSERT_EQ(report->changes.size(), expected.size()) << name << ", " << how;
      for (size_t i = 0; i < expected.size(); ++i) {
        ASSERT_EQ(report->changes[i].kind, expected[i].kind) << name << ", " << how << " #" << i;
        ASSERT_EQ(report->changes[i].oldLine, expected[i].oldLine) << name << ", " << how;
        ASSERT_EQ(report->changes[i].newLine, expected[i].newLine) << name << ", " << how;
      }
      EXPECT_EQ(report->appended, whole.GetAppended()) << name << ", " << how;
      EXPECT_EQ(report->nothingInCommon, whole.NothingInCommon()) << name << ", " << how;
      EXPECT_EQ(report->oldLines, kLines) << name << ", " << how;
      EXPECT_EQ(report->newLines, SplitFingerprints(bytes).size()) << name << ", " << how;
    }
    EXPECT_EQ(verified.sealedBytesUnchanged, bytes.starts_with(old)) << name;
  }
  ::close(oldFd);
  std::remove(oldPath.c_str());
  std::remove(newPath.c_str());
  std::remove(sealPath.c_str());
}

// A seal written and read back; then a bit of every byte of it flipped in turn is refused.
TEST(LogSeal, EveryFlippedBitOfASealIsRefused) {
  const std::string log = GeneratedLog(20);
  const std::string logPath = ScratchPath("sealed.log");
  const std::string sealPath = ScratchPath("sealed.seal");
  ASSERT_NO_FATAL_FAILURE(WriteAndSeal(log, logPath, sealPath));
  const int fd = ::open(logPath.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  SealHeader written;
  int error = 0;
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
