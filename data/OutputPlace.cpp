/*
 * Chooses between renaming over an output and writing into it, by checking the name against the
 * path its links spell out. PlaceOutput stats the name, FollowLinks then resolves the links by
 * hand, and an existing file is renamed over only if both reach the same inode. A return before
 * `kind` is set leaves kRefused, with the cause in `error`.
 */
#include "OutputPlace.h"

#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "OpenFile.h"

namespace {

constexpr int kMaxLinks = 40;  // as the kernel follows them

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// What `path` names once its symbolic links are followed (it need not exist); false with errno.
bool FollowLinks(std::string path, std::string& resolved, int& error) {
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat info {};
    // A failed lstat also ends the walk, so a new name, or a link to one, resolves.
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) {
      resolved = path;
      return true;
    }
    std::string link(PATH_MAX, '\0');
    const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
    if (size < 0) {
      error = errno;
      return false;
    }
    link.resize(static_cast<size_t>(size));
    // A relative target counts from the link's own folder: "/a/b" holding "c" gives "/a/c".
    path = link.starts_with('/') ? link : Folder(path) + "/" + link;
  }
  error = ELOOP;
  return false;
}

}  // namespace

OutputPlace PlaceOutput(const std::string& name) {
  OutputPlace place;
  struct stat named {};
  const bool exists = ::stat(name.c_str(), &named) == 0;
  if (exists && !S_ISREG(named.st_mode) && !S_ISCHR(named.st_mode) && !S_ISFIFO(named.st_mode)) {
    place.error = kErrorNotRegularFile;
    return place;
  }
  std::string resolved;
  if (!FollowLinks(name, resolved, place.error)) return place;
  struct stat at {};
  // Device and inode together identify a file; equal path texts would not.
  if (exists && (!S_ISREG(named.st_mode) || ::stat(resolved.c_str(), &at) != 0 ||
                 at.st_dev != named.st_dev || at.st_ino != named.st_ino)) {
    place.kind = OutputPlace::Kind::kDirect;
    place.path = name;
    place.truncate = S_ISREG(named.st_mode);
    return place;
  }
  place.kind = OutputPlace::Kind::kRenamed;
  place.path = resolved;
  return place;
}

std::string OutputErrorText(int error) {
  return error == kErrorNotRegularFile ? "not a regular file, character device or FIFO"
                                       : std::strerror(error);
}
