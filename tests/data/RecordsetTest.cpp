/*
 * Writes small logs into the test's scratch folder, loads them with CKRLog::Load and checks what
 * the recordset then holds: records, statuses, line numbers, notes and load errors. Lines come
 * from the builder's plain values with a field or two replaced, and some are then damaged on
 * purpose. The multi-threaded tests take a one-thread load of the same file as the expected
 * result. The last tests cover progress and cancelling, records added by hand, and swapping.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <random>
#include <string>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// gtest builds a new fixture object for each test, and the folder depends on the test that is
// running, so equal file names in two tests do not collide.
class RecordsetTest : public testing::Test {
 protected:
  // Replaces an earlier file of the same name and returns its path as a string, which callers pass
  // on with c_str() within the same statement or keep in a variable.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = m_dir / name;
    // Binary mode keeps CR and NUL bytes as given. The unnamed stream closes at the end of this
    // statement, so the bytes are in the file before the path is returned.
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  // The line comes without a line feed; callers add "\n" or "\r\n", or leave it off to build an
  // unfinished or over-long line.
  static std::string Record(int index, const std::string& name = "Ann Lee") {
    auto values = PlainValues();
    values[0] = std::to_string(index);
    values[19] = name;
    return MakeLine(values);
  }

  const fs::path m_dir = ScratchFolder();
};

TEST_F(RecordsetTest, MissingFileFailsAndEmptiesTheRecordset) {
  CKRLog log;
  // This load gives the recordset something to lose, so that the zero count below shows the failed
  // load emptied it.
  ASSERT_EQ(log.Load(Write("a.log", Record(1) + "\n").c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), 1);
  LoadOutcome outcome;
  EXPECT_EQ(log.Load((m_dir / "missing.log").c_str(), {}, &outcome), kLoadCannotOpen);
  EXPECT_EQ(outcome.error, ENOENT);
  EXPECT_EQ(log.GetCount(), 0);
  EXPECT_EQ(log.GetRecord(0), nullptr);
}

TEST_F(RecordsetTest, FilesWithoutRecordLinesLoadEmpty) {
  CKRLog log;
  EXPECT_EQ(log.Load(Write("empty.log", "").c_str()), kLoadOk);
  EXPECT_EQ(log.GetCount(), 0);
  // Three reads and no record: one with a bar but no leading hash, one starting with a blank, one
  // empty. That still counts as a successful load.
  EXPECT_EQ(log.Load(Write("text.log", "no records here|\n |#|\n\n").c_str()), kLoadOk);
  EXPECT_EQ(log.GetCount(), 0);
}

TEST_F(RecordsetTest, SkippedReadsAreNotedWithTheirKindAndLine) {
  std::string text = "Usage log of shop 4\n";                // 1: a title, no bar
  text += Record(1) + "\n";                                  // 2: a record
  text += " " + Record(2) + "\n";                            // 3: neutralised by a blank
  text += "#000010|a|b|\n";                                  // 4: too few fields
  text += "\n  \r\n";                                        // 5, 6: blank
  text += std::string(2047, 'x') + "tail|of a long line\n";  // 7: text, then an over-long rest
  CKRLog log;
  ASSERT_EQ(log.Load(Write("notes.log", text).c_str()), kLoadOk);
  EXPECT_EQ(log.GetCount(), 1);
  const std::vector<std::pair<uint64_t, LineNoteKind>> expected = {{1, kNoteTextLine},
                                                                   {3, kNoteNoHash},
                                                                   {4, kNoteTooFewFields},
                                                                   {7, kNoteTextLine},
                                                                   {7, kNoteOverLong}};
  // The sizes must agree before the loop asks for notes by index.
  ASSERT_EQ(log.GetLineNotes().size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(log.GetNote(i).line, expected[i].first) << i;
    EXPECT_EQ(log.GetNote(i).kind, expected[i].second) << i;
  }
}

TEST_F(RecordsetTest, ADirectoryCannotBeOpenedAsALog) {
  CKRLog log;
  LoadOutcome outcome;
  EXPECT_EQ(log.Load(m_dir.c_str(), {}, &outcome), kLoadCannotOpen);
  EXPECT_EQ(log.GetCount(), 0);
  // Linux lets a directory be opened read-only and fails the read with EISDIR, so a successful
  // open alone does not make a log.
  EXPECT_EQ(outcome.error, EISDIR);
  EXPECT_EQ(LoadErrorText(outcome.error), std::strerror(EISDIR));
}

TEST_F(RecordsetTest, RecordsComeInLineOrderWithTheirStatusAndLine) {
  std::string bad = Record(9);
  // Overwrites the three characters before the last one. The length stays the same, so the length
  // check passes and only the checksum is wrong.
  bad.replace(bad.size() - 4, 3, "000");
  const std::string text = Record(7) + "\r\n" + "junk\n" + "#000001" + Record(3).substr(7) +
                           "\n\n" + bad + "\n" + Record(5);  // no final line feed
  CKRLog log;
  ASSERT_EQ(log.Load(Write("mixed.log", text).c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), 4);
  const int indexes[] = {7, 3, 9, 5};
  const int statuses[] = {kLineGood, kLineLengthMismatch, kLineChecksumMismatch, kLineGood};
  const uint64_t lines[] = {1, 3, 5, 6};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(log.GetRecord(i)->index, static_cast<uint32_t>(indexes[i]));
    EXPECT_EQ(log.GetRecord(i)->status, statuses[i]);
    EXPECT_EQ(log.GetLineNumber(i), lines[i]);
  }
  EXPECT_EQ(log.GetRecord(4), nullptr);
  EXPECT_EQ(log.GetRecord(-1), nullptr);
}

TEST_F(RecordsetTest, LoadingAgainReplacesTheRecords) {
  const std::string first = Write("first.log", Record(1) + "\n" + Record(2) + "\n");
  const std::string second = Write("second.log", Record(3) + "\n");
  CKRLog log;
  log.Load(first.c_str());
  // The same file twice must give 2 records, not 4.
  log.Load(first.c_str());
  EXPECT_EQ(log.GetCount(), 2);
  log.Load(second.c_str());
  ASSERT_EQ(log.GetCount(), 1);
  EXPECT_EQ(log.GetRecord(0)->index, 3u);
}

TEST_F(RecordsetTest, LongPhysicalLineIsReadInPiecesOf2047) {
  // The first 2047 characters form a line of their own (wrong length field), and the rest is
  // read as a further line, here a good record line: both began in physical line 1.
  auto values = PlainValues();
  values[49] = std::string(2000, 'n');  // the last field runs past the 2047th character
  std::string piece = MakeLine(values).substr(0, 2047);
  // Ends the cut piece with a bar and keeps it at exactly 2047 characters, so the next read starts
  // at the first character of the tail.
  piece.back() = '|';
  const std::string tail = Record(2);
  CKRLog log;
  ASSERT_EQ(log.Load(Write("long.log", piece + tail + "\n" + Record(3) + "\n").c_str()), kLoadOk);
  ASSERT_EQ(log.GetCount(), 3);
  EXPECT_EQ(log.GetRecord(0)->status, kLineLengthMismatch);
  EXPECT_EQ(log.GetRecord(1)->index, 2u);
  EXPECT_EQ(log.GetRecord(1)->status, kLineGood);
  EXPECT_EQ(log.GetLineNumber(1), 1u);
  EXPECT_EQ(log.GetLineNumber(2), 2u);
}

// A file full of the cases that meet at part boundaries: long lines, CR, NUL, blank lines.
std::string AwkwardFile() {
  // The fixed seed makes every run build the same file: the standard defines the output of
  // mt19937, and the plain remainder avoids library-specific distributions.
  std::mt19937 random(20261215);
  std::string text;
  for (int i = 0; i < 3000; ++i) {
    switch (random() % 8) {
      case 0:
        // With 4500 characters, for example, the line takes three reads: 2047, 2047, and 406 with
        // the bar and line feed after them.
        text += std::string(random() % 5000, 'x') + "|\n";
        break;
      case 1:
        text += "\n";
        break;
      case 2:
        text += MakeLine(PlainValues()) + "\r\n";
        break;
      case 3:
        // The NUL is added as a counted string, because a literal holding it would end there when
        // appended.
        text += MakeLine(PlainValues()) + std::string(1, '\0') + "tail|\n";
        break;
      case 4: {
        std::string line = MakeLine(PlainValues());
        // Flips the lowest bit of one character between offset 5 and the last but one, so the
        // leading hash stays. The hit may land in the length, a field, a bar or the checksum.
        line[5 + random() % (line.size() - 6)] ^= 1;
        text += line + "\n";
        break;
      }
      default: {
        auto values = PlainValues();
        values[0] = std::to_string(i);
        values[19] = std::string(random() % 2500, 'a');  // some lines pass 2047 characters
        text += MakeLine(values) + "\n";
      }
    }
  }
  return text;
}

// Loads `path` with one thread, then with each of `threadCounts` in parts of a few bytes, and
// expects the same records, line numbers and line count every time.
void ExpectSequentialResult(const std::string& path, std::initializer_list<unsigned> threadCounts,
                            int minRecords) {
  CKRLog sequential;
  LoadOptions one;
  one.threads = 1;
  LoadOutcome expected;
  ASSERT_EQ(sequential.Load(path.c_str(), one, &expected), kLoadOk);
  // Guards against a comparison that passes because hardly anything was loaded.
  ASSERT_GT(sequential.GetCount(), minRecords);
  for (unsigned threads : threadCounts) {
    LoadOptions options;
    options.threads = threads;
    // Lets even a small file be cut into as many parts as there are threads.
    options.minPartBytes = 1;
    CKRLog parallel;
    LoadOutcome outcome;
    ASSERT_EQ(parallel.Load(path.c_str(), options, &outcome), kLoadOk);
    ASSERT_EQ(parallel.GetCount(), sequential.GetCount()) << threads << " threads";
    EXPECT_EQ(outcome.lineFeeds, expected.lineFeeds);
    for (int i = 0; i < sequential.GetCount(); ++i) {
      // Compares raw bytes, padding included, so the records must be filled completely on every
      // path.
      ASSERT_EQ(std::memcmp(parallel.GetRecord(i), sequential.GetRecord(i), sizeof(UsageRecord)), 0)
          << "record " << i << " with " << threads << " threads";
      ASSERT_EQ(parallel.GetLineNumber(i), sequential.GetLineNumber(i));
      ASSERT_EQ(parallel.GetLineText(i), sequential.GetLineText(i));
    }
    ASSERT_EQ(parallel.GetLineNotes().size(), sequential.GetLineNotes().size());
    for (size_t i = 0; i < sequential.GetLineNotes().size(); ++i) {
      EXPECT_EQ(parallel.GetNote(i).line, sequential.GetNote(i).line);
      EXPECT_EQ(parallel.GetNote(i).kind, sequential.GetNote(i).kind);
    }
  }
}

TEST_F(RecordsetTest, SplittingAcrossThreadsGivesTheSequentialResult) {
  ExpectSequentialResult(Write("awkward.log", AwkwardFile()), {2u, 3u, 7u, 16u}, 1000);
}

TEST_F(RecordsetTest, ManyBordersInOneLongLineGiveTheSequentialResult) {
  // One physical line holds the borders of several parts: each of its reads is taken once.
  std::string longLine;
  for (int i = 0; i < 40; ++i) longLine += Record(i);
  ExpectSequentialResult(
      Write("one-line.log", longLine + "\n" + Record(98) + "\n" + Record(99) + "\n"),
      {2u, 4u, 8u, 64u}, 2);
}

TEST_F(RecordsetTest, ProgressCoversTheFileAndCancelLeavesNothing) {
  const std::string path = Write("progress.log", AwkwardFile());
  std::atomic<uint64_t> progress{0};
  LoadOptions options;
  options.progress = &progress;
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str(), options), kLoadOk);
  EXPECT_EQ(progress.load(), fs::file_size(path));

  // Set before the load starts, so the result does not depend on timing. The records of the load
  // above must be gone as well.
  std::atomic<bool> cancel{true};
  options.cancel = &cancel;
  EXPECT_EQ(log.Load(path.c_str(), options), kLoadCancelled);
  EXPECT_EQ(log.GetCount(), 0);
}

TEST_F(RecordsetTest, AddRecordAppendsAfterALoadAndOnItsOwn) {
  const std::string line = Record(8) + "\n";
  CKRLog log;
  // Text that is no record line is refused with -1 and leaves the count alone, as the count of 1
  // below shows.
  EXPECT_EQ(log.AddRecord("no record|\n", kLineGood, 1), -1);
  // The line itself is good; the status and line number are stored as the caller gives them.
  log.AddRecord(line, kLineChecksumMismatch, 4);
  ASSERT_EQ(log.GetCount(), 1);
  EXPECT_EQ(log.GetRecord(0)->status, kLineChecksumMismatch);
  EXPECT_EQ(log.GetLineNumber(0), 4u);

  log.Load(Write("two.log", Record(1) + "\n" + Record(2) + "\n").c_str());
  // The load replaced the record added before it, so positions run from 2. The last one, i =
  // 19999, lands at position 20001 with line number 3 + 19999 = 20002.
  for (int i = 0; i < 20000; ++i) log.AddRecord(line, kLineGood, 3 + i);  // past a block
  ASSERT_EQ(log.GetCount(), 20002);
  EXPECT_EQ(log.GetRecord(1)->index, 2u);
  EXPECT_EQ(log.GetRecord(20001)->index, 8u);
  EXPECT_EQ(log.GetLineNumber(20001), 20002u);
  EXPECT_EQ(log.GetLineText(20001), line);
}

TEST_F(RecordsetTest, SwapExchangesTheRecords) {
  CKRLog a;
  CKRLog b;
  a.Load(Write("a.log", Record(1) + "\n").c_str());
  a.Swap(b);
  EXPECT_EQ(a.GetCount(), 0);
  ASSERT_EQ(b.GetCount(), 1);
  EXPECT_EQ(b.GetRecord(0)->index, 1u);
}

}  // namespace
