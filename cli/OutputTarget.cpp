/*
 * Picks the stream a command writes to and puts a COutputBuffer over it. Open refuses a bad target
 * before it creates anything, Out takes the text, and Close flushes and, for a named output, syncs
 * and renames. What Close leaves undone falls to the destructor: a non-empty m_temporary means a
 * new file that is still to be removed, so the name is cleared once the file is renamed or was
 * never made.
 */
#include "OutputTarget.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "CommandLine.h"
#include "FileNames.h"

namespace {

constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// The input that `target` is, if any: its name, else empty.
std::string InputThatIs(const struct stat& target, const CliOptions& options) {
  for (const std::string& path : options.paths) {
    struct stat input {};
    const int got = path == "-" ? fstat(STDIN_FILENO, &input) : stat(path.c_str(), &input);
    // A terminal or pipe on both sides is no file to overwrite.
    if (got == 0 && S_ISREG(input.st_mode) && SameFile(input, target)) return path;
  }
  return {};
}

// "a/b/out" gives "a/b", "/out" gives "/", and a bare "out" gives ".".
std::string Folder(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

}  // namespace

std::string InputName(const std::string& path) {
  return path == "-" ? "standard input" : PrintableFileName(path);
}

COutputTarget::~COutputTarget() {
  m_out.reset();  // flushes into the stream before it closes
  // Standard output is not owned and stays open.
  if (m_ownStream && m_stream != nullptr) fclose(m_stream);
  if (!m_temporary.empty()) unlink(m_temporary.c_str());
}

int COutputTarget::Open(const CliOptions& options) {
  struct stat target {};
  std::string refused;
  if (!options.output.empty()) {
    if (stat(options.output.c_str(), &target) == 0) {
      if (!S_ISREG(target.st_mode)) {
        fprintf(stderr, "ledra-cli: %s: not a regular file\n",
                PrintableFileName(options.output).c_str());
        return kExitFailed;
      }
      refused = InputThatIs(target, options);
    }
  } else if (!options.quiet && fstat(STDOUT_FILENO, &target) == 0 && S_ISREG(target.st_mode)) {
    refused = InputThatIs(target, options);
  }
  if (!refused.empty()) {
    fprintf(stderr, "ledra-cli: %s: is %s as well; a log is never written to\n",
            InputName(refused).c_str(),
            options.output.empty() ? "standard output"
                                   : ("the output " + PrintableFileName(options.output)).c_str());
    return kExitUsage;
  }
  // -q comes before -o: m_target stays empty, so Close renames nothing.
  if (options.quiet) {
    m_stream = fopen("/dev/null", "we");
    m_ownStream = true;
  } else if (!options.output.empty()) {
    const std::string folder = Folder(options.output);
    m_temporary = folder + "/.ledra-output-XXXXXX";
    // mkostemp puts the real name in place of the Xs, within m_temporary itself.
    const int fd = mkostemp(m_temporary.data(), O_CLOEXEC);
    if (fd < 0) {
      const int error = errno;
      m_temporary.clear();
      fprintf(stderr, "ledra-cli: cannot make a new file in %s for %s: %s\n",
              PrintableFileName(folder).c_str(), PrintableFileName(options.output).c_str(),
              strerror(error));
      return kExitFailed;
    }
    // mkostemp gives access to the owner alone. umask returns the old mask only while it sets a
    // new one, so the second call puts it back; with a mask of 027 the file gets 0644 & ~027 =
    // 0640.
    fchmod(
        fd, 0644 & ~[] {
          const mode_t mask = umask(0);
          umask(mask);
          return mask;
        }());
    m_stream = fdopen(fd, "w");
    m_ownStream = true;
    m_target = options.output;
  } else {
    m_stream = stdout;
  }
  if (m_stream == nullptr) return WriteFailed(errno);
  m_out = std::make_unique<COutputBuffer>(m_stream);
  return 0;
}

int COutputTarget::WriteFailed(int error) {
  const std::string what = m_target.empty() ? "standard output" : PrintableFileName(m_target);
  fprintf(stderr, "ledra-cli: write error on %s: %s\n", what.c_str(), strerror(error));
  return kExitFailed;
}

int COutputTarget::Close(int status) {
  if (m_out == nullptr) return status;
  const bool written = m_out->Flush();
  const int error = m_out->Error();
  if (!written) {
    WriteFailed(error);
    status = kExitFailed;
  }
  if (m_target.empty()) return status;
  // The data must be on disk before the rename, or a crash could leave the target's name on an
  // incomplete file.
  bool closed = fflush(m_stream) == 0 && fsync(fileno(m_stream)) == 0;
  const int closeError = errno;
  closed = fclose(m_stream) == 0 && closed;
  // Keeps the destructor from closing the stream twice.
  m_stream = nullptr;
  if (written && !closed) status = WriteFailed(closeError);
  // The old target is kept: m_temporary is still set, so the destructor removes the new file.
  if (status == kExitFailed) return status;
  if (rename(m_temporary.c_str(), m_target.c_str()) != 0) return WriteFailed(errno);
  m_temporary.clear();
  return status;
}
