/*
 * Keeps one seal per log in a single folder: it makes the folder, turns a log's path into a file
 * name and deletes what is no longer wanted. Finished seals and half-written ones are told apart
 * by a leading dot, and both cleaning passes rely on that. Each pass reads the folder afresh, so
 * there is no index to keep in step with other processes.
 */
#include "SeenLogStore.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <ctime>
#include <vector>

#include "Sha256.h"

namespace {

constexpr char kSealSuffix[] = ".seal";
// A temporary file this old belongs to no writer still running.
constexpr time_t kAbandonedSeconds = 3600;

bool EndsWith(const std::string& text, const std::string& end) {
  return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// Whether `name` is a new seal as CKLogSeal writes it (".NAME.seal-PID-N") of a process that no
// longer runs.
bool LeftBehind(const std::string& name) {
  if (name.empty() || name[0] != '.') return false;
  const size_t mark = name.rfind(".seal-");
  if (mark == std::string::npos) return false;
  // In ".ab.seal-412-3" the mark is at 3, so the process id starts at 9 and ends before the dash
  // at 12; the count is the rest.
  const size_t dash = name.find('-', mark + 6);
  if (dash == std::string::npos || dash == mark + 6 || dash + 1 == name.size()) return false;
  const std::string pid = name.substr(mark + 6, dash - mark - 6);
  const std::string count = name.substr(dash + 1);
  const auto digits = [](const std::string& text) {
    // Nine digits at most keep std::stol from throwing and the value within a 32-bit pid_t.
    return text.find_first_not_of("0123456789") == std::string::npos && text.size() <= 9;
  };
  if (!digits(pid) || !digits(count)) return false;
  const pid_t writer = static_cast<pid_t>(std::stol(pid));
  // Signal 0 only asks whether the process exists. ESRCH alone shows that it is gone; EPERM means
  // that it runs under another user. Zero is ruled out first, since kill takes it as the caller's
  // own process group.
  return writer > 0 && writer != ::getpid() && ::kill(writer, 0) != 0 && errno == ESRCH;
}

}  // namespace

bool CKSeenLogStore::MakeFolder(int& error) const {
  std::string path;
  size_t from = 0;
  while (from <= m_folder.size()) {
    const size_t slash = m_folder.find('/', from);
    path = m_folder.substr(0, slash);
    from = slash == std::string::npos ? m_folder.size() + 1 : slash + 1;
    // A leading slash gives an empty prefix: "/a/b" tries "/a", then "/a/b".
    if (path.empty()) continue;
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
      error = errno;
      return false;
    }
  }
  // mkdir gives EEXIST for a plain file of that name too, so what stands there must still prove to
  // be a folder.
  struct stat info {};
  if (::stat(m_folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = errno != 0 ? errno : ENOTDIR;
    return false;
  }
  return true;
}

std::string CKSeenLogStore::SealPath(const std::string& logPath) const {
  // The path is hashed as spelled, so two spellings of one log have two seals. The 32 hex digits
  // keep 128 bits of the digest.
  const Sha256Digest digest = CKSha256::Of(logPath.data(), logPath.size());
  return m_folder + "/" + CKSha256::Hex(digest).substr(0, 32) + kSealSuffix;
}

bool CKSeenLogStore::Forget(const std::string& logPath) const {
  return ::unlink(SealPath(logPath).c_str()) == 0;
}

void CKSeenLogStore::RemoveLeftovers() const {
  DIR* folder = ::opendir(m_folder.c_str());
  if (folder == nullptr) return;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    struct stat info {};
    const std::string path = m_folder + "/" + name;
    if (LeftBehind(name) && ::lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode))
      ::unlink(path.c_str());
  }
  ::closedir(folder);
}

void CKSeenLogStore::Prune(size_t maxLogs, uint64_t maxBytes) const {
  struct Entry {
    std::string path;
    int64_t modifiedNs;
    uint64_t size;
  };
  std::vector<Entry> seals;
  DIR* folder = ::opendir(m_folder.c_str());
  if (folder == nullptr) return;
  const time_t now = ::time(nullptr);
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    const std::string path = m_folder + "/" + name;
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    if (EndsWith(name, kSealSuffix) && name[0] != '.') {
      seals.push_back({path, int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec,
                       uint64_t(info.st_size)});
    } else if (name[0] == '.' && (now - info.st_mtime > kAbandonedSeconds || LeftBehind(name))) {
      ::unlink(path.c_str());
    }
  }
  ::closedir(folder);
  std::sort(seals.begin(), seals.end(),
            [](const Entry& a, const Entry& b) { return a.modifiedNs > b.modifiedNs; });
  // From the newest: once one is beyond the bounds, it and every older one go.
  uint64_t total = 0;
  size_t kept = 0;
  bool full = false;
  for (const Entry& seal : seals) {
    // Once set, full stays set: with a bound of 1000 bytes and sizes 600, 500 and 10, the second
    // would make 1100, so it goes, and the third goes too although it would fit.
    full = full || kept == maxLogs || total + seal.size > maxBytes;
    if (full) {
      ::unlink(seal.path.c_str());
      continue;
    }
    ++kept;
    total += seal.size;
  }
}
