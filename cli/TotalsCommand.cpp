#include "TotalsCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "CommandLine.h"
#include "KRecordset.h"
#include "OutputBuffer.h"
#include "Totals.h"
#include "TotalsWriter.h"
#include "TypedExport.h"

namespace {

constexpr int kExitCannotRead = 1;
// Output is handed on in blocks of about this size.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Standard input may be a pipe, which the loader does not read: it goes to a private temporary
// file first, removed as soon as it is open.
int LoadStandardInput(CKRLog& log, LoadOutcome& outcome) {
  const char* folder = std::getenv("TMPDIR");
  std::string name = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                     "/ledra-cli-stdin-XXXXXX";
  const int fd = mkstemp(name.data());
  if (fd < 0) {
    outcome.error = errno;
    return kLoadCannotOpen;
  }
  std::string buffer(kChunkBytes, '\0');
  int error = 0;
  for (;;) {
    const ssize_t got = read(STDIN_FILENO, buffer.data(), buffer.size());
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      break;
    }
    for (ssize_t written = 0; written < got && error == 0;) {
      const ssize_t put = write(fd, buffer.data() + written, static_cast<size_t>(got - written));
      if (put < 0 && errno != EINTR) error = errno;
      if (put > 0) written += put;
    }
    if (error != 0) break;
  }
  close(fd);
  const int result = error != 0 ? kLoadCannotOpen : log.Load(name.c_str(), {}, &outcome);
  unlink(name.c_str());
  if (error != 0) outcome.error = error;
  return result;
}

}  // namespace

int LoadCliLog(const std::string& path, CKRLog& log, LoadOutcome& outcome) {
  if (path == "-") return LoadStandardInput(log, outcome);
  return log.Load(path.c_str(), {}, &outcome);
}

namespace {

// Reads each file in turn and hands its records to `consume`; a file that cannot be read is
// reported and skipped. Returns the exit status.
int ForEachFile(
    const CliOptions& options,
    const std::function<void(const std::string& path, const CKRecordset& log)>& consume) {
  int status = 0;
  for (const std::string& path : options.paths) {
    const bool standardInput = path == "-";
    CKRLog log;
    LoadOutcome outcome;
    const int result = LoadCliLog(path, log, outcome);
    if (result != kLoadOk || outcome.error != 0) {
      const int error = outcome.error != 0 ? outcome.error : EIO;
      fprintf(stderr, "ledra-cli: %s: %s\n", standardInput ? "standard input" : path.c_str(),
              strerror(error));
      status = kExitCannotRead;
      continue;
    }
    consume(path, log);
  }
  return status;
}

}  // namespace

int RunTotals(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTotals totals(options.by, options.by2);
  const int status =
      ForEachFile(options, [&](const std::string&, const CKRecordset& log) { totals.Add(log); });
  std::string text;
  WriteTotals(totals, options.totalsFormat, codePage, text);
  out.Append(text);
  return status;
}

int RunExport(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTypedExport writer(options.exportFormat, codePage);
  std::string text;
  writer.WriteHeader(text);
  const int status = ForEachFile(options, [&](const std::string& path, const CKRecordset& log) {
    UsageRecord record;
    for (int i = 0; i < log.GetCount(); ++i) {
      log.GetRecord(i, record);
      writer.WriteRecord(text, path, log.GetLineNumber(i), record);
      if (text.size() >= kChunkBytes) {
        out.Append(text);
        text.clear();
      }
    }
  });
  out.Append(text);
  return status;
}
