// ledra-cli: dumps and checks usage logs from the command line.

#include <pthread.h>
#include <sys/stat.h>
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
#include "InputRule.h"
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LedraVersion.h"
#include "LogCommand.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "OutputTarget.h"
#include "ReportCommand.h"
#include "SealIdentity.h"
#include "TariffCommand.h"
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
  InstallOutputSignals();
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

  // A secret key goes to its own file, never through the output of a command.
  if (options.command == CliCommand::kKey) return RunKeyNew(options);

  // Streams that would be read twice, and outputs that are inputs, are refused before anything
  // is read.
  if (const int refused = RefuseStreams(options)) return refused;
  const bool seal = options.command == CliCommand::kSeal;
  COutputTarget target;
  if (const int refused =
          target.Open(options, seal ? COutputTarget::Use::kSeekable : COutputTarget::Use::kStream))
    return refused;
  const CKCodePage& texts = codePage ? *codePage : CKCodePage::Default();
  if (seal) {
    std::string code;
    const int status = RunSeal(options, target, code);
    if (status == 0) {
      const int closed = target.Close(0);
      // The code is told once the seal has its name: the auditor takes it away.
      if (closed != 0) return closed;
      // A seal written into standard output (-o /dev/stdout) is not followed by its code there.
      struct stat out {};
      struct stat written {};
      if (fstat(STDOUT_FILENO, &out) == 0 && stat(options.output.c_str(), &written) == 0 &&
          out.st_dev == written.st_dev && out.st_ino == written.st_ino) {
        fprintf(stderr, "%s\n", code.c_str());
        return 0;
      }
      return WriteText(code + "\n");
      return closed;
    }
    target.Close(kExitCannotRead);  // removes the new seal
    return status;
  }
  if (options.command == CliCommand::kReport) {
    const int status = RunReport(options, texts, target);
    target.Close(kExitCannotRead);  // a report that was not written leaves no file
    return status;
  }
  if (options.command == CliCommand::kTariff) return target.Close(RunTariff(options, target));
  if (options.command == CliCommand::kVerify)
    return target.Close(options.chain ? RunVerifyChain(options, target.Out())
                                      : RunVerify(options, target.Out()));
  if (options.command == CliCommand::kProve) return target.Close(RunProve(options, target.Out()));
  if (options.command == CliCommand::kVerifyLine)
    return target.Close(RunVerifyLine(options, target.Out()));
  if (options.command == CliCommand::kDiff) return target.Close(RunDiff(options, target.Out()));
  if (options.command == CliCommand::kTotals)
    return target.Close(RunTotals(options, texts, target.Out()));
  if (options.command == CliCommand::kExport)
    return target.Close(RunExport(options, texts, target.Out()));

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
