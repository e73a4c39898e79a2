// The file reader on its own: the part-border rule with small buffers, refusal of what is not a
// regular file, and a file that changes, a cancel or a lack of memory while it is read.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "KRecordset.h"
#include "LineBuilder.h"
#include "LogReader.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// The defaulted comparison covers all three members, so whole lists of reads can be compared at
// once.
struct TakenRead {
  std::string text;
  // Counted from the start of the part that was read, not from the start of the file.
  uint64_t line;
  bool continuation;
  bool operator==(const TakenRead&) const = default;
};

// Keeps what a part hands over. Its buffers are small, so that reads cross from one to the next.
class RecordingSink : public CKReadSink {
 public:
  explicit RecordingSink(size_t bufferBytes = 4096) : m_bufferBytes(bufferBytes) {}
  // Hands out a fresh buffer at each call and keeps the earlier ones until the sink is destroyed.
  // Each is a separate allocation, so its address stays the same when the vector grows.
  std::span<char> NextBuffer() override {
    m_buffers.push_back(std::make_unique<char[]>(m_bufferBytes));
    return {m_buffers.back().get(), m_bufferBytes};
  }
  void TakeRead(const char* read, size_t length, uint64_t line, bool continuation,
                uint64_t /*offset*/) override {
    // Copies the text, so the list can be compared without regard to the buffers it came from.
    reads.push_back({std::string(read, length), line, continuation});
  }
  std::vector<TakenRead> reads;

 private:
  size_t m_bufferBytes;
  std::vector<std::unique_ptr<char[]>> m_buffers;
};

