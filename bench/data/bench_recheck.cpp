// bench_recheck: what comparing the loaded lines of a followed log with the file costs, and how
// soon an edit in place is found.
//
//   bench_recheck [RECORDS] [WORK_DIR]     (default 4200000 records, about 1 GB; /tmp/ledra-bench)
//
// Generates WORK_DIR/recheck-RECORDS.log once (seed 7, a bad line every 997, CR LF every 5th),
// loads it as the viewer does, then prints: a full comparison at full speed; a full comparison at
// the viewer's pace (RecheckPace) with its processor share of one core; and the latency of an
// edit in place of a line in the middle of the log, written with an append when a paced
// comparison has gone a tenth of the way. The edit is undone afterwards. Figures are warm-cache
// figures.
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "GeneratedLog.h"
#include "KRecordset.h"
#include "LoadedCheck.h"
#include "LogGenerator.h"

namespace {

// The viewer starts the next comparison this long after one ends (LedraDocRecheck.cpp).
constexpr double kIntervalSeconds = 5.0;

void Generate(const std::string& path, uint64_t records) {
  LogGenOptions options;
  options.records = records;
  options.seed = 7;
  options.badEvery = 997;
  options.crlfEvery = 5;
  CLogGenerator generator(options);
  std::ofstream out(path + ".part", std::ios::binary | std::ios::trunc);
  std::string chunk;
  for (uint64_t i = 0; i < records; ++i) {
    generator.AppendLine(chunk);
    if (chunk.size() > (1u << 20)) {
      out << chunk;
      chunk.clear();
    }
  }
  out << chunk;
  out.close();
  std::filesystem::rename(path + ".part", path);
}

struct Pass {
  CKLoadedCheck::Step step;
  double seconds;
  double busy;
  size_t edits;
};

Pass Compare(const std::string& path, const CKRLog& log, const RecheckPace& pace) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  CKLoadedCheck check(fd, log);
  int error = 0;
  const auto began = std::chrono::steady_clock::now();
  const CKLoadedCheck::Step step = check.Run(pace, nullptr, error);
  const Pass pass{step, Seconds(began), check.GetBusySeconds(), check.GetEdits().size()};
  ::close(fd);
  return pass;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t records = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 4200000;
  const std::string work = argc > 2 ? argv[2] : "/tmp/ledra-bench";
  std::filesystem::create_directories(work);
  const std::string path = work + "/recheck-" + std::to_string(records) + ".log";
  if (!std::filesystem::exists(path)) {
    std::printf("generating %s\n", path.c_str());
    Generate(path, records);
  }
  CKRLog log;
  auto began = std::chrono::steady_clock::now();
  if (log.Load(path.c_str()) != kLoadOk) {
    std::fprintf(stderr, "cannot load %s\n", path.c_str());
    return 1;
  }
  const double megabytes = double(log.GetSource().size) / (1 << 20);
  std::printf("log: %s, %.0f MB, %d records, loaded in %.2f s\n", path.c_str(), megabytes,
              log.GetCount(), Seconds(began));

  RecheckPace unpaced;
  unpaced.bytesPerSecond = 0;
  const Pass full = Compare(path, log, unpaced);
  std::printf("full speed:  %.2f s (%.0f MB/s), %.2f s of processor, %zu edits\n", full.seconds,
              megabytes / full.seconds, full.busy, full.edits);

  const RecheckPace pace;
  const Pass paced = Compare(path, log, pace);
  std::printf(
      "viewer pace: %.1f s for the whole log (%.1f MB/s), %.2f s of processor: %.2f %% of one "
      "core; compared again at least every %.0f s\n",
      paced.seconds, megabytes / paced.seconds, paced.busy, 100 * paced.busy / paced.seconds,
      paced.seconds + kIntervalSeconds);

  // An edit in place in the middle, with an append, a tenth of the way into a paced comparison.
  const int fd = ::open(path.c_str(), O_RDWR);
  if (fd < 0) return 1;
  const off_t middle = static_cast<off_t>(log.GetSource().size / 2);
  char bytes[4096];
  if (::pread(fd, bytes, sizeof bytes, middle) != static_cast<ssize_t>(sizeof bytes)) return 1;
  const char* feed = static_cast<const char*>(std::memchr(bytes, '\n', sizeof bytes));
  if (feed == nullptr) return 1;
  const off_t at = middle + (feed - bytes) + 10;  // in the length field or the Index
  char was = 0;
  if (::pread(fd, &was, 1, at) != 1) return 1;
  const char now = was == '1' ? '2' : '1';
  Pass found{};
  std::chrono::steady_clock::time_point editedAt;
  std::thread comparing([&] { found = Compare(path, log, pace); });
  std::this_thread::sleep_for(std::chrono::duration<double>(paced.seconds / 10));
  editedAt = std::chrono::steady_clock::now();
  const off_t size = static_cast<off_t>(log.GetSource().size);
  if (::pwrite(fd, &now, 1, at) != 1 || ::pwrite(fd, "\n", 1, size) != 1) return 1;
  comparing.join();
  const double latency = Seconds(editedAt);
  // Undone: the log is the generated one again for the next run.
  if (::pwrite(fd, &was, 1, at) != 1 || ::ftruncate(fd, size) != 0) return 1;
  ::close(fd);
  std::printf(
      "edit in the middle (byte %lld), written %.1f s into a paced comparison: found after %.1f s "
      "(%zu edit); at worst a comparison and the pause before it: %.0f s\n",
      static_cast<long long>(at), paced.seconds / 10, latency, found.edits,
      paced.seconds + kIntervalSeconds);
  return found.edits == 1 ? 0 : 1;
}
