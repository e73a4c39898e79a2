/*
 * Turns the output options of a run into one open stream and decides at the end whether what was
 * written is kept. Open refuses a target that is also an input, then picks /dev/null, standard
 * output, a device or a new file beside the destination; the caller writes and ends with Close.
 * Only Close renames the new file into place; if that does not happen, the destructor unlinks it.
 * Its name is also kept in a file-wide buffer, from which the signal handler removes it when the
 * run is interrupted.
 */
#include "OutputTarget.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <vector>

#include "CommandLine.h"
#include "FileNames.h"
#include "OutputPlace.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;
constexpr size_t kCopyBytes = size_t{1} << 20;

// The temporary file of the output, for the signal handler: set before the file can hold
// anything and cleared before it is renamed or removed.
char g_temporary[PATH_MAX + 1];
volatile sig_atomic_t g_haveTemporary = 0;

// Keeps to unlink and raise, which may be called in a signal handler, and touches no std::string.
// The raised signal stays blocked until the handler returns; then the default action ends the
// process, and its parent sees the signal that really ended it.
void RemoveTemporaryAndEnd(int signal) {
  if (g_haveTemporary != 0) unlink(g_temporary);
  raise(signal);  // SA_RESETHAND: as if it had not been caught
}

// The flag is 0 while the name is copied, so that a signal in the middle finds nothing to unlink.
// A name longer than PATH_MAX is not noted, as it would not fit the buffer with its terminating
// zero.
void NoteTemporary(const std::string& path) {
  if (path.size() > PATH_MAX) return;
  g_haveTemporary = 0;
  memcpy(g_temporary, path.c_str(), path.size() + 1);
  g_haveTemporary = 1;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input that `target` is, if any: its name, else empty. A terminal or pipe on both sides is
// no file to overwrite.
std::string InputThatIs(const struct stat& target, const CliOptions& options) {
  std::vector<std::string> inputs = options.paths;
  if (!options.seal.empty()) inputs.push_back(options.seal);
  // A seal is never written over the secret key that signs it or the seal it follows.
  for (const std::string* other : {&options.signKey, &options.after})
    if (!other->empty()) inputs.push_back(*other);
  inputs.insert(inputs.end(), options.keys.begin(), options.keys.end());
  for (const std::string& path : inputs) {
    struct stat input {};
    const int got = path == "-" ? fstat(STDIN_FILENO, &input) : stat(path.c_str(), &input);
    if (got == 0 && S_ISREG(input.st_mode) && SameFile(input, target)) return path;
  }
  return {};
}

std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

// umask can only be read by setting it, so it is set to 0 and put back at once. A mask of 022
// gives 0644, the mode of an ordinary new file.
mode_t NewFileMode() {
  const mode_t mask = umask(0);
  umask(mask);
  return 0666 & ~mask;
}

// An unnamed file to write a seekable output in before it is copied to a device.
int AnonymousFile(int& error) {
  const char* folder = getenv("TMPDIR");
  const std::string base = folder != nullptr && *folder != '\0' ? folder : "/tmp";
  // O_TMPFILE makes a file that has no name at all; where that fails, a named one is made and
  // unlinked at once. Either way the file is open for reading too, which CopyToDevice needs.
  int fd = open(base.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (fd >= 0) return fd;
  std::string name = base + "/.ledra-output-XXXXXX";
  fd = mkostemp(name.data(), O_CLOEXEC);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  unlink(name.c_str());
  return fd;
}

}  // namespace

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : PrintableFileName(path);
}

