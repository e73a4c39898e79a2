/*
 * Checks that reading a log as a stream of bounded chunks gives the same records, line numbers and
 * notes as loading it whole. The tests write a log into a scratch folder, run StreamLog over it
 * and collect what the callback receives; where content matters, a CKRLog load of the same path is
 * the reference. One parameterized suite repeats that comparison under different chunk sizes and
 * thread counts, another changes the file from a hook that runs before a read. The remaining tests
 * cover the memory held, text built on the workers, an early stop, a pipe, a growing file and
 * inputs that give no chunk.
 */
#include "LogStream.h"
#include "ScratchFolder.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "KRecordset.h"
#include "LineBuilder.h"

namespace {

namespace fs = std::filesystem;

// What a stream handed out, flattened: every record as its bytes, with its line; every note.
struct Streamed {
  // Runs parallel to `lines`: records[i] was read from line lines[i].
  std::vector<UsageRecord> records;
  std::vector<uint64_t> lines;
  std::vector<LineNote> notes;
  // Counted here, so that the stream's own chunk statistic can be checked against the calls really
  // made.
  uint64_t chunks = 0;

  bool Take(const CKRecordset& chunk) {
    ++chunks;
    for (int i = 0; i < chunk.GetCount(); ++i) {
      UsageRecord record;
      // Records are later compared whole with memcmp, so bytes that GetRecord does not write, such
      // as padding, must start out equal on both sides.
      std::memset(&record, 0, sizeof record);
      EXPECT_TRUE(chunk.GetRecord(i, record));
      records.push_back(record);
      lines.push_back(chunk.GetLineNumber(i));
    }
    // Notes are appended in the order the chunks arrive, so a stream that delivered chunks out of
    // order would fail the comparison with the load.
    const std::vector<LineNote> chunkNotes = chunk.GetLineNotes();
    notes.insert(notes.end(), chunkNotes.begin(), chunkNotes.end());
    // True asks for the next chunk; false would end the stream early and still give kLoadOk.
    return true;
  }
};

// Streams `path` with the given limits and expects exactly what a sequential Load gives.
void ExpectLoadResult(const std::string& path, const StreamLimits& limits, unsigned threads) {
  CKRLog log;
  LoadOptions one;
  one.threads = 1;
  LoadOutcome loaded;
  ASSERT_EQ(log.Load(path.c_str(), one, &loaded), kLoadOk);

  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LoadOptions options;
  options.threads = threads;
  Streamed streamed;
  LoadOutcome outcome;
  StreamStats stats;
  const int result = StreamLog(
      fd, options, limits, [&](const CKRecordset& chunk) { return streamed.Take(chunk); }, &outcome,
      &stats);
  ::close(fd);
  // Checked only after the close, so a failed stream does not leave the descriptor open.
  ASSERT_EQ(result, kLoadOk);
  EXPECT_EQ(outcome.lineFeeds, loaded.lineFeeds);
  EXPECT_EQ(outcome.fileSize, fs::file_size(path));
  // Fatal on a mismatch, because the loop below indexes both sides up to the loaded count.
  ASSERT_EQ(streamed.records.size(), static_cast<size_t>(log.GetCount()));
  for (int i = 0; i < log.GetCount(); ++i) {
    UsageRecord expected;
    std::memset(&expected, 0, sizeof expected);
    log.GetRecord(i, expected);
    ASSERT_EQ(std::memcmp(&streamed.records[i], &expected, sizeof expected), 0) << "record " << i;
    ASSERT_EQ(streamed.lines[i], log.GetLineNumber(i)) << "record " << i;
  }
  ASSERT_EQ(streamed.notes.size(), log.GetLineNotes().size());
  for (size_t i = 0; i < streamed.notes.size(); ++i) {
    EXPECT_EQ(streamed.notes[i].line, log.GetNote(i).line) << "note " << i;
    EXPECT_EQ(streamed.notes[i].kind, log.GetNote(i).kind) << "note " << i;
  }
  EXPECT_EQ(streamed.chunks, stats.chunks);
}

// Lines that meet chunk borders in every way: longer than one read and than one chunk, exact
// multiples of a read, without any line feed for more than a chunk, CR, NUL, blank lines, and a
// last line without a line feed.
std::string AwkwardFile(unsigned seed) {
  // A fixed seed gives the same sequence on every run, so a failure can be repeated from its seed
  // alone.
  std::mt19937 random(seed);
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    switch (random() % 10) {
      case 0:
        text += std::string(random() % 9000, 'x') + "|\n";
        break;
      case 1:
        // One, two or three times kMaxLineChars without a separator, so the line feed is the first
        // character after a full piece.
        text += std::string(kMaxLineChars * (1 + random() % 3), 'y') + "\n";
        break;
      case 2:
        text += "\n";
        break;
      case 3:
        text += MakeLine(PlainValues()) + "\r\n";
        break;
      case 4:
        // The NUL is added as a counted string, since a "\0" literal would be taken as an empty C
        // string and add nothing.
        text += MakeLine(PlainValues()) + std::string(1, '\0') + "tail|\n";
        break;
      case 5: {
        std::string line = MakeLine(PlainValues());
        // Flips the lowest bit of one character, leaving the first five and the last alone: for a
        // line of 100 characters the index runs from 5 + 0 to 5 + 93 = 98. The line must be longer
        // than 6 characters, or the modulus is no longer a valid range.
        line[5 + random() % (line.size() - 6)] ^= 1;
        text += line + "\n";
        break;
      }
      case 6: {
        // Records back to back in one physical line: every read after the first continues it.
        for (int k = random() % 12; k > 0; --k) text += MakeLine(PlainValues());
        // k may start at 0, and then this line feed makes one more blank line.
        text += "\n";
        break;
      }
      // Three of the ten draws land here. The running number makes records distinguishable, so
      // swapped or repeated ones show up, and the field of 0 to 2499 characters shifts where the
      // following lines meet the chunk borders.
      default: {
        auto values = PlainValues();
        values[0] = std::to_string(i);
        values[19] = std::string(random() % 2500, 'a');
        text += MakeLine(values) + (random() % 7 == 0 ? " title\n" : "\n");
      }
    }
  }
  return text + MakeLine(PlainValues());
}

