// ledra-cli: dumps and checks usage logs from the command line.

#include <pthread.h>
#include <unistd.h>

#include <csignal>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CheckReport.h"
#include "ColumnExport.h"
#include "CommandLine.h"
#include "EvidenceCommand.h"
#include "ExportSchema.h"
#include "FileNames.h"
#include "FindingsReport.h"
#include "FollowCommand.h"
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LedraVersion.h"
#include "LogCommand.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "OutputTarget.h"
#include "ReportCommand.h"
#include "TotalsCommand.h"
#include "WorkerThreads.h"

namespace {

constexpr int kExitCannotRead = 1;
constexpr int kExitUsage = 2;
constexpr size_t kThreadStackBytes = size_t{1} << 20;
int UsageError(const std::string& problem) {
  // The problem may echo an argument: its control characters are shown escaped.
  fprintf(stderr, "ledra-cli: %s\n%sTry 'ledra-cli --help' for more.\n",
          PrintableFileName(problem).c_str(), UsageSynopsis());
  return kExitUsage;
}

// --help and --version: a text that could not be written (a full disk, a closed pipe) is an
// error, as it is for dump.
int WriteText(const std::string& text) {
  if (fputs(text.c_str(), stdout) >= 0 && fflush(stdout) == 0) return 0;
  fprintf(stderr, "ledra-cli: write error on standard output: %s\n", strerror(errno));
  return kExitCannotRead;
}

int Run(int argc, char** argv);

}  // namespace

int main(int argc, char** argv) {
  BoundMemoryArenas();
  // Every command catches a lack of memory where it can go on or clean up; what is left ends
  // here as the same message, never as an abort.
  try {
    return Run(argc, argv);
  } catch (const std::bad_alloc&) {
    fprintf(stderr, "ledra-cli: %s\n", strerror(ENOMEM));
    return kExitCannotRead;
  }
}

namespace {

int Run(int argc, char** argv) {
  // The reading threads need little stack; the default reserves 8 MB of address space each,
  // which under an address-space limit leaves no room for the chunks they read.
  pthread_attr_t threadDefaults;
  if (pthread_attr_init(&threadDefaults) == 0) {
    pthread_attr_setstacksize(&threadDefaults, kThreadStackBytes);
    pthread_setattr_default_np(&threadDefaults);
    pthread_attr_destroy(&threadDefaults);
  }
  CliOptions options;
  std::string problem;
  if (!ParseCommandLine(argc, argv, options, problem)) return UsageError(problem);
  if (options.command == CliCommand::kHelp)
    return WriteText(options.helpFor == CliCommand::kNone ? std::string(UsageText())
                                                          : CommandHelp(options.helpFor));
  if (options.command == CliCommand::kVersion) {
    return WriteText(std::string("ledra-cli ") + LEDRA_VERSION + "\n");
  }

  if (options.command == CliCommand::kSchema)
    return WriteText(ExportSchema(*options.schemaTarget, options.path));

  std::optional<CKCodePage> codePage;
  if (!options.encoding.empty()) {
    codePage = CKCodePage::FromOption(options.encoding, problem);
    if (!codePage) return UsageError(problem);
  }

  if (options.command == CliCommand::kSeal) return RunSeal(options);
  if (options.command == CliCommand::kReport)
    return RunReport(options, codePage ? *codePage : CKCodePage::Default());
  if (options.command == CliCommand::kVerify || options.command == CliCommand::kDiff) {
    COutputBuffer out(stdout);
    const int status =
        options.command == CliCommand::kVerify ? RunVerify(options, out) : RunDiff(options, out);
    if (!out.Flush()) {
      fprintf(stderr, "ledra-cli: write error on standard output: %s\n", strerror(out.Error()));
      return kExitCannotRead;
    }
    return status;
  }

  if (options.command == CliCommand::kTotals || options.command == CliCommand::kExport) {
    signal(SIGXFSZ, SIG_IGN);
    COutputTarget target;
    if (const int refused = target.Open(options)) return refused;
    const CKCodePage& texts = codePage ? *codePage : CKCodePage::Default();
    const int status = options.command == CliCommand::kTotals
                           ? RunTotals(options, texts, target.Out())
                           : RunExport(options, texts, target.Out());
    return target.Close(status);
  }

  // A write beyond the file size limit fails with EFBIG and is reported like a full disk,
  // instead of killing the program.
  signal(SIGXFSZ, SIG_IGN);
  COutputTarget target;
  if (const int refused = target.Open(options)) return refused;
  int status = 0;
  if (options.command == CliCommand::kDump) {
    status = RunDump(options, codePage ? &*codePage : nullptr, target);
  } else if (options.follow) {
    status = RunFollow(options, target);
  } else {
    status = RunCheck(options, target);
  }
  return target.Close(status);
}

}  // namespace
