// Comparing the record lines loaded with the file after it changed in place: an edit is found
// with both texts wherever it lies, appended lines and a last line still being written are no
// edit, and a file shorter than what was loaded says so.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "LoadedCheck.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The line has no line end. Expected texts are built by calling this again, so equal arguments
// must give equal bytes.
std::string Record(int index, const std::string& member = "Ann Lee") {
  return PlainRecordLine(index, member.c_str());
}

// `lines` record lines, each ended by `end`.
std::string Lines(int first, int lines, const std::string& end = "\n") {
  // Records are numbered first to first + lines - 1. With `first` = 1 a record's index is also its
  // line number in the file, which the expected edits depend on.
  std::string bytes;
  for (int i = first; i < first + lines; ++i) bytes += Record(i) + end;
  return bytes;
}

struct ExpectedEdit {
  uint64_t line;
  std::string loaded;
  std::string now;
};

struct CheckCase {
  const char* name;
  std::string loaded;                        // the file at the load
  std::function<void(std::string&)> change;  // what it becomes
  CKLoadedCheck::Step step;
  // May list fewer edits than editCount: the line feed case spells out the first of its three.
  std::vector<ExpectedEdit> edits;  // the first of them, in order
  size_t editCount;
};

void PrintTo(const CheckCase& c, std::ostream* os) {
  *os << c.name;
}

// Line `line` (1-based) of `bytes` with its first `from` bytes changed into `to`.
void Overwrite(std::string& bytes, int line, size_t from, const std::string& to) {
  // Each step moves past one line feed. The wanted line must exist, since a failed search gives
  // npos, and adding 1 wraps back to offset 0.
  size_t at = 0;
  for (int n = 1; n < line; ++n) at = bytes.find('\n', at) + 1;
  // Removes as many bytes as it puts in, so the file size and the start of each other line stay
  // the same, unless `to` itself holds a line feed.
  bytes.replace(at + from, to.size(), to);
}

std::vector<CheckCase> Cases() {
  const std::string five = Lines(1, 5);
  // Same length: the member "Ann Lee" becomes "Bob Lee".
  const std::string resigned = Record(2, "Bob Lee");
  // Changes the member but leaves the checksum digits made for "Ann", unlike `resigned`, whose
  // digits are made for its new text.
  const std::string broken = [] {
    std::string line = Record(2);
    line.replace(line.find("Ann"), 3, "Bob");
    return line;
  }();
  const std::string big = Lines(1, 6000);  // past one slice
  return {
      {"nothing changed", five, [](std::string&) {}, CKLoadedCheck::kDone, {}, 0},
      {"lines appended",
       five,
       [](std::string& b) { b += Lines(6, 3); },
       CKLoadedCheck::kDone,
       {},
       0},
      {"early line edited, checksum broken, with an append",
       five,
       [broken](std::string& b) {
         Overwrite(b, 2, 0, broken);
         b += Lines(6, 2);
       },
       CKLoadedCheck::kDone,
       {{2, Record(2), broken}},
       1},
      {"early line edited and signed again",
       five,
       [resigned](std::string& b) { Overwrite(b, 2, 0, resigned); },
       CKLoadedCheck::kDone,
       {{2, Record(2), resigned}},
       1},
      {"CR LF lines: texts without line end",
       Lines(1, 3, "\r\n"),
       [resigned](std::string& b) { Overwrite(b, 2, 0, resigned); },
       CKLoadedCheck::kDone,
       {{2, Record(2), resigned}},
       1},
      {"line feed written into a line: it and the lines after it differ",
       five,
       [](std::string& b) { Overwrite(b, 3, 40, "\n"); },
       CKLoadedCheck::kDone,
       {{3, Record(3), Record(3).substr(0, 40)}},
       3},
      {"edit past the first slice",
       big,
       [](std::string& b) { Overwrite(b, 5999, 0, Record(5999, "Bob Lee")); },
       CKLoadedCheck::kDone,
       {{5999, Record(5999), Record(5999, "Bob Lee")}},
       1},
      {"last line without its line feed grows",
       five + Record(6).substr(0, 30),
       [](std::string& b) { b += Record(6).substr(30) + "\n"; },
       CKLoadedCheck::kDone,
       {},
       0},
      {"file shorter than what was loaded",
       five,
       [](std::string& b) { b.resize(b.size() / 2); },
       CKLoadedCheck::kShorter,
       {},
       0},
  };
}

