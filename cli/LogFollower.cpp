#include "LogFollower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>

#include "FileNames.h"
#include "LogStream.h"
#include "OpenFile.h"
#include "OutputTarget.h"

namespace {

constexpr size_t kReadBytes = size_t{1} << 20;
// A line that long without its line feed is over-long whatever follows: it goes on in part.
constexpr size_t kMaxPartialBytes = size_t{1} << 20;
constexpr int kPipeBytes = 1 << 20;

std::atomic<bool> g_interrupted{false};
// A signal handler may touch an atomic only when it is lock-free.
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int signal) {
  // A second Ctrl+C ends the program at once.
  if (g_interrupted.exchange(true)) {
    // The signal is blocked while its handler runs, so the raised one takes effect, with the
    // default action, on return.
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

CLogFollower::~CLogFollower() {
  RequestStop();
  Join();
  CloseInput();
}

bool CLogFollower::Interrupted() {
  return g_interrupted.load();
}

void CLogFollower::InstallStopSignals() {
  struct sigaction action {};
  // sa_flags stays zero, without SA_RESTART, so that a write waiting on a full pipe can return
  // EINTR and look at Stopping().
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int CLogFollower::Start(const std::string& path, int& error, const ThreadGate& gate) {
  m_path = path;
  m_named = path != "-";
  m_fd = m_named ? OpenLogForStream(path.c_str(), error) : STDIN_FILENO;
  if (m_fd < 0) return -1;
  struct stat status {};
  if (fstat(m_fd, &status) == 0) {
    m_device = status.st_dev;
    m_inode = status.st_ino;
    m_regular = S_ISREG(status.st_mode);
  }
  if (m_regular && !m_named) {
    const off_t start = lseek(m_fd, 0, SEEK_CUR);
    m_offset = start > 0 ? static_cast<uint64_t>(start) : 0;
  }
  try {
    m_buffer.resize(kReadBytes);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    CloseInput();
    return -1;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = errno;
    CloseInput();
    return -1;
  }
  // A big pipe lets the lines already in the log through in few steps.
  fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
  m_writeEnd = ends[1];
  if (StartThread(m_thread, gate, [this] { Run(); })) return ends[0];
  // No thread of its own: the caller's thread follows the log as it reads the lines (Read).
  close(ends[0]);
  close(ends[1]);
  m_writeEnd = -1;
  return kNoThread;
}

ssize_t CLogFollower::Read(std::span<char> out) {
  while (m_pendingFrom == m_pending.size() && !m_ended) {
    m_pending.clear();
    m_pendingFrom = 0;
    if (Stopping() || !Step()) {
      m_ended = true;
      CloseInput();
    }
  }
  const size_t given = std::min(out.size(), m_pending.size() - m_pendingFrom);
  std::memcpy(out.data(), m_pending.data() + m_pendingFrom, given);
  m_pendingFrom += given;
  return static_cast<ssize_t>(given);
}

void CLogFollower::Join() {
  if (m_thread.joinable()) m_thread.join();
}

bool CLogFollower::Stopping() const {
  return m_stop.load() || Interrupted();
}

void CLogFollower::CloseInput() {
  if (m_named && m_fd >= 0) close(m_fd);
  m_fd = -1;
}

void CLogFollower::Run() {
  // Stopped, what is not yet a whole line is no line: it is not handed on.
  while (!Stopping() && Step()) {
  }
  close(m_writeEnd);
  m_writeEnd = -1;
  CloseInput();
}

bool CLogFollower::Wait() {
  pollfd output{m_output, 0, 0};
  if (m_output < 0) {
    poll(nullptr, 0, kPollMilliseconds);
    return true;
  }
  // A pipe whose reader closed its end reports an error without any event asked for.
  if (poll(&output, 1, kPollMilliseconds) > 0 && (output.revents & (POLLERR | POLLHUP)) != 0) {
    m_outputGone.store(true);
    return false;
  }
  return true;
}

void CLogFollower::CheckName() {
  struct stat named {};
  std::string problem;
  if (stat(m_path.c_str(), &named) == 0) {
    if (S_ISDIR(named.st_mode)) {
      problem = "is a directory now";
    } else if (!S_ISREG(named.st_mode)) {
      problem = "is no regular file now";
    } else if (const int fd = open(m_path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); fd < 0) {
      problem = std::string("cannot be read now: ") + strerror(errno);
    } else {
      close(fd);
    }
  } else if (errno != ENOENT) {
    // Gone for a moment is a rotation under way.
    problem = std::string("cannot be read now: ") + strerror(errno);
  }
  if (problem == m_nameProblem) return;
  m_nameProblem = problem;
  if (!problem.empty()) Note(problem + "; following the file that was open");
}

bool CLogFollower::Step() {
  return m_regular ? StepFile() : StepStream();
}

bool CLogFollower::StepFile() {
  const ssize_t got = pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_offset));
  if (got < 0 && errno == EINTR) return true;
  if (got > 0) {
    m_offset += static_cast<uint64_t>(got);
    return Forward(m_buffer.data(), static_cast<size_t>(got));
  }
  // At the end of what the file holds: has it been rotated?
  struct stat now {};
  if (fstat(m_fd, &now) == 0 && static_cast<uint64_t>(now.st_size) < m_offset) {
    if (!EndOfInput(true)) return false;
    m_offset = 0;
    Note("was truncated; reading it again from its start");
    return true;
  }
  struct stat named {};
  if (m_named && stat(m_path.c_str(), &named) == 0 && S_ISREG(named.st_mode) &&
      (named.st_dev != m_device || named.st_ino != m_inode)) {
    struct stat opened {};
    int error = 0;
    const int fd = OpenRegularFile(m_path.c_str(), error, &opened);
    if (fd >= 0) {
      // Lines the writer added to the old file before it let go of it are read first.
      ssize_t rest = 0;
      while ((rest = pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(m_offset))) >
             0) {
        m_offset += static_cast<uint64_t>(rest);
        if (!Forward(m_buffer.data(), static_cast<size_t>(rest))) {
          close(fd);
          return false;
        }
      }
      if (!EndOfInput(true)) {
        close(fd);
        return false;
      }
      close(m_fd);
      m_fd = fd;
      m_device = opened.st_dev;
      m_inode = opened.st_ino;
      m_offset = 0;
      Note("is a new file; reading it from its start");
      return true;
    }
  }
  if (m_named) CheckName();
  return Wait();
}