class LogStreamTest : public testing::Test {
 protected:
  // Replaces a file of the same name, which the loop over seeds relies on. The temporary stream is
  // destroyed at the end of its statement, so the bytes are flushed and the file closed before the
  // path is returned.
  std::string Write(const std::string& name, const std::string& bytes) {
    const fs::path path = m_dir / name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path.string();
  }

  const fs::path m_dir = ScratchFolder();
};

struct LimitsCase {
  const char* name;
  size_t chunkBytes;
  unsigned chunksInFlight;
  unsigned threads;
};

// Found by googletest through the type's namespace, so a failure prints the case's name instead of
// the raw bytes of the struct.
void PrintTo(const LimitsCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamEqualsLoad : public LogStreamTest, public testing::WithParamInterface<LimitsCase> {};

// A fatal failure in ExpectLoadResult returns only from that helper, so the remaining seeds still
// run.
TEST_P(StreamEqualsLoad, OnAwkwardFiles) {
  const LimitsCase& limits = GetParam();
  for (unsigned seed : {1u, 2u, 3u}) {
    const std::string path = Write("awkward.log", AwkwardFile(seed));
    ExpectLoadResult(path, {limits.chunkBytes, limits.chunksInFlight, {}}, limits.threads);
  }
}

TEST_P(StreamEqualsLoad, OnTheGoldenLogs) {
  const LimitsCase& limits = GetParam();
  std::vector<fs::path> logs = {fs::path(LEDRA_SOURCE_DIR) / "samples" / "shop.log"};
  for (const auto& entry : fs::directory_iterator(fs::path(LEDRA_SOURCE_DIR) / "tests/cli/cases"))
    if (entry.path().extension() == ".log") logs.push_back(entry.path());
  // Keeps the test from passing on next to nothing if the folder of cases is moved or emptied.
  ASSERT_GT(logs.size(), 10u);
  for (const fs::path& log : logs) {
    SCOPED_TRACE(log.filename().string());
    ExpectLoadResult(log.string(), {limits.chunkBytes, limits.chunksInFlight, {}}, limits.threads);
  }
}

// The default case takes its chunk size from StreamLimits itself and so follows a change of the
// default. The case names become part of the test names, where googletest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Limits, StreamEqualsLoad,
    testing::Values(LimitsCase{"smallest_chunks_one_worker", 4096, 2, 1},
                    LimitsCase{"small_chunks_two_workers", 4096, 4, 2},
                    LimitsCase{"chunk_not_a_multiple_of_a_read", 5003, 3, 3},
                    LimitsCase{"chunks_of_two_reads_many_workers", 2 * kMaxLineChars, 8, 5},
                    LimitsCase{"default_limits", StreamLimits{}.chunkBytes, 0, 0}),
    [](const testing::TestParamInfo<LimitsCase>& info) { return info.param.name; });