class LoadedCheckTest : public testing::TestWithParam<CheckCase> {
 protected:
  // Rewrites the file's bytes in place (same file, as an editor writing into it does).
  void Write(const std::string& bytes) {
    // Opening for both input and output neither truncates nor replaces the file. The temporary
    // stream is closed at the end of this statement, so its bytes are written before the resize
    // below cuts off what a shorter text leaves over.
    std::ofstream(m_path, std::ios::binary | std::ios::in | std::ios::out) << bytes;
    fs::resize_file(m_path, bytes.size());
  }
  const std::string m_path = ScratchPath("loaded.log");
};

TEST_P(LoadedCheckTest, FindsTheLinesEditedSinceTheLoad) {
  const CheckCase& c = GetParam();
  std::ofstream(m_path, std::ios::binary | std::ios::trunc) << c.loaded;
  // The log is loaded from the old bytes and kept, while the descriptor opened further down reads
  // the new ones; the check compares the two.
  CKRLog log;
  ASSERT_EQ(log.Load(m_path.c_str()), kLoadOk);
  std::string bytes = c.loaded;
  c.change(bytes);
  Write(bytes);

  const int fd = ::open(m_path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  CKLoadedCheck check(fd, log);
  int error = 0;
  RecheckPace unpaced;
  // A rate of 0 turns pacing off, so the case with 6000 lines does not wait.
  unpaced.bytesPerSecond = 0;
  EXPECT_EQ(check.Run(unpaced, nullptr, error), c.step);
  ::close(fd);
  EXPECT_EQ(error, 0);
  // Read after the descriptor is closed, so the edits have to carry both texts themselves. The
  // reference is good as long as `check` lives.
  const std::vector<LoadedEdit>& edits = check.GetEdits();
  EXPECT_EQ(edits.size(), c.editCount);
  // Bounded by both lists, because a wrong count above is reported without ending the test.
  for (size_t i = 0; i < c.edits.size() && i < edits.size(); ++i) {
    EXPECT_EQ(edits[i].line, c.edits[i].line);
    EXPECT_EQ(edits[i].loaded, c.edits[i].loaded);
    EXPECT_EQ(edits[i].now, c.edits[i].now);
    // The position must lead back through the log to the same file line.
    EXPECT_EQ(log.GetLineNumber(edits[i].position), c.edits[i].line);
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadedCheckTest, testing::ValuesIn(Cases()),
                         [](const testing::TestParamInfo<CheckCase>& info) {
                           // GoogleTest accepts letters, digits and underscores in these names, so
                           // blanks and punctuation become "_". Two case names that differ in
                           // punctuation alone would collide.
                           std::string name = info.param.name;
                           for (char& ch : name)
                             if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
                           return name;
                         });

TEST(LoadedCheckCancel, ARaisedFlagStopsBeforeTheFirstSlice) {
  const std::string path = ScratchPath("loaded.log");
  std::ofstream(path, std::ios::binary | std::ios::trunc) << Lines(1, 3);
  CKRLog log;
  ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
  const int fd = ::open(path.c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  CKLoadedCheck check(fd, log);
  // Raised before Run is called, so the check must look at the flag before it reads: the count of
  // bytes done stays 0.
  std::atomic<bool> cancel{true};
  int error = 0;
  EXPECT_EQ(check.Run({}, &cancel, error), CKLoadedCheck::kCancelled);
  EXPECT_EQ(check.GetBytesDone(), 0u);
  ::close(fd);
  fs::remove(path);
}

}  // namespace