bool CLogFollower::StepStream() {
  pollfd ends[2] = {{m_fd, POLLIN, 0}, {m_output, 0, 0}};
  const int ready = poll(ends, m_output >= 0 ? 2 : 1, kPollMilliseconds);
  if (ready > 0 && (ends[1].revents & (POLLERR | POLLHUP)) != 0) {
    m_outputGone.store(true);
    return false;
  }
  if (ready == 0 || (ready < 0 && errno == EINTR) || ends[0].revents == 0) return true;
  const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
  if (got < 0 && (errno == EINTR || errno == EAGAIN)) return true;
  // The writer closed its end (or the input failed): the last line goes on as it is.
  if (got <= 0) {
    EndOfInput(false);
    return false;
  }
  return Forward(m_buffer.data(), static_cast<size_t>(got));
}

// With "ab" held, the bytes "c\nde\nf" send "ab" and then "c\nde\n", and "f" is held for the next
// call.
bool CLogFollower::Forward(const char* bytes, size_t size) {
  const void* last = memrchr(bytes, '\n', size);
  if (last == nullptr) {
    m_partial.append(bytes, size);
    if (m_partial.size() < kMaxPartialBytes) return true;
    const bool written = Write(m_partial.data(), m_partial.size());
    m_partial.clear();
    return written;
  }
  const size_t whole = static_cast<size_t>(static_cast<const char*>(last) - bytes) + 1;
  if (!m_partial.empty() && !Write(m_partial.data(), m_partial.size())) return false;
  if (!Write(bytes, whole)) return false;
  m_partial.assign(bytes + whole, size - whole);
  return true;
}

bool CLogFollower::EndOfInput(bool addLineFeed) {
  if (m_partial.empty()) return true;
  if (addLineFeed) m_partial += '\n';
  const bool written = Write(m_partial.data(), m_partial.size());
  m_partial.clear();
  return written;
}

bool CLogFollower::Write(const char* bytes, size_t size) {
  if (m_writeEnd < 0) {
    m_pending.append(bytes, size);
    return true;
  }
  while (size > 0) {
    const ssize_t done = write(m_writeEnd, bytes, size);
    if (done < 0 && errno == EINTR) {
      if (Stopping()) return false;
      continue;
    }
    // The reader is gone (EPIPE): nothing more to hand on.
    if (done <= 0) return false;
    bytes += done;
    size -= static_cast<size_t>(done);
  }
  return true;
}

void CLogFollower::Note(const std::string& what) const {
  if (m_quiet) return;
  fprintf(stderr, "ledra-cli: %s %s\n", InputName(m_path).c_str(), what.c_str());
}