void WriteFile(const std::string& path, const std::string& bytes) {
  // The stream is a temporary that closes at the end of the statement, so the bytes are in the
  // file when the function returns.
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

struct BorderCase {
  const char* name;
  std::string text;
};

void PrintTo(const BorderCase& c, std::ostream* out) {
  *out << c.name;
}

class PartBorderTest : public testing::TestWithParam<BorderCase> {};

// Two parts that meet at any border, and three parts at any two, give the reads of one part.
TEST_P(PartBorderTest, NeighbouringPartsGiveTheSequentialReads) {
  const std::string path = ScratchPath(GetParam().name);
  WriteFile(path, GetParam().text);
  CKLogReader reader;
  int error = 0;
  ASSERT_EQ(reader.Open(path.c_str(), error), kLoadOk);
  const uint64_t size = reader.Size();
  // One part over the whole file gives the reference that each division into parts is compared
  // with.
  RecordingSink whole;
  const PartOutcome all = reader.ReadPart(0, size, 0, whole, {});
  EXPECT_EQ(all.end, size);

  // Parts given by their borders must join to the reads of the whole file.
  const auto expectJoined = [&](const std::vector<uint64_t>& borders) {
    std::vector<TakenRead> joined;
    // Line feeds counted in the parts so far. If earlier parts took two lines, a read's own line
    // number is raised by 2 to become its number in the file.
    uint64_t lines = 0;
    uint64_t end = 0;
    for (size_t k = 0; k + 1 < borders.size(); ++k) {
      RecordingSink sink;
      const PartOutcome part = reader.ReadPart(borders[k], borders[k + 1], 0, sink, {});
      // A part may hand over nothing, as when its two borders are equal or fall within one line.
      // Its range is then not compared, and `end` stays where the last part with reads left it.
      if (!sink.reads.empty()) {
        EXPECT_EQ(part.firstLine, end) << "parts must touch";
        end = part.end;
      }
      for (TakenRead read : sink.reads) {
        read.line += lines;
        joined.push_back(read);
      }
      lines += part.lineFeeds;
    }
    // Both elements exist, since the callers pass at least three borders. A failure here leaves
    // the lambda, not the test.
    ASSERT_EQ(joined, whole.reads) << "borders " << borders[1] << ", " << borders[2];
    EXPECT_EQ(lines, all.lineFeeds);
  };
  // Two parts at every border; three at pairs of borders, every pair in short texts.
  for (uint64_t border = 1; border < size; ++border) expectJoined({0, border, size});
  // Texts below 100 bytes get a step of 1 and so every pair of borders. The 7062 bytes of the
  // longest text give a step of 141, which keeps the number of pairs bearable. `second` starts at
  // `first`, so an empty middle part is covered too.
  const uint64_t step = std::max<uint64_t>(1, size / 50);
  for (uint64_t first = 1; first < size; first += step)
    for (uint64_t second = first; second <= size; second += step)
      expectJoined({0, first, second, size});
  fs::remove(path);
}

std::string LongLine(size_t length) {
  std::string line(length, 'x');
  // A bar at every hundredth byte from index 100 on; with the line feed the result is length + 1
  // bytes.
  for (size_t i = 100; i < length; i += 100) line[i] = '|';
  return line + "\n";
}

// The last case holds 3 * 1501 + 4 = 4507 bytes, more than the sink's 4096, so one buffer cannot
// hold it.
INSTANTIATE_TEST_SUITE_P(
    Texts, PartBorderTest,
    testing::Values(BorderCase{"plain_lines", "one|\ntwo|\nthree|\nfour|\n"},
                    BorderCase{"no_final_line_feed", "one|\ntwo|\nthree"},
                    BorderCase{"blank_lines", "\n\none\n\n\ntwo\n\n"},
                    BorderCase{"crlf_ends", "a|\r\nb|\r\n\r\nc|\r\n"},
                    BorderCase{"only_line_feeds", "\n\n\n\n\n"},
                    BorderCase{"one_line_without_feed", "lonely line"},
                    BorderCase{"line_longer_than_one_read",
                               "head\n" + LongLine(5000) + "tail\n" + LongLine(2047) + "end"},
                    BorderCase{"reads_across_small_buffers",
                               LongLine(1500) + LongLine(1500) + LongLine(1500) + LongLine(3)}),
    [](const testing::TestParamInfo<BorderCase>& info) { return std::string(info.param.name); });

struct UnusualPath {
  // Serves as the kind of file to make and, for a device, as the path itself.
  const char* name;
  int expected;  // LoadOutcome::error
};

void PrintTo(const UnusualPath& c, std::ostream* out) {
  *out << c.name;
}

class UnusualPathTest : public testing::TestWithParam<UnusualPath> {
 protected:
  void TearDown() override {
    // Still -1 in the cases that open no socket.
    if (m_socket >= 0) close(m_socket);
  }
  std::string Make(const std::string& kind) {
    const std::string path = m_dir + "/" + kind;
    if (kind == "fifo") {
      EXPECT_EQ(mkfifo(path.c_str(), 0600), 0);
    } else if (kind == "socket") {
      m_socket = socket(AF_UNIX, SOCK_STREAM, 0);
      sockaddr_un address{};
      address.sun_family = AF_UNIX;
      // Cuts off a path that does not fit sun_path, so the scratch folder's path must be short
      // enough for the socket to appear where the test looks for it.
      std::snprintf(address.sun_path, sizeof address.sun_path, "%s", path.c_str());
      // Binding is what creates the socket's entry in the file system; nobody has to listen on it.
      EXPECT_EQ(bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    } else if (kind == "directory") {
      fs::create_directories(path);
    } else {
      // Devices exist already, so nothing is created and the name is used as it stands.
      return kind;  // a device
    }
    return path;
  }
  const std::string m_dir = ScratchFolder().string();
  int m_socket = -1;
};

// None of them blocks the caller (a FIFO without writer would wait forever in a plain open, and
// /dev/zero would read forever); each is refused and leaves the recordset empty.
TEST_P(UnusualPathTest, IsRefusedWithoutBlocking) {
  const std::string path = Make(GetParam().name);
  CKRLog log;
  LoadOutcome outcome;
  EXPECT_EQ(log.Load(path.c_str(), {}, &outcome), kLoadCannotOpen);
  // A directory gives the system's own EISDIR, the others the reader's own code, so a caller can
  // tell them apart.
  EXPECT_EQ(outcome.error, GetParam().expected);
  EXPECT_EQ(log.GetCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Paths, UnusualPathTest,
                         testing::Values(UnusualPath{"fifo", kErrorNotRegularFile},
                                         UnusualPath{"socket", kErrorNotRegularFile},
                                         UnusualPath{"directory", EISDIR},
                                         UnusualPath{"/dev/zero", kErrorNotRegularFile},
                                         UnusualPath{"/dev/null", kErrorNotRegularFile}),
                         [](const testing::TestParamInfo<UnusualPath>& info) {
                           // A slash is not allowed in a test name: "/dev/zero" becomes
                           // "_dev_zero".
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (c == '/') c = '_';
                           return name;
                         });

TEST(LoadErrorTextTest, NamesTheCause) {
  // The reader's own code has its own text; a system error gets the text of strerror.
  EXPECT_EQ(LoadErrorText(kErrorNotRegularFile), "not a regular file");
  EXPECT_EQ(LoadErrorText(ENOMEM), std::strerror(ENOMEM));
}

std::string ManyRecords(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    auto values = PlainValues();
    // A different index in each record makes the lines distinct, so records lost or out of order
    // show up in a comparison.
    values[0] = std::to_string(i);
    // Records 0, 7, 14 and so on end in CR LF, so both line ends occur in one file.
    text += MakeLine(values) + (i % 7 == 0 ? "\r\n" : "\n");
  }
  return text;
}

void ExpectSameRecords(const CKRecordset& a, const CKRecordset& b) {
  // Ends the comparison when the counts differ, so the loop cannot index past the end of `b`.
  ASSERT_EQ(a.GetCount(), b.GetCount());
  for (int i = 0; i < a.GetCount(); ++i) {
    ASSERT_EQ(a.GetLineText(i), b.GetLineText(i)) << i;
    ASSERT_EQ(a.GetLineNumber(i), b.GetLineNumber(i)) << i;
  }
}

// What happens to the file at the first read of the part that begins at `trigger`.
enum class Change { kTruncate, kRewriteSameSize, kReplace, kAppend };

struct ChangeCase {
  const char* name;
  Change change;
  int expected;
};

void PrintTo(const ChangeCase& c, std::ostream* out) {
  *out << c.name;
}

class ChangeWhileLoadingTest : public testing::TestWithParam<ChangeCase> {};

TEST_P(ChangeWhileLoadingTest, GivesTheFileAsOpenedOrChanged) {
  const std::string path = ScratchPath(std::string("change-") + GetParam().name);
  const std::string text = ManyRecords(400);
  WriteFile(path, text);
  // The load of the untouched file, against which the successful loads below are compared.
  CKRLog before;
  ASSERT_EQ(before.Load(path.c_str()), kLoadOk);

  for (int trigger = 0; trigger < 4; ++trigger) {
    // Restores the file each time round, because the round before changed, replaced or lengthened
    // it.
    WriteFile(path, text);
    std::atomic<int> reads{0};
    LoadOptions options;
    options.threads = 4;
    // Lets even this small file be divided among the four threads.
    options.minPartBytes = 1;
    options.beforeRead = [&](uint64_t, size_t) {
      // The counter is shared by the loading threads. Its atomic increment gives each call its own
      // number, so exactly one call makes the change, whichever part it belongs to.
      if (reads++ != trigger) return;
      switch (GetParam().change) {
        case Change::kTruncate:
          ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(text.size() / 3)), 0);
          break;
        case Change::kRewriteSameSize: {
          // Each 7 becomes an 8, so the size is the same as before and cannot give the change
          // away.
          std::string other = text;
          for (char& c : other)
            if (c == '7') c = '8';
          // Written through the same inode, as a truncating writer does.
          std::ofstream(path, std::ios::binary | std::ios::in | std::ios::out) << other;
          // Leaves the access time alone and sets the modification time to now.
          timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
          ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
          break;
        }
        case Change::kReplace: {
          // The rename puts another file under the path, while a descriptor opened earlier goes on
          // reading the old one. The load is therefore expected to give the old records.
          const std::string other = path + ".new";
          WriteFile(other, "#000010|x|\n");
          fs::rename(other, path);
          break;
        }
        case Change::kAppend:
          // The three new records lie behind the bytes present at the opening, and the result must
          // not contain them.
          std::ofstream(path, std::ios::binary | std::ios::app) << ManyRecords(3);
          break;
      }
    };
    CKRLog log;
    const int result = log.Load(path.c_str(), options);
    EXPECT_EQ(result, GetParam().expected) << "change at read " << trigger;
    if (result == kLoadOk) {
      // A load that succeeds must give the file as it was opened, not a mixture of old and new
      // bytes.
      ExpectSameRecords(log, before);
    } else {
      EXPECT_EQ(log.GetCount(), 0);
    }
  }
  fs::remove(path);
}

