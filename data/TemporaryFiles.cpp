/*
 * Keeps a process-wide list of files being written, from their creation until they are forgotten
 * or removed. The file system calls run under the same mutex as the list, so RemoveAll cannot run
 * between the creation of a file and its entry in the list.
 */
#include "TemporaryFiles.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <vector>

namespace {

std::mutex g_mutex;
bool g_ended = false;  // under g_mutex

// Under g_mutex; built on first use, never destroyed: writers may still run while the program
// ends.
std::vector<std::string>& Names() {
  static auto* names = new std::vector<std::string>;
  return *names;
}

}  // namespace

int CKTemporaryFiles::Create(const std::string& path, int flags, mode_t mode) {
  const std::lock_guard lock(g_mutex);
  if (g_ended) {
    errno = ECANCELED;
    return -1;
  }
  // O_EXCL makes the open fail on a name that already exists, so a file that was there before
  // never enters the list.
  const int fd = ::open(path.c_str(), flags | O_CREAT | O_EXCL, mode);
  if (fd < 0) return -1;
  try {
    Names().push_back(path);
  } catch (...) {
    ::close(fd);
    ::unlink(path.c_str());
    // Set last, since close and unlink can change errno themselves.
    errno = ENOMEM;
    return -1;
  }
  return fd;
}

void CKTemporaryFiles::Forget(const std::string& path) {
  const std::lock_guard lock(g_mutex);
  std::vector<std::string>& names = Names();
  const auto found = std::find(names.begin(), names.end(), path);
  if (found != names.end()) names.erase(found);
}

void CKTemporaryFiles::Remove(const std::string& path) {
  const std::lock_guard lock(g_mutex);
  ::unlink(path.c_str());
  std::vector<std::string>& names = Names();
  const auto found = std::find(names.begin(), names.end(), path);
  if (found != names.end()) names.erase(found);
}

void CKTemporaryFiles::RemoveAll() {
  const std::lock_guard lock(g_mutex);
  g_ended = true;
  for (const std::string& name : Names()) ::unlink(name.c_str());
  Names().clear();
}