TEST_F(LogStreamTest, MemoryStaysWithinTheChunksInFlight) {
  std::string text;
  for (int i = 0; i < 20000; ++i) {
    auto values = PlainValues();
    values[0] = std::to_string(i);
    text += MakeLine(values) + "\n";
  }
  const std::string path = Write("long.log", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  const StreamLimits limits{8192, 3, {}};
  StreamStats stats;
  uint64_t records = 0;
  ASSERT_EQ(StreamLog(
                fd, {}, limits,
                [&](const CKRecordset& chunk) {
                  records += static_cast<uint64_t>(chunk.GetCount());
                  return true;
                },
                nullptr, &stats),
            kLoadOk);
  ::close(fd);
  EXPECT_EQ(records, 20000u);
  // The log must be far larger than the three chunks allowed at once, or the limits below would
  // hold even for a stream that kept everything.
  EXPECT_GT(stats.chunks, 100u);
  EXPECT_LE(stats.peakChunks, limits.chunksInFlight);
  EXPECT_LE(stats.peakBufferedBytes, limits.chunksInFlight * limits.chunkBytes);
  // The inner division is the average line length. With lines of 200 bytes, 8192 / 200 gives 40
  // records a chunk, so at most 3 * 40 = 120 records may be held at once.
  const uint64_t recordsPerChunk = limits.chunkBytes / (text.size() / 20000);
  EXPECT_LE(stats.peakRecords, limits.chunksInFlight * recordsPerChunk);
}

TEST_F(LogStreamTest, TextMadeOnTheWorkersComesWithItsChunkInFileOrder) {
  const std::string path = Write("awkward.log", AwkwardFile(4));
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  std::string expected;
  for (int i = 0; i < log.GetCount(); ++i) expected += std::to_string(log.GetLineNumber(i)) + "\n";

  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LoadOptions options;
  options.threads = 3;
  std::string streamed;
  StreamStats stats;
  // The first callback runs on the workers and captures nothing, so it needs no lock. The second
  // appends to `streamed` without one and so depends on being called for one chunk at a time.
  const int result = StreamLog(
      fd, options, {4096, 5, {}},
      [](const CKRecordset& chunk, std::span<const UsageRecord> records, std::string& text) {
        EXPECT_EQ(records.size(), static_cast<size_t>(chunk.GetCount()));
        for (int i = 0; i < chunk.GetCount(); ++i) {
          UsageRecord rebuilt;
          std::memset(&rebuilt, 0, sizeof rebuilt);
          chunk.GetRecord(i, rebuilt);
          EXPECT_EQ(std::memcmp(&rebuilt, &records[i], sizeof rebuilt), 0) << "record " << i;
          text += std::to_string(chunk.GetLineNumber(i)) + "\n";
        }
      },
      [&](const CKRecordset& chunk, std::string_view text) -> bool {
        // The text belongs to the chunk it comes with: the workers saw its lines counted from its
        // own first line, the consumer sees them in the file.
        std::istringstream lines{std::string(text)};
        uint64_t first = 0;
        for (int i = 0; i < chunk.GetCount(); ++i) {
          uint64_t line = 0;
          if (!(lines >> line)) {
            ADD_FAILURE() << "the text has fewer lines than its chunk records";
            break;
          }
          if (i == 0) first = line;
          // Only distances can be compared: a worker may have written 1, 3, 4 for lines that the
          // consumer sees as 501, 503, 504, and both give 0, 2, 3.
          EXPECT_EQ(chunk.GetLineNumber(i) - chunk.GetLineNumber(0), line - first);
          streamed += std::to_string(chunk.GetLineNumber(i)) + "\n";
        }
        // Extraction must fail once each record has had its number; a further number would be text
        // from another chunk. A chunk without records must therefore bring no number at all.
        EXPECT_FALSE(lines >> first);
        return true;
      },
      nullptr, &stats);
  ::close(fd);
  ASSERT_EQ(result, kLoadOk);
  EXPECT_EQ(streamed, expected);
  EXPECT_GT(stats.peakTextBytes, 0u);
}

TEST_F(LogStreamTest, ConsumerStopsTheStreamEarly) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += MakeLine(PlainValues()) + "\n";
  const std::string path = Write("stop.log", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  StreamStats stats;
  // The first call returns true and the second false, so a third call would mean the stream went
  // on after being told to stop.
  int calls = 0;
  EXPECT_EQ(
      StreamLog(
          fd, {}, {4096, 4, {}}, [&](const CKRecordset&) { return ++calls < 2; }, nullptr, &stats),
      kLoadOk);
  ::close(fd);
  EXPECT_EQ(calls, 2);
  EXPECT_LE(stats.chunks, 2u + 4u);  // what was read ahead, no more
}

TEST_F(LogStreamTest, ReadsAPipeToItsEnd) {
  const std::string text = AwkwardFile(7);
  const std::string path = Write("piped.log", text);
  int pipeEnds[2];
  ASSERT_EQ(::pipe(pipeEnds), 0);
  // Written in odd pieces so that reads of the pipe come back short.
  std::thread writer([&] {
    // Runs on its own thread because a pipe holds a limited amount: writing the whole text before
    // reading could block forever. Closing the write end afterwards is what lets the reader see
    // the end of the input.
    for (size_t at = 0; at < text.size();) {
      const size_t piece = std::min<size_t>(text.size() - at, 777);
      const ssize_t put = ::write(pipeEnds[1], text.data() + at, piece);
      if (put <= 0) break;
      at += static_cast<size_t>(put);
    }
    ::close(pipeEnds[1]);
  });
  Streamed streamed;
  LoadOutcome outcome;
  const int result = StreamLog(
      pipeEnds[0], {}, {4096, 3, {}}, [&](const CKRecordset& chunk) { return streamed.Take(chunk); },
      &outcome, nullptr);
  // Joined before the read end is closed, as a write to a pipe without a reader raises SIGPIPE.
  writer.join();
  ::close(pipeEnds[0]);
  ASSERT_EQ(result, kLoadOk);
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  ASSERT_EQ(streamed.lines.size(), static_cast<size_t>(log.GetCount()));
  for (int i = 0; i < log.GetCount(); ++i) ASSERT_EQ(streamed.lines[i], log.GetLineNumber(i));
  EXPECT_EQ(streamed.notes.size(), log.GetLineNotes().size());
}

TEST_F(LogStreamTest, OutcomesOfFilesThatCannotBeStreamed) {
  const auto nothing = [](const CKRecordset&) {
    ADD_FAILURE() << "no chunk expected";
    return true;
  };
  LoadOutcome outcome;
  EXPECT_EQ(StreamLog((m_dir / "missing.log").c_str(), {}, nothing, &outcome), kLoadCannotOpen);
  EXPECT_EQ(outcome.error, ENOENT);

  // A directory counts as a file that cannot be opened, although open() accepts one read-only
  // without an error.
  EXPECT_EQ(StreamLog(m_dir.c_str(), {}, nothing, &outcome), kLoadCannotOpen);
  EXPECT_EQ(outcome.error, EISDIR);

  // `outcome` still holds EISDIR from the call before, so the zero expected below also shows that
  // StreamLog resets it. An empty log is a success that hands out no chunk.
  EXPECT_EQ(StreamLog(Write("empty.log", "").c_str(), {}, nothing, &outcome), kLoadOk);
  EXPECT_EQ(outcome.error, 0);

  // Set before the call, so the stream has to notice it before handing out the first chunk.
  std::atomic<bool> cancel{true};
  LoadOptions cancelled;
  cancelled.cancel = &cancel;
  EXPECT_EQ(StreamLog(Write("one.log", MakeLine(PlainValues()) + "\n").c_str(), cancelled, nothing,
                      &outcome),
            kLoadCancelled);
}

}  // namespace

