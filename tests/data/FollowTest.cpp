// Following a growing log: LoadTail reads only what was appended, AppendTail joins it, and the
// result is what a fresh load of the file gives, however the writes cut the lines.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

std::string Record(int index) {
  return PlainRecordLine(index);
}

void ExpectFreshLoad(const CKRecordset& followed, const std::string& path) {
  CKRLog fresh;
  ASSERT_EQ(fresh.Load(path.c_str()), kLoadOk);
  ASSERT_EQ(followed.GetCount(), fresh.GetCount());
  for (int i = 0; i < fresh.GetCount(); ++i) {
    UsageRecord a;
    UsageRecord b;
    ASSERT_TRUE(followed.GetRecord(i, a));
    ASSERT_TRUE(fresh.GetRecord(i, b));
    ASSERT_EQ(std::memcmp(&a, &b, sizeof a), 0) << "record " << i;
    ASSERT_EQ(followed.GetLineNumber(i), fresh.GetLineNumber(i)) << "record " << i;
    ASSERT_EQ(followed.GetLineText(i), fresh.GetLineText(i)) << "record " << i;
  }
  ASSERT_EQ(followed.GetLineNotes().size(), fresh.GetLineNotes().size());
  for (size_t i = 0; i < fresh.GetLineNotes().size(); ++i) {
    EXPECT_EQ(followed.GetNote(i).line, fresh.GetNote(i).line);
    EXPECT_EQ(followed.GetNote(i).kind, fresh.GetNote(i).kind);
  }
}

struct FollowCase {
  const char* name;
  std::vector<std::string> writes;  // the first is there at the open, the rest appended in turn
};

void PrintTo(const FollowCase& c, std::ostream* out) {
  *out << c.name;
}

class FollowTest : public testing::TestWithParam<FollowCase> {
 protected:
  void Append(const std::string& bytes) {
    std::ofstream(m_path, std::ios::binary | std::ios::app) << bytes;
  }
  const std::string m_path = ScratchPath("follow.log");
};

TEST_P(FollowTest, AppendedWritesGiveWhatAFreshLoadGives) {
  const std::vector<std::string>& writes = GetParam().writes;
  std::ofstream(m_path, std::ios::binary | std::ios::trunc) << writes[0];
  CKRLog log;
  ASSERT_EQ(log.Load(m_path.c_str()), kLoadOk);
  const std::string beforePath = m_path + ".before";
  for (size_t w = 1; w < writes.size(); ++w) {
    // A recordset sharing the records stays what the file was, whatever is appended to the log.
    fs::copy_file(m_path, beforePath, fs::copy_options::overwrite_existing);
    CKRLog before;
    before.ShareFrom(log);
    Append(writes[w]);
    for (unsigned threads : {1u, 3u}) {
      LoadOptions options;
      options.threads = threads;
      options.minPartBytes = 1;
      CKRLog tail;
      ASSERT_EQ(tail.LoadTail(m_path.c_str(), log, options), kLoadOk) << "write " << w;
      const int count = log.GetCount();
      const int first = log.AppendTail(tail);
      EXPECT_LE(first, count);
      EXPECT_EQ(tail.GetCount(), 0);
      ExpectFreshLoad(log, m_path);
      ExpectFreshLoad(before, beforePath);
    }
  }
  fs::remove(beforePath);
  // Nothing new: the tail is empty and the records stay.
  CKRLog tail;
  ASSERT_EQ(tail.LoadTail(m_path.c_str(), log), kLoadOk);
  EXPECT_EQ(tail.GetCount(), 0);
  EXPECT_EQ(log.AppendTail(tail), log.GetCount());
  ExpectFreshLoad(log, m_path);
}

std::string Split(const std::string& text, size_t from, size_t to) {
  return text.substr(from, to - from);
}

const std::string kLong = [] {
  auto values = PlainValues();
  values[19] = std::string(3000, 'n');  // past one read
  return MakeLine(values);
}();

INSTANTIATE_TEST_SUITE_P(
    Writes, FollowTest,
    testing::Values(
        FollowCase{"whole_lines", {Record(1) + "\n", Record(2) + "\n" + Record(3) + "\n", "\n"}},
        FollowCase{"from_an_empty_file", {"", Record(1) + "\n", "junk line\n"}},
        FollowCase{"partial_last_line_completed_later",
                   {Record(1) + "\n" + Split(Record(2), 0, 40), Split(Record(2), 40, 100),
                    Split(Record(2), 100, 1000) + "\n" + Record(3) + "\n"}},
        FollowCase{"crlf_split_across_two_writes",
                   {Record(1) + "\r", "\n" + Record(2) + "\r", "\n"}},
        FollowCase{"line_longer_than_one_read",
                   {Record(1) + "\n" + Split(kLong, 0, 1000), Split(kLong, 1000, 2500),
                    Split(kLong, 2500, kLong.size()) + "\n" + Record(4) + "\n"}},
        FollowCase{"long_line_cut_at_its_first_read",
                   {Split(kLong, 0, 2047), Split(kLong, 2047, kLong.size()) + "\n"}},
        FollowCase{"record_line_ending_without_a_feed_stays_one_read", {Record(1), "\n"}}),
    [](const testing::TestParamInfo<FollowCase>& info) { return std::string(info.param.name); });

