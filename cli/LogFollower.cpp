#include "LogFollower.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <system_error>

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
static_assert(std::atomic<bool>::is_always_lock_free);

void OnStopSignal(int signal) {
  // A second Ctrl+C ends the program at once.
  if (g_interrupted.exchange(true)) {
    std::signal(signal, SIG_DFL);
    std::raise(signal);
  }
}

}  // namespace

CLogFollower::~CLogFollower() {
  RequestStop();
  Join();
}

bool CLogFollower::Interrupted() {
  return g_interrupted.load();
}

void CLogFollower::InstallStopSignals() {
  struct sigaction action {};
  action.sa_handler = OnStopSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGTERM, &action, nullptr);
}

int CLogFollower::Start(const std::string& path, int& error) {
  m_path = path;
  m_named = path != "-";
  m_fd = m_named ? OpenLogForStream(path.c_str(), error) : STDIN_FILENO;
  if (m_fd < 0) return -1;
  struct stat status {};
  if (fstat(m_fd, &status) == 0) {
    m_device = status.st_dev;
    m_inode = status.st_ino;
  }
  int ends[2];
  if (pipe2(ends, O_CLOEXEC) != 0) {
    error = errno;
    if (m_named) close(m_fd);
    m_fd = -1;
    return -1;
  }
  // A big pipe lets the lines already in the log through in few steps.
  fcntl(ends[1], F_SETPIPE_SZ, kPipeBytes);
  m_writeEnd = ends[1];
  try {
    m_buffer.resize(kReadBytes);
    m_thread = std::thread([this] { Run(); });
  } catch (const std::system_error& e) {
    error = e.code().value() != 0 ? e.code().value() : EAGAIN;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  }
  if (!m_thread.joinable()) {
    close(ends[0]);
    close(ends[1]);
    if (m_named) close(m_fd);
    m_fd = m_writeEnd = -1;
    return -1;
  }
  return ends[0];
}

void CLogFollower::Join() {
  if (m_thread.joinable()) m_thread.join();
}

bool CLogFollower::Stopping() const {
  return m_stop.load() || Interrupted();
}

void CLogFollower::Run() {
  struct stat status {};
  const bool regular = fstat(m_fd, &status) == 0 && S_ISREG(status.st_mode);
  // Stopped, what is not yet a whole line is no line: it is not handed on.
  if (regular) {
    FollowFile();
  } else {
    FollowStream();
  }
  close(m_writeEnd);
  m_writeEnd = -1;
  if (m_named) close(m_fd);
  m_fd = -1;
}

void CLogFollower::FollowFile() {
  const off_t start = m_named ? 0 : lseek(m_fd, 0, SEEK_CUR);
  uint64_t offset = start > 0 ? static_cast<uint64_t>(start) : 0;
  while (!Stopping()) {
    const ssize_t got = pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      offset += static_cast<uint64_t>(got);
      if (!Forward(m_buffer.data(), static_cast<size_t>(got))) return;
      continue;
    }
    // At the end of what the file holds: has it been rotated?
    struct stat now {};
    if (fstat(m_fd, &now) == 0 && static_cast<uint64_t>(now.st_size) < offset) {
      if (!EndOfInput(true)) return;
      offset = 0;
      Note("was truncated; reading it again from its start");
      continue;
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
        while ((rest = pread(m_fd, m_buffer.data(), m_buffer.size(), static_cast<off_t>(offset))) >
               0) {
          offset += static_cast<uint64_t>(rest);
          if (!Forward(m_buffer.data(), static_cast<size_t>(rest))) {
            close(fd);
            return;
          }
        }
        if (!EndOfInput(true)) {
          close(fd);
          return;
        }
        close(m_fd);
        m_fd = fd;
        m_device = opened.st_dev;
        m_inode = opened.st_ino;
        offset = 0;
        Note("is a new file; reading it from its start");
        continue;
      }
    }
    if (m_named) CheckName();
    if (!Wait()) return;
  }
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

void CLogFollower::FollowStream() {
  while (!Stopping()) {
    pollfd ends[2] = {{m_fd, POLLIN, 0}, {m_output, 0, 0}};
    const int ready = poll(ends, m_output >= 0 ? 2 : 1, kPollMilliseconds);
    if (ready > 0 && (ends[1].revents & (POLLERR | POLLHUP)) != 0) {
      m_outputGone.store(true);
      return;
    }
    if (ready == 0 || (ready < 0 && errno == EINTR) || ends[0].revents == 0) continue;
    const ssize_t got = read(m_fd, m_buffer.data(), m_buffer.size());
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    // The writer closed its end (or the input failed): the last line goes on as it is.
    if (got <= 0) {
      EndOfInput(false);
      return;
    }
    if (!Forward(m_buffer.data(), static_cast<size_t>(got))) return;
  }
}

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
