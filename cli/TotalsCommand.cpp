#include "TotalsCommand.h"

#include <cerrno>
#include <cstdio>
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
    const int result = log.Load(standardInput ? "/dev/stdin" : path.c_str(), {}, &outcome);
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
