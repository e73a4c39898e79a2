#include "OpenFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {

// 0 for a regular file, else the error that refuses it.
int RefusalOf(const struct stat& info) {
  if (S_ISREG(info.st_mode)) return 0;
  return S_ISDIR(info.st_mode) ? EISDIR : kErrorNotRegularFile;
}

}  // namespace

std::string LoadErrorText(int error) {
  if (error == kErrorNotRegularFile) return "not a regular file";
  return std::strerror(error);
}

int OpenRegularFile(const char* path, int& error, struct stat* info) {
  struct stat local {};
  struct stat& status = info != nullptr ? *info : local;
  error = 0;
  if (::stat(path, &status) != 0) {
    error = errno;
    return -1;
  }
  if ((error = RefusalOf(status)) != 0) return -1;
  // O_NONBLOCK: should the name have become a FIFO meanwhile, the open still returns at once.
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  if (::fstat(fd, &status) != 0) {
    error = errno;
  } else if ((error = RefusalOf(status)) == 0) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}
