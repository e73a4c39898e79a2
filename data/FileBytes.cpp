/*
 * Repeats pread or pwrite until the whole size is transferred, moving pointer, remaining size and
 * offset on together after a partial transfer. `error` is set only on failure, and a size of 0
 * succeeds without a system call.
 */
#include "FileBytes.h"

#include <unistd.h>

#include <cerrno>

bool ReadAt(int fd, void* bytes, size_t size, uint64_t offset, int& error) {
  auto* at = static_cast<char*>(bytes);
  while (size > 0) {
    const ssize_t got = ::pread(fd, at, size, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      // Reading 0 bytes means the end of the file and sets no errno, hence EIO.
      error = got < 0 ? errno : EIO;
      return false;
    }
    at += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

bool WriteAt(int fd, const void* bytes, size_t size, uint64_t offset, int& error) {
  const auto* at = static_cast<const char*>(bytes);
  while (size > 0) {
    const ssize_t put = ::pwrite(fd, at, size, static_cast<off_t>(offset));
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      error = put < 0 ? errno : ENOSPC;
      return false;
    }
    at += put;
    size -= static_cast<size_t>(put);
    offset += static_cast<uint64_t>(put);
  }
  return true;
}
