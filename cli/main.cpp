// ledra-cli: dumps and checks usage logs from the command line.

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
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
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LedraVersion.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "ReportCommand.h"
#include "TotalsCommand.h"

namespace {

constexpr int kExitCannotRead = 1;
constexpr size_t kCheckFindingsInMemory = size_t{1} << 16;
constexpr int kExitUsage = 2;
// A dump's workers make whole records of a chunk before formatting them: small chunks keep those
// records in the processor's cache.
constexpr size_t kDumpChunkBytes = size_t{128} << 10;

int UsageError(const std::string& problem) {
  fprintf(stderr, "ledra-cli: %s\n%sTry 'ledra-cli --help' for more.\n", problem.c_str(),
          UsageSynopsis());
  return kExitUsage;
}

int CannotRead(const std::string& path, int error) {
  fprintf(stderr, "ledra-cli: %s: %s\n", PrintableFileName(path).c_str(),
          LoadErrorText(error).c_str());
  return kExitCannotRead;
}

// --help and --version: a text that could not be written (a full disk, a closed pipe) is an
// error, as it is for dump.
int WriteText(const std::string& text) {
  if (fputs(text.c_str(), stdout) >= 0 && fflush(stdout) == 0) return 0;
  fprintf(stderr, "ledra-cli: write error: %s\n", strerror(errno));
  return kExitCannotRead;
}

}  // namespace

int main(int argc, char** argv) {
  CliOptions options;
  std::string problem;
  if (!ParseCommandLine(argc, argv, options, problem)) return UsageError(problem);
  if (options.command == CliCommand::kHelp) return WriteText(UsageText());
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
      fprintf(stderr, "ledra-cli: write error: %s\n", strerror(out.Error()));
      return kExitCannotRead;
    }
    return status;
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

  // The log is read in chunks and written as it comes, in file order, in bounded memory; a dump
  // is formatted on the workers.
  const bool dump = options.command == CliCommand::kDump;
  const CKCodePage* texts = codePage ? &*codePage : nullptr;
  const ChunkFormatter format = [&](const CKRecordset&, std::span<const UsageRecord> records,
                                    std::string& text) {
    CKColumnExport rows(options.format, texts);
    for (const UsageRecord& record : records) rows.WriteRecord(text, record);
  };
  COutputBuffer out(stdout);
  const auto writeHeader = [&] {
    std::string header;
    CKColumnExport(options.format, texts).WriteHeader(header);
    out.Append(header);
  };
  // A check scans the records as they come and keeps only the bad ones and the findings.
  // Beyond a few megabytes the findings wait in a temporary file, so a log with millions of them
  // is checked in bounded memory.
  CKIntegrityScan scan;
  scan.SetSpillThreshold(kCheckFindingsInMemory);
  scan.SetBounds(options.bounds);
  bool started = false;
  const auto consume = [&](const CKRecordset& chunk, std::string_view rows) {
    if (!dump) {
      scan.Add(chunk);
      return true;
    }
    if (!started) writeHeader();
    out.Append(rows);
    // The first rows go out at once: a reader of the head of a dump need not wait for a block.
    if (!started) out.Flush();
    started = true;
    return out.Error() == 0;
  };
  LoadOutcome outcome;
  int result = kLoadCannotOpen;
  const bool standardInput = options.path == "-";
  const int fd =
      standardInput ? STDIN_FILENO : OpenLogForStream(options.path.c_str(), outcome.error);
  if (fd >= 0) {
    StreamLimits limits;
    if (dump) limits.chunkBytes = kDumpChunkBytes;
    result = StreamLog(fd, {}, limits, dump ? format : ChunkFormatter(), consume, &outcome);
    if (!standardInput) close(fd);
  }
  if (result == kLoadChanged) {
    fprintf(stderr, "ledra-cli: %s: changed while it was read\n", options.path.c_str());
    return kExitCannotRead;
  }
  if (result != kLoadOk) return CannotRead(options.path, outcome.error ? outcome.error : EIO);
  if (outcome.error != 0) return CannotRead(options.path, outcome.error);

  int status = 0;
  if (dump) {
    if (!started) writeHeader();
  } else {
    CKIntegrityReport integrity;
    scan.Finish(integrity);
    if (integrity.GetSpillError() != 0) {
      fprintf(stderr, "ledra-cli: temporary file for the findings: %s\n",
              strerror(integrity.GetSpillError()));
      return kExitCannotRead;
    }
    status = WriteCheckReport(integrity, options.checkFormat, options.strict, out);
  }
  if (!out.Flush()) {
    fprintf(stderr, "ledra-cli: write error: %s\n", strerror(out.Error()));
    return kExitCannotRead;
  }
  return status;
}
