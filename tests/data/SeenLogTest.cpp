// What the viewer keeps of a log it has seen: the same seal that `ledra-cli seal` writes of the
// bytes it read, however many lines wait on disk, as lines are appended and a cut line completed.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LineComparison.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "ScratchFolder.h"
#include "SeenLog.h"

namespace {

std::string Lines(int from, int to) {
  std::string text;
  for (int k = from; k < to; ++k) text += "line " + std::to_string(k) + (k % 5 ? "\n" : "\r\n");
  return text;
}

struct Seal {
  SealHeader header;
  std::vector<uint64_t> fingerprints;
};

Seal ReadSeal(const std::string& path) {
  Seal seal;
  CKLogSeal opened;
  int error = 0;
  EXPECT_EQ(opened.Open(path.c_str(), error), SealStatus::kOk) << path;
  EXPECT_EQ(opened.ReadFingerprints(seal.fingerprints, error), SealStatus::kOk);
  seal.header = opened.GetHeader();
  return seal;
}

// The seal the command line writes of the file as it is now.
Seal SealOf(const std::string& log, const std::string& target) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  SealHeader written;
  int error = 0;
  EXPECT_EQ(CKLogSeal::Write(fd, target, "test", 0, written, error), SealStatus::kOk);
  ::close(fd);
  return ReadSeal(target);
}

void ExpectSameSeal(const Seal& seen, const Seal& sealed, const char* when) {
  EXPECT_EQ(seen.header.size, sealed.header.size) << when;
  EXPECT_EQ(seen.header.lines, sealed.header.lines) << when;
  EXPECT_EQ(seen.header.sha256, sealed.header.sha256) << when;
  EXPECT_TRUE(seen.fingerprints == sealed.fingerprints) << when;
}

}  // namespace

TEST(SeenLog, KeepsWhatASealOfTheBytesReadHolds) {
  const std::string log = ScratchPath("log");
  const std::string kept = ScratchPath("kept.seal");
  const std::string sealed = ScratchPath("sealed.seal");
  // More lines than wait in memory at once, and a last line still being written.
  std::string text = Lines(0, 150000) + "cut li";
  std::ofstream(log, std::ios::binary | std::ios::trunc) << text;
  const int fd = ::open(log.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);

  // A folder that cannot be made: the temporary folder takes the fingerprints.
  CKSeenLog seen("/proc/no-such-folder");
  int error = 0;
  ASSERT_EQ(seen.Read(fd, text.size(), nullptr, error), kLoadOk) << error;
  EXPECT_EQ(seen.GetLineCount(), 150001u);
  EXPECT_TRUE(seen.IsLastLineCut());
  ASSERT_EQ(seen.Write(kept, "test", 0, error), SealStatus::kOk);
  const Seal first = ReadSeal(kept);
  ExpectSameSeal(first, SealOf(log, sealed), "read");

  // The cut line completed and lines appended, twice.
  for (const auto& [from, to] : {std::pair{150000, 150010}, std::pair{150010, 230000}}) {
    const std::string more = (from == 150000 ? "ne\n" : "") + Lines(from, to);
    std::ofstream(log, std::ios::binary | std::ios::app) << more;
    text += more;
    ASSERT_EQ(seen.Extend(fd, text.size(), error), kLoadOk);
    ASSERT_EQ(seen.Write(kept, "test", 0, error), SealStatus::kOk);
    ExpectSameSeal(ReadSeal(kept), SealOf(log, sealed), "extended");
  }
  EXPECT_EQ(seen.GetLineCount(), 230001u);

  // Against what was seen first: the cut line grew and lines were appended, nothing changed.
  CKLineComparison comparison;
  std::vector<LineChange> changes;
  ASSERT_TRUE(seen.Compare(fd, first.fingerprints, first.header.size, comparison, changes, error));
  EXPECT_TRUE(changes.empty());
  EXPECT_EQ(comparison.GetAppended(), 230001u - 150001u);

  // An older state whose line 70,001 read otherwise: that line, and only it, is edited.
  std::vector<uint64_t> older = first.fingerprints;
  older[70000] ^= 1;
  ASSERT_TRUE(seen.Compare(fd, older, first.header.size, comparison, changes, error));
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].kind, LineChangeKind::kEdited);
  EXPECT_EQ(changes[0].oldLine, 70001u);
  EXPECT_EQ(changes[0].newLine, 70001u);

  ::close(fd);
  std::remove(log.c_str());
  std::remove(kept.c_str());
  std::remove(sealed.c_str());
}