INSTANTIATE_TEST_SUITE_P(
    Changes, ChangeWhileLoadingTest,
    testing::Values(ChangeCase{"truncated", Change::kTruncate, kLoadChanged},
                    ChangeCase{"rewritten_in_place", Change::kRewriteSameSize, kLoadChanged},
                    ChangeCase{"replaced_by_rename", Change::kReplace, kLoadOk},
                    ChangeCase{"appended_to", Change::kAppend, kLoadOk}),
    [](const testing::TestParamInfo<ChangeCase>& info) { return std::string(info.param.name); });

TEST(CancelTest, ACancelAtAnyReadGivesCancelled) {
  const std::string path = ScratchPath("cancel");
  WriteFile(path, ManyRecords(400));
  for (int trigger = 0; trigger < 4; ++trigger) {
    std::atomic<bool> cancel{false};
    std::atomic<int> reads{0};
    LoadOptions options;
    options.threads = 4;
    options.minPartBytes = 1;
    options.cancel = &cancel;
    options.beforeRead = [&](uint64_t, size_t) {
      // The flag goes up inside the hook, just before a read. Parts that are already finished must
      // be thrown away too, hence the count of 0 below.
      if (reads++ == trigger) cancel = true;
    };
    CKRLog log;
    EXPECT_EQ(log.Load(path.c_str(), options), kLoadCancelled) << "cancel at read " << trigger;
    EXPECT_EQ(log.GetCount(), 0);
  }
  fs::remove(path);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
// Reached by compilers that offer __has_feature. Its test stands in a nested #if, because a
// compiler without it could not parse the call even behind a false condition.
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

uint64_t AddressSpaceBytes() {
  unsigned long long pages = 0;
  // The first number in statm is the size of the address space in pages, so it is multiplied by
  // the page size. The result is 0 if the file cannot be read.
  FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr) return 0;
  if (std::fscanf(statm, "%llu", &pages) != 1) pages = 0;
  std::fclose(statm);
  return pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE));
}