// A file that changes behind the stream, done by a read hook when the reader is at `atOffset`.
struct ChangeCase {
  const char* name;
  // Changes the file at `path` that held `text`.
  void (*change)(const std::string& path, const std::string& text);
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class StreamOfAChangingFile : public LogStreamTest,
                              public testing::WithParamInterface<ChangeCase> {};

void Truncate(const std::string& path, const std::string& text) {
  // The hook fires only past the middle of the file, so cutting it to a quarter puts the new end
  // behind the reader.
  ASSERT_EQ(::truncate(path.c_str(), static_cast<off_t>(text.size() / 4)), 0);
}

// The same size, other bytes, a newer time: a copy of another log over it (cp keeps the inode).
void RewriteInPlace(const std::string& path, const std::string& text) {
  std::string other = text;
  std::replace(other.begin(), other.end(), '7', '8');
  // Opening for both input and output keeps the existing bytes instead of truncating, so the size
  // stays the same throughout.
  std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out)
      .write(other.data(), other.size());
  // The access time is left alone. The modification time is set ten seconds ahead so that it
  // differs from the earlier one even if the file was written only a moment ago.
  struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  times[1].tv_sec = time(nullptr) + 10;
  times[1].tv_nsec = 0;
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

// Replaced by a longer log: truncated and written again, as cp over it does.
void ReplaceWithLonger(const std::string& path, const std::string& text) {
  // Growth alone is accepted, as AppendedWhileReadIsNoChange shows; here the bytes already read
  // are replaced too.
  std::string other = text + text;
  std::replace(other.begin(), other.end(), '7', '8');
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(other.data(), other.size());
}

TEST_P(StreamOfAChangingFile, EndsAsChangedNamingTheFirstUntrustedLine) {
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    auto values = PlainValues();
    values[0] = std::to_string(i + 1);
    text += MakeLine(values) + "\n";
  }
  const std::string path = Write("changing.log", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LoadOptions options;
  options.threads = 2;
  bool changed = false;
  options.beforeRead = [&](uint64_t offset, size_t) {
    // Changes the file once, at the first read that starts at or past the middle, when chunks from
    // the first half can already be on their way.
    if (changed || offset < text.size() / 2) return;
    changed = true;
    GetParam().change(path, text);
  };
  uint64_t lastLineHandedOn = 0;
  LoadOutcome outcome;
  const int result = StreamLog(
      fd, options, StreamLimits{8192, 3, {}},
      [&](const CKRecordset& chunk) {
        if (chunk.GetCount() > 0) lastLineHandedOn = chunk.GetLineNumber(chunk.GetCount() - 1);
        return true;
      },
      &outcome, nullptr);
  ::close(fd);
  ASSERT_TRUE(changed);
  EXPECT_EQ(result, kLoadChanged);
  // Rows before the change were handed on, none from the untrusted line on.
  EXPECT_GT(lastLineHandedOn, 0u);
  // Each line of this log is one record, so the line after the last record handed on is the first
  // one withheld.
  EXPECT_EQ(outcome.changedFromLine, lastLineHandedOn + 1);
  // Half the log is 2000 lines, and the read that triggers the change may start up to about a
  // chunk later. With lines of 200 bytes the limit is 2001 + 8192 / 200 = 2041.
  EXPECT_LE(outcome.changedFromLine, 2001u + 8192 / (text.size() / 4000));
}

INSTANTIATE_TEST_SUITE_P(LogStream, StreamOfAChangingFile,
                         testing::Values(ChangeCase{"truncated", Truncate},
                                         ChangeCase{"rewritten_in_place", RewriteInPlace},
                                         ChangeCase{"replaced_by_a_longer_log", ReplaceWithLonger}),
                         [](const testing::TestParamInfo<ChangeCase>& info) {
                           return info.param.name;
                         });

// An appended log is no change: the stream reads what it finds and ends well.
TEST_F(LogStreamTest, AppendedWhileReadIsNoChange) {
  std::string text;
  for (int i = 0; i < 4000; ++i) {
    auto values = PlainValues();
    values[0] = std::to_string(i + 1);
    text += MakeLine(values) + "\n";
  }
  const std::string path = Write("growing.log", text);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  LoadOptions options;
  int appended = 0;
  options.beforeRead = [&](uint64_t offset, size_t) {
    // Waits until the stream is past its first read, then appends before three reads in all, so
    // that the file cannot grow without end.
    if (offset == 0 || appended >= 3) return;
    ++appended;
    // Appends a copy of the first line with its line feed, so the log ends in a complete line
    // after each append.
    std::ofstream(path, std::ios::binary | std::ios::app) << text.substr(0, text.find('\n') + 1);
  };
  const int result = StreamLog(
      fd, options, StreamLimits{8192, 3, {}}, [](const CKRecordset&) { return true; }, nullptr,
      nullptr);
  ::close(fd);
  // Shows that the appends really happened while the stream was reading; without them the result
  // below would prove nothing.
  EXPECT_EQ(appended, 3);
  EXPECT_EQ(result, kLoadOk);
}
