#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "OutputBuffer.h"

struct CliOptions;

/// A FILE argument for a message: "standard input" for -, else the name with control characters
/// and bytes that are no UTF-8 escaped.
std::string InputName(const std::string& path);

// Where a command's output goes: standard output, nowhere (-q), or -o FILE, written to a new
// file beside it and renamed into place once complete, so that a failed run leaves the old file.
// A target that is one of the command's inputs, under any name, is refused before anything is
// read: output appended to a log would be read back as records.
class COutputTarget {
 public:
  COutputTarget() = default;
  ~COutputTarget();
  COutputTarget(const COutputTarget&) = delete;
  COutputTarget& operator=(const COutputTarget&) = delete;

  /// Opens the target for `options` (its -o, -q and FILEs). Returns 0, or the exit status after
  /// a message: 2 when the target is an input, 1 when the temporary file cannot be made.
  int Open(const CliOptions& options);
  COutputBuffer& Out() { return *m_out; }
  /// Writes out what is held (a live command shows its rows at once).
  bool Flush() { return m_out->Flush(); }
  /// Ends the output: flushes, and for -o renames the new file into place, or removes it when
  /// `status` is 1 or a write failed. Returns `status`, or 1 after a message naming what could
  /// not be written.
  int Close(int status);

 private:
  int WriteFailed(int error);

  FILE* m_stream = nullptr;
  bool m_ownStream = false;
  std::string m_target;     // -o, else empty
  std::string m_temporary;  // the new file beside it
  std::unique_ptr<COutputBuffer> m_out;
};
