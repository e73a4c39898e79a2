#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "OutputBuffer.h"

struct CliOptions;

/// A FILE argument for a message: "standard input" for -, else the name with control characters
/// and bytes that are no UTF-8 escaped.
std::string InputName(const std::string& path);

/// Ignores SIGXFSZ, so that a write beyond the file size limit fails with EFBIG and is reported
/// like a full disk, and removes the temporary file of the output when SIGINT, SIGTERM, SIGHUP or
/// SIGPIPE end the program. Once, before any command runs.
void InstallOutputSignals();

// Where a command's output goes, the one rule of every command that writes: standard output,
// nowhere (-q), or -o FILE. A FILE that is a regular file or none yet is written to a new file
// beside it and renamed into place once complete, so that a failed run leaves the old file; a
// symbolic link is followed and its target replaced that way; a character device or FIFO is
// written to directly and keeps its name. A target that is one of the command's inputs (a FILE
// or the --seal SEAL), under any name, is refused before anything is read: output appended to a
// log would be read back as records.
class COutputTarget {
 public:
  // kSeekable: the output is written at offsets through Fd() (a seal); into a device it goes
  // through a temporary file that is copied at the end.
  enum class Use { kStream, kSeekable };

  COutputTarget() = default;
  ~COutputTarget();
  COutputTarget(const COutputTarget&) = delete;
  COutputTarget& operator=(const COutputTarget&) = delete;

  /// Opens the target for `options` (its -o, -q, FILEs and SEAL). Returns 0, or the exit status
  /// after a message: 2 when the target is an input, 1 when it cannot be made.
  int Open(const CliOptions& options, Use use = Use::kStream);
  COutputBuffer& Out() { return *m_out; }
  /// With Use::kSeekable: the descriptor written at offsets (an empty regular file).
  int Fd() const { return m_fd; }
  /// Writes out what is held (a live command shows its rows at once).
  bool Flush() { return m_out->Flush(); }
  /// The message of a failed write of the target (errno `error`); returns 1. The target is left
  /// as it was by Close(1).
  int WriteFailed(int error);
  /// Ends the output: flushes, and for -o renames the new file into place, or removes it when
  /// `status` is 1 or a write failed. Returns `status`, or 1 after a message naming what could
  /// not be written.
  int Close(int status);

 private:
  int OpenFile(const std::string& target, Use use);
  bool CopyToDevice(int& error);

  FILE* m_stream = nullptr;
  int m_fd = -1;
  int m_deviceFd = -1;      // a device or FIFO written to directly (kSeekable: at the end)
  std::string m_name;       // -o as given, for messages; empty: standard output
  std::string m_target;     // the file renamed over: -o with its links followed
  std::string m_temporary;  // the new file beside it
  std::unique_ptr<COutputBuffer> m_out;
};
