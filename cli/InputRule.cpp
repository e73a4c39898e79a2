#include "InputRule.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "CommandLine.h"
#include "OutputTarget.h"

namespace {

constexpr int kExitUsage = 2;

// A pipe, FIFO or socket by name, or standard input that is no regular file: bytes that can be
// read once only.
bool IsStream(const std::string& path) {
  struct stat info {};
  if (path == "-") return fstat(STDIN_FILENO, &info) == 0 && !S_ISREG(info.st_mode);
  return stat(path.c_str(), &info) == 0 && (S_ISFIFO(info.st_mode) || S_ISSOCK(info.st_mode));
}

// Why the command reads its FILEs more than once, or null when it does not.
const char* TwoReads(const CliOptions& options) {
  switch (options.command) {
    case CliCommand::kSeal:
    case CliCommand::kVerify:
    case CliCommand::kDiff:
      return "seal, verify and diff read a log at offsets, more than once";
    case CliCommand::kReport:
      return "report reads a log again for the lines it lists";
    case CliCommand::kDump:
    case CliCommand::kExport:
    case CliCommand::kTotals:
      if (options.filter.UsesFindings())
        return "--status findings and evidence read each FILE twice";
      return nullptr;
    default:
      return nullptr;
  }
}

int Refuse(const std::string& path, const char* why) {
  fprintf(stderr,
          "ledra-cli: %s: is a pipe or FIFO, which can be read once only; %s (save it to a file "
          "first)\n",
          InputName(path).c_str(), why);
  return kExitUsage;
}

}  // namespace

int RefuseStreams(const CliOptions& options) {
  const char* why = TwoReads(options);
  for (const std::string& path : options.paths) {
    if (!IsStream(path)) continue;
    if (why != nullptr) return Refuse(path, why);
    // Standard input keeps its place among the files: only the named ones are read twice.
    if (options.sortByTime && path != "-")
      return Refuse(path, "--sort-by-time reads each named FILE twice");
  }
  return 0;
}
