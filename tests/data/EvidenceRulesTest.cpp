// What the evidence commands must not say of what they did not read: a log rewritten in place
// while it is verified, a seal whose header does not agree with its lines, a pipe taken for an
// empty file; and the temporary seals a writer that ends leaves behind.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "LineHasher.h"
#include "LogComparison.h"
#include "LogGenerator.h"
#include "LogReader.h"
#include "LogSeal.h"
#include "OpenFile.h"
#include "SeenLogStore.h"
#include "TemporaryFiles.h"

namespace {

// A scratch folder of this test alone (its process and name), removed with what it holds.
class EvidenceFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("TMPDIR");
    // An empty TMPDIR counts as unset and gives /tmp. The pattern is a std::string of its own
    // because mkdtemp writes the chosen name over its six X characters.
    std::string pattern =
        std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/ledra-evidence-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    // Taken over after mkdtemp has filled in the name, since Path and TearDown need the real
    // folder and not the pattern.
    m_folder = pattern;
  }
  void TearDown() override {
    // The quotes keep a blank in TMPDIR from splitting the path into two arguments of rm -rf.
    const std::string command = "rm -rf '" + m_folder + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
  }
  std::string Path(const std::string& name) const { return m_folder + "/" + name; }

  std::string m_folder;
};

// The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
// file is closed before the caller opens it again. A file that exists is emptied first.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// The seed is fixed, so two calls with the same count give the same bytes. The tests of a growing
// log also rely on a longer log beginning with the bytes of a shorter one.
std::string GeneratedLog(uint64_t records) {
  LogGenOptions options;
  options.records = records;
  options.seed = 5;
  CLogGenerator generator(options);
  std::string log;
  for (uint64_t i = 0; i < records; ++i) generator.AppendLine(log);
  return log;
}

// One fingerprint per line, taken without its line feed. A line feed at the very end starts no
// further line: "a\nb" and "a\nb\n" both give two fingerprints, and empty bytes give none.
std::vector<uint64_t> Fingerprints(const std::string& bytes) {
  std::vector<uint64_t> lines;
  for (size_t begin = 0; begin < bytes.size();) {
    size_t end = bytes.find('\n', begin);
    // A last line without a line feed ends with the bytes. The step below then puts begin one past
    // the size, which ends the loop.
    if (end == std::string::npos) end = bytes.size();
    lines.push_back(CKSha256::Fingerprint(bytes.data() + begin, end - begin));
    begin = end + 1;
  }
  return lines;
}

// The header a true seal of `log` has.
SealHeader TrueHeader(const std::string& log) {
  SealHeader header;
  header.version = CKLogSeal::kFormatVersion;
  // A real moment in the form that opens; two of the forged cases replace it with a text that is
  // no date.
  header.sealedAt = "2026-12-10T14:02:33Z";
  header.ledraVersion = "9.9";
  header.size = log.size();
  header.sha256 = CKSha256::Of(log.data(), log.size());
  // Counted by the function that makes the fingerprints, so the header and the lines written after
  // it agree, also for a log whose last line is cut.
  header.lines = Fingerprints(log).size();
  return header;
}

// Opens the seal and the log anew on each call, so that reading starts at the first byte. The hook
// afterRead gets the offset and size of a read and lets a test change the file between two steps
// of the verification. Failures to open are EXPECTs because ASSERT cannot be used in a function
// that returns a value.
ComparisonStatus VerifyFile(const std::string& sealPath, const std::string& logPath,
                            ComparisonReport& report,
                            const std::function<void(uint64_t, size_t)>& afterRead = {}) {
  CKLogSeal seal;
  int error = 0;
  EXPECT_EQ(seal.Open(sealPath.c_str(), error), SealStatus::kOk);
  const int fd = ::open(logPath.c_str(), O_RDONLY | O_CLOEXEC);
  EXPECT_GE(fd, 0);
  ComparisonOptions options;
  options.afterRead = afterRead;
  const ComparisonStatus status = CKLogComparison::Verify(seal, fd, report, error, options);
  ::close(fd);
  return status;
}