void InstallOutputSignals() {
  signal(SIGXFSZ, SIG_IGN);
  for (const int ending : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) {
    struct sigaction now {};
    // A signal the caller ignores stays ignored.
    if (sigaction(ending, nullptr, &now) != 0 || now.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveTemporaryAndEnd;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    sigaction(ending, &action, nullptr);
  }
}

COutputTarget::~COutputTarget() {
  m_out.reset();  // flushes into the stream before it closes
  if (m_stream != nullptr && m_stream != stdout) fclose(m_stream);
  if (m_deviceFd >= 0) close(m_deviceFd);
  if (!m_temporary.empty()) {
    g_haveTemporary = 0;
    unlink(m_temporary.c_str());
  }
}

int COutputTarget::Open(const CliOptions& options, Use use) {
  struct stat target {};
  std::string refused;
  if (!options.output.empty()) {
    if (stat(options.output.c_str(), &target) == 0) refused = InputThatIs(target, options);
  } else if (!options.quiet && fstat(STDOUT_FILENO, &target) == 0) {
    refused = InputThatIs(target, options);
  }
  if (!refused.empty()) {
    fprintf(stderr, "ledra-cli: %s: is %s as well; a log is never written to\n",
            InputName(refused).c_str(),
            options.output.empty() ? "standard output"
                                   : ("the output " + PrintableFileName(options.output)).c_str());
    return kExitUsage;
  }
  if (options.quiet) {
    m_stream = fopen("/dev/null", "we");
  } else if (!options.output.empty()) {
    if (const int failed = OpenFile(options.output, use)) return failed;
  } else {
    m_stream = stdout;
  }
  if (m_stream == nullptr) return WriteFailed(errno);
  m_out = std::make_unique<COutputBuffer>(m_stream);
  return 0;
}

int COutputTarget::OpenFile(const std::string& name, Use use) {
  m_name = name;
  const OutputPlace place = PlaceOutput(name);
  if (place.kind == OutputPlace::Kind::kRefused) {
    fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(name).c_str(),
            OutputErrorText(place.error).c_str());
    return kExitFailed;
  }
  int error = 0;
  if (place.kind == OutputPlace::Kind::kDirect) {
    const int fd =
        open(place.path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | (place.truncate ? O_TRUNC : 0));
    if (fd < 0) return WriteFailed(errno);
    if (use == Use::kStream) {
      m_fd = fd;
    } else {
      m_deviceFd = fd;
      m_fd = AnonymousFile(error);
      if (m_fd < 0) return WriteFailed(error);
    }
    m_stream = fdopen(m_fd, "w");
    return 0;
  }
  const std::string& resolved = place.path;
  const std::string folder = Folder(resolved);
  // The new file has to lie in the destination's own folder, since rename works only within one
  // file system.
  m_temporary = folder + "/.ledra-output-XXXXXX";
  m_fd = mkostemp(m_temporary.data(), O_CLOEXEC);
  if (m_fd < 0) {
    error = errno;
    m_temporary.clear();
    fprintf(stderr, "ledra-cli: cannot make a new file in %s for %s: %s\n",
            PrintableFileName(folder).c_str(), PrintableFileName(name).c_str(), strerror(error));
    return kExitFailed;
  }
  NoteTemporary(m_temporary);
  // mkostemp creates the file with mode 0600; without this the finished output would be open to
  // its owner alone.
  fchmod(m_fd, NewFileMode());
  m_target = resolved;
  m_stream = fdopen(m_fd, "w");
  return 0;
}

int COutputTarget::WriteFailed(int error) {
  const std::string what = m_name.empty() ? "standard output" : PrintableFileName(m_name);
  fprintf(stderr, "ledra-cli: write error on %s: %s\n", what.c_str(), strerror(error));
  return kExitFailed;
}

bool COutputTarget::CopyToDevice(int& error) {
  const std::unique_ptr<char[]> block(new char[kCopyBytes]);
  for (uint64_t offset = 0;;) {
    const ssize_t got = pread(m_fd, block.get(), kCopyBytes, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) return true;
    // write may take less than it was given, so the rest goes out from done onward: with got at
    // 1048576 and a first write of 65536, the second asks for the remaining 983040 bytes.
    for (ssize_t done = 0; done < got;) {
      const ssize_t wrote = write(m_deviceFd, block.get() + done, static_cast<size_t>(got - done));
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        // A write that returns 0 sets no errno, so EIO stands for it; trying again could loop
        // forever.
        error = wrote < 0 ? errno : EIO;
        return false;
      }
      done += wrote;
    }
    offset += static_cast<uint64_t>(got);
  }
}

int COutputTarget::Close(int status) {
  // Only the first call does the work: a second one, or one after a failed Open, finds no buffer
  // and hands back the status it was given.
  if (m_out == nullptr) return status;
  const bool written = m_out->Flush();
  const int error = m_out->Error();
  m_out.reset();  // closed once
  if (!written) {
    WriteFailed(error);
    status = kExitFailed;
  }
  if (m_stream == stdout) return status;
  bool closed = true;
  int closeError = 0;
  const auto failed = [&](int what) {
    if (closed) closeError = what;
    closed = false;
  };
  // The data is synced before the rename below, so that after a crash the final name does not
  // stand for contents that never reached the disk.
  if (fflush(m_stream) != 0 || (!m_target.empty() && fsync(m_fd) != 0)) failed(errno);
  if (closed && m_deviceFd >= 0 && status != kExitFailed && !CopyToDevice(closeError))
    closed = false;
  if (fclose(m_stream) != 0) failed(errno);
  if (m_deviceFd >= 0 && close(m_deviceFd) != 0) failed(errno);
  m_deviceFd = -1;
  m_stream = nullptr;
  if (written && !closed && status != kExitFailed) status = WriteFailed(closeError);
  // With status 1 m_temporary keeps its name, so the destructor unlinks the file. Other nonzero
  // statuses go on to the rename.
  if (status == kExitFailed || m_target.empty()) return status;
  g_haveTemporary = 0;
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return WriteFailed(errno);
  m_temporary.clear();
  return status;
}
