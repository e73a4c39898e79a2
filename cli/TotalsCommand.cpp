#include "TotalsCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "CommandLine.h"
#include "FileNames.h"
#include "KRecordset.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "Totals.h"
#include "TotalsWriter.h"
#include "TypedExport.h"

namespace {

constexpr int kExitCannotRead = 1;
// Output is handed on in blocks of about this size.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Streams each file in turn and hands its chunks of records to `consume`, in file order; a file
// that cannot be read is reported and the others are still read. Returns the exit status.
int ForEachFile(
    const CliOptions& options,
    const std::function<bool(const std::string& path, const CKRecordset& chunk)>& consume) {
  int status = 0;
  for (const std::string& path : options.paths) {
    const auto take = [&](const CKRecordset& chunk) { return consume(path, chunk); };
    LoadOutcome outcome;
    const int result = path == "-" ? StreamLog(STDIN_FILENO, {}, take, &outcome)
                                   : StreamLog(path.c_str(), {}, take, &outcome);
    if (result == kLoadOk && outcome.error == 0) continue;
    const std::string problem = result == kLoadChanged
                                    ? "changed while it was read"
                                    : LoadErrorText(outcome.error != 0 ? outcome.error : EIO);
    const std::string name = path == "-" ? "standard input" : PrintableFileName(path);
    fprintf(stderr, "ledra-cli: %s: %s\n", name.c_str(), problem.c_str());
    status = kExitCannotRead;
  }
  return status;
}

}  // namespace

int RunTotals(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTotals totals(options.by, options.by2);
  totals.SetBounds(options.bounds);
  const int status = ForEachFile(options, [&](const std::string&, const CKRecordset& chunk) {
    totals.Add(chunk);
    return true;
  });
  std::string text;
  WriteTotals(totals, options.totalsFormat, codePage, text);
  out.Append(text);
  return status;
}

int RunExport(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTypedExport writer(options.exportFormat, codePage);
  std::string text;
  writer.WriteHeader(text);
  UsageRecord record;
  std::string path;
  std::string file;  // `path` as UTF-8: the export is UTF-8 whatever bytes a name holds
  const int status =
      ForEachFile(options, [&](const std::string& chunkPath, const CKRecordset& chunk) {
        if (chunkPath != path) {
          path = chunkPath;
          file = Utf8FileName(path);
        }
        for (int i = 0; i < chunk.GetCount(); ++i) {
          chunk.GetRecord(i, record);
          writer.WriteRecord(text, file, chunk.GetLineNumber(i), record);
          if (text.size() >= kChunkBytes) {
            out.Append(text);
            text.clear();
          }
        }
        // A closed output ends the stream.
        return out.Error() == 0;
      });
  out.Append(text);
  return status;
}
