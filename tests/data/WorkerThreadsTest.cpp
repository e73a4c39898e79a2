// Threads from the CPUs the process may use, and readers that lose nothing when a thread cannot
// start or an allocation fails: each reader's result is its result with every thread, or a
// failure that says ENOMEM, never an abort.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <new>
#include <ostream>
#include <string>
#include <vector>

#include "ColumnExport.h"
#include "FailingAllocation.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "LineFormat.h"
#include "LineHasher.h"
#include "LogComparison.h"
#include "LogStream.h"
#include "RecordFilter.h"
#include "RecordSort.h"
#include "ScratchFolder.h"
#include "WorkerThreads.h"

namespace {

namespace fs = std::filesystem;

// Creates the missing parent folders first, as the cgroup cases write to nested paths such as
// outer/inner/cpu.max. The temporary stream closes at the end of its statement, so a reader that
// opens the file next sees all of it.
void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// The folder is made in SetUp, so a derived fixture that has its own SetUp must call this one
// before it uses m_folder.
class ScratchTest : public testing::Test {
 protected:
  void SetUp() override { m_folder = ScratchFolder(); }
  fs::path m_folder;
};

// ---- The CPUs of a cgroup's quota ----

struct QuotaCase {
  const char* name;
  const char* membership;                                  // /proc/self/cgroup
  std::vector<std::pair<const char*, const char*>> files;  // under the cgroup root
  // 0 means that no quota limits the process, not that it has no CPU.
  unsigned cpus;
};

void PrintTo(const QuotaCase& quota, std::ostream* out) {
  *out << quota.name;
}

class CgroupQuotaTest : public ScratchTest, public testing::WithParamInterface<QuotaCase> {};

// The scratch folder stands in for the cgroup root, so the result depends on the files of the case
// alone and not on the machine that runs the test.
TEST_P(CgroupQuotaTest, CountsTheLowestQuotaRoundedUp) {
  for (const auto& [path, text] : GetParam().files) WriteText(m_folder / path, text);
  EXPECT_EQ(CgroupCpuQuota(GetParam().membership, m_folder.string()), GetParam().cpus);
}

// The count is quota divided by period, rounded up: 150000 / 100000 is 1.5 and gives 2. Parents
// count as well, so 3 CPUs of the outer group win over 8 of the inner one, and with both versions
// present the lower of 4 and 1 is taken. A quota of "max" or -1 is none, as is a missing file.
INSTANTIATE_TEST_SUITE_P(
    Trees, CgroupQuotaTest,
    testing::Values(
        QuotaCase{
            "v2_without_quota", "0::/user.slice\n", {{"user.slice/cpu.max", "max 100000\n"}}, 0},
        QuotaCase{"v2_quota_of_one_and_a_half_is_two",
                  "0::/box\n",
                  {{"box/cpu.max", "150000 100000\n"}},
                  2},
        QuotaCase{
            "v2_parent_lower_than_its_child",
            "0::/outer/inner\n",
            {{"outer/cpu.max", "300000 100000\n"}, {"outer/inner/cpu.max", "800000 100000\n"}},
            3},
        QuotaCase{"v2_without_files_at_all", "0::/gone\n", {}, 0},
        QuotaCase{
            "v1_quota_of_the_cpu_controller",
            "4:memory:/x\n2:cpu,cpuacct:/job\n",
            {{"cpu/job/cpu.cfs_quota_us", "250000\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
            3},
        QuotaCase{"v1_without_quota",
                  "2:cpu,cpuacct:/job\n",
                  {{"cpu/job/cpu.cfs_quota_us", "-1\n"}, {"cpu/job/cpu.cfs_period_us", "100000\n"}},
                  0},
        QuotaCase{"v1_and_v2_the_lower",
                  "2:cpu:/a\n0::/b\n",
                  {{"cpu/a/cpu.cfs_quota_us", "400000\n"},
                   {"cpu/a/cpu.cfs_period_us", "100000\n"},
                   {"b/cpu.max", "100000 100000\n"}},
                  1}),
    [](const testing::TestParamInfo<QuotaCase>& info) { return std::string(info.param.name); });

TEST(UsableCpuCountTest, FollowsTheAffinityOfTheCallingThread) {
  cpu_set_t all;
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // CPU 0 may be outside the set this thread is allowed, so the first allowed one is looked up.
  // The search ends because a running thread has at least one.
  int first = 0;
  while (!CPU_ISSET(first, &all)) ++first;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(first, &one);
  ASSERT_EQ(sched_setaffinity(0, sizeof one, &one), 0);
  // The count is taken while the thread is bound to one CPU, and the old mask is put back before
  // anything is checked, so that later tests in this process get all their CPUs again.
  const unsigned alone = UsableCpuCount();
  ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
  EXPECT_EQ(alone, 1u);
  // Only an upper limit is checked: the count may be lower than the affinity mask allows.
  EXPECT_LE(UsableCpuCount(), static_cast<unsigned>(CPU_COUNT(&all)));
  EXPECT_GE(WorkerCount(), 1);
  EXPECT_LE(WorkerCount(), kMaxWorkerThreads);
}

// ---- Each reader without threads and out of memory ----

std::string SmallLog() {
  std::string text;
  for (int i = 1; i <= 400; ++i) {
    text += PlainRecordLine(i);
    if (i % 37 == 0) text += "a note line\n";
  }
  return text;
}

// The allocation of a reader's run that fails (-1: none), armed around the reader's call alone.
long g_failAt = -1;

// Limits the failing allocation to the scope it stands in. The destructor switches it off on every
// way out, an exception included, so building the result text and the test's own checks cannot be
// hit.
struct Armed {
  Armed() { g_allocationsLeft = g_failAt; }
  ~Armed() { g_allocationsLeft = -1; }
};

// What a reader gave: the same text for the same result.
struct Outcome {
  bool ok = false;
  int error = 0;  // of a failure
  std::string result;
};

// One reader run on `log` (and `other`, a longer copy), with `gate` asked before every thread.
using Reader =
    std::function<Outcome(const fs::path& log, const fs::path& other, const ThreadGate& gate)>;

// Line number and text of each record, in order, so that a lost, doubled or misplaced record, or a
// wrong line number, changes the text.
std::string RecordsText(const CKRecordset& records) {
  std::string text;
  for (int i = 0; i < records.GetCount(); ++i)
    text += std::to_string(records.GetLineNumber(i)) + ":" + std::string(records.GetLineText(i));
  return text;
}

Outcome LoadAll(const fs::path& log, const fs::path&, const ThreadGate& gate) {
  CKRLog records;
  LoadOptions options;
  options.threads = 4;
  // With a minimum of one byte even this small log is split into parts, so that threads are wanted
  // and the gate is asked.
  options.minPartBytes = 1;
  options.mayStartThread = gate;
  LoadOutcome outcome;
  // The lambda ends the life of armed right after Load; the same pattern is used in the readers
  // below.
  const int code = [&] {
    const Armed armed;
    return records.Load(log.c_str(), options, &outcome);
  }();
  if (code != kLoadOk) return {false, outcome.error, {}};
  // Notes are not among the records, so their number is added to make a lost one show.
  return {true, 0, RecordsText(records) + "/" + std::to_string(records.GetNoteCount())};
}

Outcome Stream(const fs::path& log, const fs::path&, const ThreadGate& gate) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  LoadOptions options;
  options.threads = 3;
  options.mayStartThread = gate;
  StreamLimits limits;
  // Small chunks cut the log into several pieces, which gives the workers something to share out.
  limits.chunkBytes = 4096;
  std::string text;
  LoadOutcome outcome;
  const int code = [&] {
    const Armed armed;
    // The workers make the rows of each chunk, as a dump does, and allocate as they go.
    return StreamLog(
        fd, options, limits,
        [](const CKRecordset& chunk, std::span<const UsageRecord> records, std::string& made) {
          // Each call makes its own exporter, so workers that run at the same time share no state.
          CKColumnExport rows(ColumnFormat::kJsonLines, nullptr);
          for (const UsageRecord& record : records) rows.WriteRecord(made, record);
          made += RecordsText(chunk);
        },
        [&text](const CKRecordset&, std::string_view made) {
          // Text has no lock, so this relies on the chunks being handed over one at a time, and in
          // file order, or the result would differ from run to run. The append allocates while
          // armed, so it can be the allocation that fails.
          text += made;
          return true;
        },
        &outcome, nullptr);
  }();
  ::close(fd);
  if (code != kLoadOk) return {false, outcome.error, {}};
  return {true, 0, text};
}

Outcome Hash(const fs::path& log, const fs::path&, const ThreadGate& gate) {
  const int fd = ::open(log.c_str(), O_RDONLY);
  LineHashOptions options;
  options.wholeHash = true;
  options.threads = 4;
  // Small batches spread the log over several of them instead of one.
  options.batchBytes = 4096;
  options.mayStartThread = gate;
  std::string text;
  LineHashOutcome outcome;
  const int code = [&] {
    const Armed armed;
    return CKLineHasher::Run(
        fd, options,
        [&text](std::span<const uint64_t> lines) {
          // The comma keeps neighbouring hashes apart, so different lists cannot run together into
          // the same text.
          for (uint64_t line : lines) text += std::to_string(line) + ",";
          return true;
        },
        outcome);
  }();
  ::close(fd);
  if (code != kLoadOk) return {false, outcome.error, {}};
  // The hash of the whole file is added as raw bytes; it only has to compare equal, not to be
  // readable.
  return {true, 0, text + std::string(outcome.sha256.begin(), outcome.sha256.end())};
}

Outcome Diff(const fs::path& log, const fs::path& other, const ThreadGate& gate) {
  const int oldFd = ::open(log.c_str(), O_RDONLY);
  const int newFd = ::open(other.c_str(), O_RDONLY);
  ComparisonReport report;
  int error = 0;
  int side = 0;
  ComparisonOptions options;
  options.mayStartThread = gate;
  const ComparisonStatus status = [&] {
    const Armed armed;
    return CKLogComparison::Diff(oldFd, newFd, report, error, side, options);
  }();
  ::close(oldFd);
  ::close(newFd);
  if (status != ComparisonStatus::kDone) return {false, error, {}};
  // The three counts and then each change as kind@old/new, in the order of the report, so a
  // different order of changes counts as a different result.
  std::string text = std::to_string(report.oldLines) + " " + std::to_string(report.newLines) + " " +
                     std::to_string(report.appended) + ":";
  for (const LineChange& change : report.changes)
    text += std::to_string(static_cast<int>(change.kind)) + "@" + std::to_string(change.oldLine) +
            "/" + std::to_string(change.newLine) + " ";
  return {true, 0, text};
}

// The records of a station, sorted by a text column, on several threads (ForEachChunk). The
// gate is no matter here: ForEachChunk does a chunk itself when its thread cannot start.
Outcome FilterAndSort(const fs::path& log, const fs::path&, const ThreadGate&) {
  CKRLog records;
  // Loading is done before arming, since LoadAll covers it. A failure here gives EIO, which the
  // allocation test does not accept as ENOMEM.
  if (records.Load(log.c_str()) != kLoadOk) return {false, EIO, {}};
  RecordFilter filter;
  filter.clients = {3};
  std::vector<int32_t> rows;
  // Filter and sort report a lack of memory by throwing, where the other readers return a code.
  // Armed stands inside the try block, so it is already switched off when the handler runs.
  try {
    const Armed armed;
    rows = FilterRecords(records, filter, 4);
    SortRecords(records, rows, 19, SortOrder::kDescending, 4);
  } catch (const std::bad_alloc&) {
    return {false, ENOMEM, {}};
  }
  std::string text;
  for (const int32_t row : rows) text += std::to_string(row) + ",";
  return {true, 0, text};
}

struct ReaderCase {
  const char* name;
  Reader read;
};

void PrintTo(const ReaderCase& reader, std::ostream* out) {
  *out << reader.name;
}

class ReaderTest : public ScratchTest, public testing::WithParamInterface<ReaderCase> {
 protected:
  void SetUp() override {
    ScratchTest::SetUp();
    m_log = m_folder / "small.log";
    m_other = m_folder / "edited.log";
    const std::string text = SmallLog();
    WriteText(m_log, text);
    std::string edited = text;
    edited.replace(edited.find("a note line"), 1, "A");
    WriteText(m_other, edited + PlainRecordLine(401));
  }
  fs::path m_log;
  fs::path m_other;
};

TEST_P(ReaderTest, GivesTheSameWhenThreadsCannotStart) {
  // The run with an empty gate is the yardstick. It must succeed and give some text, or the
  // comparisons below would prove nothing.
  const Outcome threaded = GetParam().read(m_log, m_other, {});
  ASSERT_TRUE(threaded.ok) << threaded.error;
  ASSERT_FALSE(threaded.result.empty());
  struct Gate {
    const char* name;
    int threads;  // that may start
  };
  for (const Gate gate : {Gate{"no thread", 0}, Gate{"one thread", 1}, Gate{"two threads", 2}}) {
    SCOPED_TRACE(gate.name);
    // Asked from several threads at once in a diff.
    std::atomic<int> left{gate.threads};
    std::atomic<int> asked{0};
    const Outcome fewer = GetParam().read(m_log, m_other, [&] {
      ++asked;
      // Lets the first gate.threads requests through and refuses the rest: with 1, the first
      // request sees 1 and passes, the next sees 0 and is refused, and later ones see negative
      // numbers.
      return left-- > 0;
    });
    // A reader that never asked would pass the comparison without having been tested.
    EXPECT_GT(asked, 0);
    ASSERT_TRUE(fewer.ok) << fewer.error;
    EXPECT_EQ(fewer.result, threaded.result);
  }
}

// Every allocation in turn fails, on whichever thread makes it: the run gives its whole result
// or ENOMEM.
class AllocationTest : public ReaderTest {};

TEST_P(AllocationTest, EveryAllocationThatFailsIsENOMEM) {
  const Outcome whole = GetParam().read(m_log, m_other, {});
  ASSERT_TRUE(whole.ok);
  int failedRuns = 0;
  // The number of allocations is not known beforehand, so n rises until a run ends without a
  // failure having been injected.
  for (long n = 0;; ++n) {
    g_failures = 0;
    g_failAt = n;
    const Outcome run = GetParam().read(m_log, m_other, {});
    g_failAt = -1;
    // Success is allowed although an allocation failed, as a reader may manage without it, but
    // then the result must be whole: a shortened one with ok set is the error looked for here.
    if (run.ok) {
      EXPECT_EQ(run.result, whole.result) << "allocation " << n;
    } else {
      EXPECT_EQ(run.error, ENOMEM) << "allocation " << n;
      ++failedRuns;
    }
    if (g_failures == 0) break;  // the run made fewer allocations than n: all were tried
    ASSERT_LT(n, 100000) << "no end of allocations";
  }
  // At least one failure must have reached a caller, which shows that the injection takes effect
  // within the armed calls.
  EXPECT_GT(failedRuns, 0);
}

// A file's chunks end after their share of the lines in flight: whatever the share, the stream
// hands on what a load gives, line numbers and notes included, and never holds more lines.
class StreamLinesTest : public ScratchTest {};

TEST_F(StreamLinesTest, ChunksCutByLinesGiveWhatALoadGives) {
  std::string text = SmallLog();
  text += "x|" + std::string(kMaxLineChars * 2 + 5, 'y') + "\n";  // over-long: three reads
  // Two empty lines, a record after them and a last line without its line feed: places where line
  // numbers could go wrong when a chunk ends nearby.
  text += "\n\n" + PlainRecordLine(500) + "a last line without line feed";
  const fs::path path = m_folder / "mixed.log";
  WriteText(path, text);
  CKRLog loaded;
  ASSERT_EQ(loaded.Load(path.c_str()), kLoadOk);
  // All records first and then the line numbers of all notes. The stream below collects the two
  // separately for this reason, since each chunk brings some of both.
  std::string expected = RecordsText(loaded);
  for (size_t i = 0; i < loaded.GetNoteCount(); ++i)
    expected += "/" + std::to_string(loaded.GetNote(i).line);
  for (const uint64_t lines : {1u, 2u, 7u, 50u, 1000u}) {
    for (const unsigned threads : {1u, 3u}) {
      SCOPED_TRACE("lines in flight " + std::to_string(lines) + ", threads " +
                   std::to_string(threads));
      const int fd = ::open(path.c_str(), O_RDONLY);
      LoadOptions options;
      options.threads = threads;
      StreamLimits limits;
      limits.linesInFlight = lines;
      std::string records;
      std::string notes;
      StreamStats stats;
      LoadOutcome outcome;
      ASSERT_EQ(StreamLog(
                    fd, options, limits,
                    [&](const CKRecordset& chunk) {
                      records += RecordsText(chunk);
                      for (size_t i = 0; i < chunk.GetNoteCount(); ++i)
                        notes += "/" + std::to_string(chunk.GetNote(i).line);
                      return true;
                    },
                    &outcome, &stats),
                kLoadOk);
      ::close(fd);
      EXPECT_EQ(records + notes, expected);
      // A chunk holds one line at least, and no more than its share.
      const uint64_t slots = threads + 2;
      // The division drops the remainder: 50 lines and 3 threads give 5 slots and 10 lines a
      // chunk, while 1 line gives a share of 0, which is raised to 1 because a chunk cannot hold
      // less.
      EXPECT_LE(stats.peakRecords, stats.peakChunks * std::max<uint64_t>(1, lines / slots));
    }
  }
}

const ReaderCase kLoad{"load", LoadAll};
const ReaderCase kStream{"stream", Stream};
const ReaderCase kHash{"line_hash", Hash};
const ReaderCase kDiff{"diff", Diff};

// GoogleTest accepts only letters, digits and underscores in these names, so a new ReaderCase has
// to keep to them.
std::string ReaderName(const testing::TestParamInfo<ReaderCase>& info) {
  return info.param.name;
}

// The filter_and_sort reader is left out here because it ignores the gate: the check that the gate
// was asked would fail. It takes part in the allocation suite below.
INSTANTIATE_TEST_SUITE_P(Readers, ReaderTest, testing::Values(kLoad, kStream, kHash, kDiff),
                         ReaderName);
INSTANTIATE_TEST_SUITE_P(Readers, AllocationTest,
                         testing::Values(kLoad, kStream, kHash, kDiff,
                                         ReaderCase{"filter_and_sort", FilterAndSort}),
                         ReaderName);

}  // namespace
