#pragma once

#include <sys/stat.h>

#include <string>

// The one way Ledra opens a log (or any file it only reads) by name, for the command line and
// the viewer alike, and the one text per cause of a refusal.

/// The error of a path that names a FIFO, socket or device: reading one could wait forever or
/// never end. Not an errno value. A directory gives EISDIR.
inline constexpr int kErrorNotRegularFile = -1;

/// The text of an error of OpenRegularFile (or of a read): "not a regular file", else the
/// system's text of the errno ("Is a directory", "No such file or directory" ...).
std::string LoadErrorText(int error);

/// Opens `path` for reading without ever waiting: stat first (opening a FIFO without a writer
/// would wait for one) and refusal of anything that is not a regular file, then an open with
/// O_NONBLOCK and an fstat of what was opened, refused again if it is not a regular file by
/// now. Returns the descriptor (reads on it block as usual) with its fstat in `info`, or -1 with
/// `error` set: an errno, EISDIR for a directory, kErrorNotRegularFile for any other file that
/// is not a regular one.
int OpenRegularFile(const char* path, int& error, struct stat* info = nullptr);
