#pragma once

#include <string>

// Where an output named by the user goes, the one rule of the command line and the viewer: a
// regular file, or a name that is none yet, is written to a new file beside it and renamed over
// it once complete, so that a failed write leaves the old file; a symbolic link is followed and
// its target replaced that way (the link stays); a character device or FIFO, or a file reached
// through a link that names no path (/dev/stdout of a redirected output), is written into
// directly and keeps its name. Anything else (a folder, a socket, a block device) is refused.
struct OutputPlace {
  enum class Kind { kRenamed, kDirect, kRefused };
  Kind kind = Kind::kRefused;
  std::string path;       // kRenamed: the file renamed over; kDirect: the name to open
  bool truncate = false;  // kDirect into a regular file: emptied first
  int error = 0;          // kRefused: errno, or kErrorNotRegularFile
};

/// The place of the output `name`; refusing it does not touch it.
OutputPlace PlaceOutput(const std::string& name);

/// "not a regular file, character device or FIFO" for kErrorNotRegularFile, else the system's
/// text of the errno.
std::string OutputErrorText(int error);