// A first part of a log loaded at once and the rest read behind it give a fresh load, wherever
// the first part ends: within a line, between CR and LF, within a line longer than one read.
TEST_F(FollowTest, AFirstPartAndItsTailGiveWhatAFreshLoadGives) {
  const std::string text =
      Record(1) + "\r\n" + Record(2) + "\n\njunk|\n" + kLong + "\n" + Record(3);
  std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
  for (uint64_t cut = 0; cut <= text.size(); cut += cut < 400 ? 1 : 97) {
    LoadOptions options;
    options.maxBytes = cut;
    CKRLog log;
    ASSERT_EQ(log.Load(m_path.c_str(), options), kLoadOk);
    CKRLog tail;
    ASSERT_EQ(tail.LoadTail(m_path.c_str(), log), kLoadOk) << "cut at " << cut;
    log.AppendTail(tail);
    ExpectFreshLoad(log, m_path);
  }
}

class TailChangeTest : public FollowTest {};

TEST_F(TailChangeTest, AFileThatIsNoLongerWhatWasLoadedGivesChanged) {
  const std::string text = Record(1) + "\n" + Record(2) + "\n";
  struct Case {
    const char* name;
    std::function<void()> change;
  };
  const std::vector<Case> cases = {
      {"shrunk", [&] { ASSERT_EQ(truncate(m_path.c_str(), 10), 0); }},
      {"rewritten_same_size",
       [&] {
         std::string other = text;
         other[3] = 'x';
         std::ofstream(m_path, std::ios::binary | std::ios::in | std::ios::out) << other;
         timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
         ASSERT_EQ(utimensat(AT_FDCWD, m_path.c_str(), times, 0), 0);
       }},
      {"last_block_rewritten_and_grown",
       [&] {
         std::ofstream(m_path, std::ios::binary | std::ios::trunc)
             << Record(1) + "\n" + Record(9) + "\n" + Record(3) + "\n";
       }},
      {"replaced_by_another_file", [&] {
         const std::string other = m_path + ".new";
         std::ofstream(other, std::ios::binary) << text + Record(3) + "\n";
         fs::rename(other, m_path);
       }}};
  for (const Case& c : cases) {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
    CKRLog log;
    ASSERT_EQ(log.Load(m_path.c_str()), kLoadOk);
    c.change();
    CKRLog tail;
    EXPECT_EQ(tail.LoadTail(m_path.c_str(), log), kLoadChanged) << c.name;
    EXPECT_EQ(tail.GetCount(), 0) << c.name;
    EXPECT_EQ(log.AppendTail(tail), 2) << c.name;
    EXPECT_EQ(log.GetCount(), 2) << c.name;
    EXPECT_EQ(log.GetLineText(1), Record(2) + "\n") << c.name;
  }
}

// A big log's loaded bytes rewritten far from its end, before a tail is read or while it is read:
// the tail gives "changed" and adds nothing, so no list shows rows of two states of the file.
TEST_F(TailChangeTest, ABigLogRewrittenAwayFromItsEndGivesChanged) {
  std::string text;
  for (int i = 1; text.size() < 3 * CKLogReader::kSampleRead; ++i) text += Record(i) + "\n";
  const std::string appended = Record(900001) + "\n";
  // What a forward `dd conv=notrunc` of another version does to the first block.
  const auto rewriteFirstBlock = [&] {
    std::ofstream file(m_path, std::ios::binary | std::ios::in | std::ios::out);
    file.seekp(100);
    file << (text[100] == '7' ? '8' : '7');
  };
  struct Case {
    const char* name;
    bool whileTheTailIsRead;
  };
  for (const Case& c : {Case{"before_the_tail", false}, Case{"while_the_tail_is_read", true}}) {
    std::ofstream(m_path, std::ios::binary | std::ios::trunc) << text;
    LoadOptions single;
    single.threads = 1;
    CKRLog log;
    ASSERT_EQ(log.Load(m_path.c_str(), single), kLoadOk) << c.name;
    Append(appended);
    LoadOptions options;
    bool rewritten = false;
    if (c.whileTheTailIsRead) {
      options.beforeRead = [&](uint64_t, size_t) {
        if (!std::exchange(rewritten, true)) rewriteFirstBlock();
      };
    } else {
      rewriteFirstBlock();
    }
    CKRLog tail;
    EXPECT_EQ(tail.LoadTail(m_path.c_str(), log, options), kLoadChanged) << c.name;
    EXPECT_EQ(tail.GetCount(), 0) << c.name;
    EXPECT_EQ(log.AppendTail(tail), log.GetCount()) << c.name;
  }
}

}  // namespace