struct MemoryCase {
  const char* name;
  unsigned threads;
  // 12u << 20 is 12 MiB, less than the file's text needs; 2u << 20 is 2 MiB, less than the usual 8
  // MB stack of one thread on Linux.
  uint64_t headroom;  // address space allowed beyond what the process holds
};

void PrintTo(const MemoryCase& c, std::ostream* out) {
  *out << c.name;
}

class OutOfMemoryTest : public testing::TestWithParam<MemoryCase> {
 protected:
  // About 14 MB: more than the headroom.
  static void SetUpTestSuite() { WriteFile(Path(), ManyRecords(60000)); }
  static void TearDownTestSuite() { fs::remove(Path()); }
  static const std::string& Path() {
    static const std::string path = ScratchPath("memory");
    return path;
  }
};

// In a child whose address space is capped: the load reports a failure, nothing terminates.
TEST_P(OutOfMemoryTest, IsAResultNotACrash) {
  if (kSanitized) GTEST_SKIP() << "the sanitizer's shadow memory needs more address space";
  const std::string& path = Path();
  // Empties the output buffers before the fork; otherwise the child would hold a copy of unwritten
  // text that could be printed twice.
  fflush(nullptr);
  // The cap is set in the child, so the test process itself keeps its address space.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Measured in the child just before the load, so the headroom does not depend on how much
    // earlier tests have mapped.
    const rlim_t limit = AddressSpaceBytes() + GetParam().headroom;
    rlimit cap{limit, limit};
    setrlimit(RLIMIT_AS, &cap);
    CKRLog log;
    LoadOptions options;
    options.threads = GetParam().threads;
    options.minPartBytes = 1;
    LoadOutcome outcome;
    const int result = log.Load(path.c_str(), options, &outcome);
    // ENOMEM is the error of a failed allocation and EAGAIN that of a thread that could not be
    // started; both count as a lack of memory.
    const bool failed = result == kLoadFailed && log.GetCount() == 0 &&
                        (outcome.error == ENOMEM || outcome.error == EAGAIN);
    // 0 means the expected failure; otherwise the code tells the result, so -3 would exit with 13.
    // _exit skips the exit handlers and the test framework's clean-up, which belong to the parent.
    _exit(failed ? 0 : 10 + (result < 0 ? -result : 0));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // An exception that escaped the load would end the child by SIGABRT, and this is where it would
  // show.
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended on signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Limits, OutOfMemoryTest,
                         testing::Values(MemoryCase{"blocks_run_out_on_one_thread", 1, 12u << 20},
                                         MemoryCase{"blocks_run_out_on_two_threads", 2, 12u << 20},
                                         MemoryCase{"no_room_for_thread_stacks", 4, 2u << 20}),
                         [](const testing::TestParamInfo<MemoryCase>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
