// ledra-cli: dumps and checks usage logs from the command line.

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include "CheckReport.h"
#include "CommandLine.h"
#include "DumpWriter.h"
#include "FindingsReport.h"
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "OutputBuffer.h"
#include "TotalsCommand.h"

namespace {

constexpr int kExitCannotRead = 1;
constexpr int kExitUsage = 2;

int UsageError(const std::string& problem) {
  fprintf(stderr, "ledra-cli: %s\n%sTry 'ledra-cli --help' for more.\n", problem.c_str(),
          UsageSynopsis());
  return kExitUsage;
}

int CannotRead(const std::string& path, int error) {
  fprintf(stderr, "ledra-cli: %s: %s\n", path.c_str(), strerror(error));
  return kExitCannotRead;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions options;
  std::string problem;
  if (!ParseCommandLine(argc, argv, options, problem)) return UsageError(problem);
  if (options.command == CliCommand::kHelp) {
    fputs(UsageText(), stdout);
    return fflush(stdout) == 0 ? 0 : kExitCannotRead;
  }
  if (options.command == CliCommand::kVersion) {
    puts("ledra-cli " LEDRA_VERSION);
    return fflush(stdout) == 0 ? 0 : kExitCannotRead;
  }

  std::optional<CKCodePage> codePage;
  if (!options.encoding.empty()) {
    codePage = CKCodePage::Find(options.encoding);
    if (!codePage)
      return UsageError("unknown or not single-byte encoding '" + options.encoding + "'");
  }

  if (options.command == CliCommand::kTotals || options.command == CliCommand::kExport) {
    COutputBuffer out(stdout);
    const CKCodePage& texts = codePage ? *codePage : CKCodePage::Default();
    const int status = options.command == CliCommand::kTotals ? RunTotals(options, texts, out)
                                                              : RunExport(options, texts, out);
    if (!out.Flush()) {
      fprintf(stderr, "ledra-cli: write error: %s\n", strerror(out.Error()));
      return kExitCannotRead;
    }
    return status;
  }

  // The whole file is read before anything is written, so a read error leaves stdout empty.
  CKRLog log;
  LoadOutcome outcome;
  const int result = LoadCliLog(options.path, log, outcome);
  if (result != kLoadOk) return CannotRead(options.path, outcome.error ? outcome.error : EIO);
  if (outcome.error != 0) return CannotRead(options.path, outcome.error);

  int status = 0;
  {
    COutputBuffer out(stdout);
    if (options.command == CliCommand::kDump) {
      CDumpWriter writer(out, options.format, codePage ? &*codePage : nullptr);
      writer.WriteHeader();
      for (int i = 0; i < log.GetCount(); ++i) writer.WriteRecord(*log.GetRecord(i));
    } else {
      CKIntegrityReport integrity;
      ScanIntegrity(log, integrity);
      status = WriteCheckReport(log, integrity, options.checkFormat, options.strict, out);
    }
    if (!out.Flush()) {
      fprintf(stderr, "ledra-cli: write error: %s\n", strerror(out.Error()));
      return kExitCannotRead;
    }
  }
  return status;
}