TEST_F(EvidenceFolder, RewriteInPlaceOfAPartAlreadyReadIsAChangeWhileRead) {
  const std::string log = GeneratedLog(400);
  WriteFile(Path("a.log"), log);
  const SealHeader header = TrueHeader(log);
  int error = 0;
  ASSERT_EQ(CKLogSeal::WriteFingerprints(header, Fingerprints(log), Path("a.seal"), false, error),
            SealStatus::kOk);
  // Unchanged while read: the quick way's answer.
  ComparisonReport report;
  // Counts the calls of the hook. The second half of the test changes the file from inside it and
  // would prove nothing if it were not called.
  int reads = 0;
  EXPECT_EQ(VerifyFile(Path("a.seal"), Path("a.log"), report, [&](uint64_t, size_t) { ++reads; }),
            ComparisonStatus::kDone);
  EXPECT_TRUE(report.sealedBytesUnchanged);
  EXPECT_GT(reads, 0);
  // The first line's bytes rewritten at their size once they were read (as dd conv=notrunc
  // does): what was read is no longer the file, whatever its time says.
  const int writer = ::open(Path("a.log").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  // Limits the change to one write, and shows afterwards that it took place.
  bool rewritten = false;
  EXPECT_EQ(VerifyFile(Path("a.seal"), Path("a.log"), report,
                       [&](uint64_t offset, size_t) {
                         // The read at offset 0 holds the first line. Changing the file in its
                         // hook means that those bytes have already been taken in their old form.
                         if (offset != 0 || rewritten) return;
                         // Flipping the lowest bit gives a byte that surely differs from the old
                         // one, whatever the generator wrote there, while the size of the file
                         // stays the same.
                         const char flipped = static_cast<char>(log[1] ^ 1);
                         rewritten = ::pwrite(writer, &flipped, 1, 1) == 1;
                       }),
            ComparisonStatus::kChangedWhileRead);
  // Without this a hook that wrote nothing could not be told from a change that was found for some
  // other reason.
  EXPECT_TRUE(rewritten);
  ::close(writer);
}

TEST_F(EvidenceFolder, SealSeesARewriteInPlaceAsTheHasherReadsIt) {
  // What CKLogSeal::Write asks of the hasher, with batches small enough that the rewrite of the
  // first one comes while later ones are still to be read.
  const std::string log = GeneratedLog(400);
  WriteFile(Path("a.log"), log);
  // One descriptor serves both sides: the hasher reads from it and the hook writes to it. pwrite
  // takes its own offset and does not move the one of the descriptor.
  const int fd = ::open(Path("a.log").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  LineHashOptions options;
  options.wholeHash = true;
  options.checkUnchanged = true;
  // Small against a log of 400 lines, so that there are later batches whose reads can call the
  // hook.
  options.batchBytes = 4096;
  options.threads = 1;  // batch 0 is read before the one whose read rewrites it
  bool rewritten = false;
  options.afterRead = [&](uint64_t offset, size_t) {
    // The reverse of the test above: the read at offset 0 is let pass, and the first read behind
    // it changes byte 1. By then batch 0 is read, so the change is in bytes that are not read
    // again for their lines.
    if (offset == 0 || rewritten) return;
    const char flipped = static_cast<char>(log[1] ^ 1);
    rewritten = ::pwrite(fd, &flipped, 1, 1) == 1;
  };
  LineHashOutcome outcome;
  // The callback takes the fingerprints and returns true to go on, so the outcome comes from the
  // check for changes and not from a caller that stopped.
  EXPECT_EQ(CKLineHasher::Run(
                fd, options, [](std::span<const uint64_t>) { return true; }, outcome),
            kLoadChanged);
  EXPECT_TRUE(rewritten);
  ::close(fd);
}

TEST_F(EvidenceFolder, GrowingLogIsNoChangeWhileRead) {
  const std::string log = GeneratedLog(50);
  WriteFile(Path("a.log"), log);
  int error = 0;
  ASSERT_EQ(CKLogSeal::WriteFingerprints(TrueHeader(log), Fingerprints(log), Path("a.seal"), false,
                                         error),
            SealStatus::kOk);
  // The 51st line alone: what the longer log has beyond the bytes of the shorter one.
  const std::string more = GeneratedLog(51).substr(log.size());
  // O_APPEND puts the writes at the end of the file as it is then, so the sealed bytes stay
  // untouched.
  const int writer = ::open(Path("a.log").c_str(), O_WRONLY | O_APPEND | O_CLOEXEC);
  ASSERT_GE(writer, 0);
  ComparisonReport report;
  // The hook adds the line after each read, so the file grows while it is verified. How often that
  // happens depends on the number of reads, which is why the test asks for no changes and leaves
  // the count of appended lines alone.
  EXPECT_EQ(VerifyFile(Path("a.seal"), Path("a.log"), report,
                       [&](uint64_t, size_t) {
                         EXPECT_EQ(::write(writer, more.data(), more.size()),
                                   static_cast<ssize_t>(more.size()));
                       }),
            ComparisonStatus::kDone);
  EXPECT_TRUE(report.changes.empty());
  ::close(writer);
}

// A seal written with a header that does not describe its lines, its checksum made right.
struct ForgedSeal {
  const char* name;
  // Edits the true header and fingerprints in place, before they are written. The log is there for
  // cases that derive a value from it, such as twice its size.
  void (*forge)(SealHeader& header, std::vector<uint64_t>& fingerprints, const std::string& log);
  SealStatus opened;          // what Open says
  ComparisonStatus verified;  // what Verify says when it opens
};

// The first four headers are plausible by themselves, so the seal opens and the contradiction
// shows when it is verified against the log. The last three are refused by Open already; their
// kDone is a filler that the test does not reach.
const ForgedSeal kForged[] = {
    {"sha256 of zeros", [](SealHeader& h, auto&, const auto&) { h.sha256 = {}; }, SealStatus::kOk,
     ComparisonStatus::kSealInconsistent},
    {"size of far fewer bytes than its lines",
     [](SealHeader& h, auto&, const auto&) { h.size = 100; }, SealStatus::kOk,
     ComparisonStatus::kSealInconsistent},
    {"size of more bytes than the log",
     [](SealHeader& h, auto&, const auto& log) { h.size = log.size() * 2; }, SealStatus::kOk,
     ComparisonStatus::kSealInconsistent},
    {"the whole log's hash over its first lines only",
     [](SealHeader& h, std::vector<uint64_t>& f, const auto&) {
       // 20 of the 60 lines, with the line count to match. The size and the hash still describe
       // the whole log, and that is the contradiction.
       f.resize(20);
       h.lines = 20;
     },
     SealStatus::kOk, ComparisonStatus::kSealInconsistent},
    {"sealed-at that is no time",
     [](SealHeader& h, auto&, const auto&) { h.sealedAt = "9999-99-99T99:99:99Z"; },
     SealStatus::kInconsistent, ComparisonStatus::kDone},
    {"sealed-at on the 30th of February",
     [](SealHeader& h, auto&, const auto&) { h.sealedAt = "2026-02-30T10:00:00Z"; },
     SealStatus::kInconsistent, ComparisonStatus::kDone},
    {"bytes without a line",
     [](SealHeader& h, std::vector<uint64_t>& f, const auto&) {
       // No fingerprints and a line count of 0 agree with each other, but the header keeps the
       // size of the full log, and bytes cannot be there without a line.
       f.clear();
       h.lines = 0;
     },
     SealStatus::kInconsistent, ComparisonStatus::kDone},
};

// EvidenceFolder is a testing::Test already, so the parameter comes from WithParamInterface.
// TestWithParam would bring in a second Test base.
class ForgedSealTest : public EvidenceFolder, public ::testing::WithParamInterface<ForgedSeal> {};

TEST_P(ForgedSealTest, IsNeverUnchanged) {
  const std::string log = GeneratedLog(60);
  WriteFile(Path("a.log"), log);
  SealHeader header = TrueHeader(log);
  std::vector<uint64_t> fingerprints = Fingerprints(log);
  // Runs before the seal is written, so that the file is well formed around the forged values and
  // Open judges the header, not a damaged file.
  GetParam().forge(header, fingerprints, log);
  int error = 0;
  ASSERT_EQ(CKLogSeal::WriteFingerprints(header, fingerprints, Path("a.seal"), false, error),
            SealStatus::kOk);
  CKLogSeal seal;
  ASSERT_EQ(seal.Open(Path("a.seal").c_str(), error), GetParam().opened);
  // A seal that does not open cannot be verified, and VerifyFile expects one that opens.
  if (GetParam().opened != SealStatus::kOk) return;
  ComparisonReport report;
  EXPECT_EQ(VerifyFile(Path("a.seal"), Path("a.log"), report), GetParam().verified);
}

INSTANTIATE_TEST_SUITE_P(Headers, ForgedSealTest, ::testing::ValuesIn(kForged),
                         [](const auto& info) {
                           // gtest allows letters, digits and underscores in the name of a
                           // parameter, so "sealed-at that is no time" becomes
                           // "sealed_at_that_is_no_time". The cast is needed because isalnum is
                           // undefined for negative values.
                           std::string name;
                           for (const char* c = info.param.name; *c != '\0'; ++c)
                             name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                           return name;
                         });

TEST_F(EvidenceFolder, TrueSealOfACutLastLineStaysUnchanged) {
  // The last line without its line feed, sealed; then the line feed and more lines come.
  const std::string log = GeneratedLog(30);
  // Drops the final line feed and nothing else, so the seal covers 30 lines and its size ends just
  // before that byte.
  const std::string cut = log.substr(0, log.size() - 1);
  WriteFile(Path("a.log"), cut);
  int error = 0;
  ASSERT_EQ(CKLogSeal::WriteFingerprints(TrueHeader(cut), Fingerprints(cut), Path("a.seal"), false,
                                         error),
            SealStatus::kOk);
  // The same 30 lines, now with the line feed of the last one, and a 31st.
  WriteFile(Path("a.log"), GeneratedLog(31));
  ComparisonReport report;
  EXPECT_EQ(VerifyFile(Path("a.seal"), Path("a.log"), report), ComparisonStatus::kDone);
  EXPECT_TRUE(report.changes.empty());
  // The completed 30th line counts neither as a change nor as appended; the 31st is the one new
  // line.
  EXPECT_EQ(report.appended, 1u);
}

TEST_F(EvidenceFolder, PipeIsNoEmptyLog) {
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  const std::string log = GeneratedLog(5);
  // Five lines fit into the buffer of the pipe, so the write returns although nobody reads yet.
  // The pipe therefore holds bytes when Write is asked to seal it.
  ASSERT_EQ(::write(ends[1], log.data(), log.size()), static_cast<ssize_t>(log.size()));
  ::close(ends[1]);
  const int sealFd = ::open(Path("p.seal").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(sealFd, 0);
  SealHeader written;
  int error = 0;
  EXPECT_EQ(CKLogSeal::Write(ends[0], sealFd, "9.9", 0, written, error), SealStatus::kCannotRead);
  // The status alone would also fit a read that failed; the error tells that the descriptor was
  // refused for what it is.
  EXPECT_EQ(error, kErrorNotRegularFile);
  ::close(sealFd);
  ::close(ends[0]);
}

// The program's end, in a child of its own: RemoveAll holds for the rest of a process.
int EndWithTemporaryFiles(const std::string& folder) {
  // Two files stand for two writers: the first is still unfinished at the end, the second gets its
  // final name. The number returned tells the parent which step failed, with 0 for none.
  const int fd = CKTemporaryFiles::Create(folder + "/.a.seal-1", O_RDWR | O_CLOEXEC, 0600);
  const int kept = CKTemporaryFiles::Create(folder + "/.b.seal-1", O_RDWR | O_CLOEXEC, 0600);
  if (fd < 0 || kept < 0) return 1;
  if (::rename((folder + "/.b.seal-1").c_str(), (folder + "/b.seal").c_str()) != 0) return 2;
  // Follows the rename, as in a writer that is done: the temporary name is gone and the finished
  // seal must outlive RemoveAll.
  CKTemporaryFiles::Forget(folder + "/.b.seal-1");
  CKTemporaryFiles::RemoveAll();
  // A writer that goes on makes no new file once the program ends.
  if (CKTemporaryFiles::Create(folder + "/.c.seal-1", O_RDWR | O_CLOEXEC, 0600) >= 0) return 3;
  return errno == ECANCELED ? 0 : 4;
}

TEST_F(EvidenceFolder, TemporaryFilesGoBeforeTheProgramEnds) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit leaves without the exit handlers and without TearDown, so the child neither reports test
  // results nor removes the folder that the parent still looks into.
  if (child == 0) ::_exit(EndWithTemporaryFiles(m_folder));
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  struct stat info {};
  // The unfinished file is gone, the renamed one is still there, and the one asked for after
  // RemoveAll was not made.
  EXPECT_NE(::stat(Path(".a.seal-1").c_str(), &info), 0);
  EXPECT_EQ(::stat(Path("b.seal").c_str(), &info), 0);
  EXPECT_NE(::stat(Path(".c.seal-1").c_str(), &info), 0);
}

TEST_F(EvidenceFolder, StartRemovesTheNewSealsOfWritersThatEnded) {
  // A process that ended: its number names no running process any more.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) ::_exit(0);
  // Until it is waited for, an ended child keeps its process number. Without this wait the number
  // would still be taken and the file would not count as left behind.
  ASSERT_EQ(::waitpid(child, nullptr, 0), child);
  const std::string ended = ".0123.seal.seal-" + std::to_string(child) + "-0";
  // The parent of the test stands for another writer that is still at work, without starting one.
  const std::string running = ".0123.seal.seal-" + std::to_string(::getppid()) + "-0";
  const std::string own = ".0123.seal.seal-" + std::to_string(::getpid()) + "-3";
  // Names that must not be taken for a temporary seal: a finished seal without the leading dot, a
  // hidden file of another kind, and one whose process number is not a number.
  const std::string others[] = {"0123.seal", ".hidden", ".x.seal-12ab-0"};
  for (const std::string& name : {ended, running, own}) WriteFile(Path(name), "half");
  for (const std::string& name : others) WriteFile(Path(name), "kept");
  CKSeenLogStore(m_folder).RemoveLeftovers();
  struct stat info {};
  // One file goes, that of the ended process. Those of the parent and of this process stay, as
  // their writers may still be going to finish them.
  EXPECT_NE(::stat(Path(ended).c_str(), &info), 0);
  EXPECT_EQ(::stat(Path(running).c_str(), &info), 0);
  EXPECT_EQ(::stat(Path(own).c_str(), &info), 0);
  for (const std::string& name : others) EXPECT_EQ(::stat(Path(name).c_str(), &info), 0) << name;
}

}  // namespace
