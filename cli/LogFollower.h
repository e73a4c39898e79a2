#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstdint>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "WorkerThreads.h"

// Reads a log that is being written and hands its whole lines on to a pipe, in order: the lines
// already there, then each line once its line feed arrives, so that a line written in two parts
// is never read as two. A named regular file is followed through rotation: when the name leads
// to another file (renamed away and made anew), the old file is read to its end first; when the
// file is shorter than what was read (copied and truncated), it is read again from its start.
// A last line without line feed at a rotation ends there. A pipe or standard input is read until
// its writer closes it.
//
// Threads: Start runs one thread of its own, which reads the log and writes the pipe; it looks
// at its stop flag and at Interrupted() at least every kPollMilliseconds. RequestStop may be
// called from any thread; Join and the destructor belong to the thread that called Start. The
// thread closes the pipe's write end when it ends: the reader then sees the end of its input.
// When that thread cannot start, there is no pipe: Read follows the log on the caller's thread,
// one thread at a time.
class CLogFollower {
 public:
  static constexpr int kPollMilliseconds = 100;

  explicit CLogFollower(bool quiet) : m_quiet(quiet) {}
  ~CLogFollower();
  CLogFollower(const CLogFollower&) = delete;
  CLogFollower& operator=(const CLogFollower&) = delete;

  static constexpr int kNoThread = -2;

  /// Opens `path` (- for standard input) and starts following it. Returns the read end of the
  /// pipe (the caller closes it), kNoThread when no thread could start (`gate`, for tests, is
  /// asked first): the caller then reads with Read; or -1 with errno in `error`.
  int Start(const std::string& path, int& error, const ThreadGate& gate = {});
  /// After kNoThread: follows the log until it has whole lines for `out`; the bytes given, 0
  /// at the end (a stream's end, a stop).
  ssize_t Read(std::span<char> out);
  /// Ends following at the next look; what is not yet a whole line is dropped.
  void RequestStop() { m_stop.store(true); }
  /// Waits for the thread. Close the read end first when the reader stopped early: a write to a
  /// full pipe then fails instead of waiting.
  void Join();

  /// Before Start: following ends as soon as `fd`, the command's output, is a pipe whose reader
  /// went (`check --follow f | head -1`), not at the next line written to it.
  void WatchOutput(int fd) { m_output = fd; }
  /// Whether following ended because the output's reader went.
  bool OutputGone() const { return m_outputGone.load(); }

  /// Set by SIGINT and SIGTERM, which InstallStopSignals routes here: every follower stops.
  static bool Interrupted();
  static void InstallStopSignals();

 private:
  void Run();
  // One look at the input: what it has is read and its whole lines handed on. False when
  // following ends.
  bool Step();
  bool StepFile();
  bool StepStream();
  bool Stopping() const;
  void CloseInput();
  // Hands on `size` bytes read: the whole lines among them, the rest kept in m_partial.
  bool Forward(const char* bytes, size_t size);
  // The input ended (a rotation, or a pipe's end): a last line without line feed goes on.
  bool EndOfInput(bool addLineFeed);
  bool Write(const char* bytes, size_t size);
  void Note(const std::string& what) const;
  // Waits up to kPollMilliseconds; false when the watched output's reader went.
  bool Wait();
  // Says once when the name no longer leads to a file that can be read.
  void CheckName();

  std::string m_path;
  bool m_quiet = false;
  bool m_named = false;  // a name to reopen on rotation (not standard input)
  bool m_regular = false;
  int m_fd = -1;
  int m_writeEnd = -1;    // -1: no thread of its own, the lines go to m_pending
  uint64_t m_offset = 0;  // of a regular file: the next byte to read
  dev_t m_device = 0;
  ino_t m_inode = 0;
  std::string m_partial;  // after the last line feed handed on
  std::vector<char> m_buffer;
  int m_output = -1;
  std::atomic<bool> m_outputGone{false};
  std::string m_nameProblem;  // said of the name last, empty while it can be read
  std::string m_pending;      // without a thread: whole lines not yet taken by Read
  size_t m_pendingFrom = 0;
  bool m_ended = false;
  std::atomic<bool> m_stop{false};
  std::thread m_thread;
};
