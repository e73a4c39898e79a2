#include "TotalsCommand.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "ColumnReader.h"
#include "CommandLine.h"
#include "FileNames.h"
#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LogCommand.h"
#include "LogStream.h"
#include "OutputBuffer.h"
#include "RecordFilter.h"
#include "Totals.h"
#include "TotalsWriter.h"
#include "TypedExport.h"

namespace {

constexpr int kExitCannotRead = 1;
// Output is handed on in blocks of about this size.
constexpr size_t kChunkBytes = size_t{1} << 20;

// Streams each file in turn and hands its chunks of records to `consume`, in file order, with
// the positions of those the filter takes; a file that cannot be read is reported and the
// others are still read. Returns the exit status.
int ForEachFile(const CliOptions& options, const CKCodePage& codePage,
                const std::function<bool(const std::string& path, const CKRecordset& chunk,
                                         std::span<const int> chosen)>& consume) {
  const RecordFilter base = MakeFilter(options, codePage);
  const CKFilterTexts texts(base);
  const bool findings = base.UsesFindings();
  int status = 0;
  std::vector<int> chosen;
  for (const std::string& path : options.paths) {
    CKIntegrityReport report;
    if (findings) {
      // Which records have findings is known after a first pass over the file.
      CKIntegrityScan scan;
      scan.SetBounds(options.bounds);
      const int scanned =
          StreamInput(path, {}, {}, [&](const CKRecordset& chunk, std::string_view) {
            scan.Add(chunk);
            return true;
          });
      scan.Finish(report);
      if (scanned != 0) {
        status = kExitCannotRead;
        continue;
      }
    }
    int records = 0;
    bool live = false;
    const int result = StreamInput(
        path, {}, {},
        [&](const CKRecordset& chunk, std::string_view) {
          RecordFilter filter = base;
          filter.hasFindings = [&](int i) { return report.HasFindings(records + i); };
          filter.hasEvidence = [&](int i) { return report.HasEvidence(records + i); };
          CKColumnReader reader(chunk);
          chosen.clear();
          for (int i = 0; i < chunk.GetCount(); ++i)
            if (RecordPasses(chunk, filter, i, reader, texts)) chosen.push_back(i);
          records += chunk.GetCount();
          return consume(path, chunk, chosen);
        },
        &live);
    if (result != 0) status = kExitCannotRead;
  }
  return status;
}

}  // namespace

int RunTotals(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTotals totals(options.by, options.by2);
  totals.SetBounds(options.bounds);
  const int status =
      ForEachFile(options, codePage,
                  [&](const std::string&, const CKRecordset& chunk, std::span<const int> chosen) {
                    totals.Add(chunk, chosen);
                    return true;
                  });
  std::string text;
  WriteTotals(totals, options.totalsFormat, codePage, text, options.delimiter);
  if (options.noHeader && options.totalsFormat != TotalsFormat::kJsonLines &&
      options.totalsFormat != TotalsFormat::kTable)
    text.erase(0, text.find('\n') + 1);
  out.Append(text);
  return status;
}

int RunExport(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTypedExport writer(options.exportFormat, codePage);
  writer.SetDelimiter(options.delimiter);
  std::string text;
  if (!options.noHeader) writer.WriteHeader(text);
  UsageRecord record;
  std::string path;
  std::string file;  // `path` as UTF-8: the export is UTF-8 whatever bytes a name holds
  const int status = ForEachFile(
      options, codePage,
      [&](const std::string& chunkPath, const CKRecordset& chunk, std::span<const int> chosen) {
        if (chunkPath != path) {
          path = chunkPath;
          file = Utf8FileName(path);
        }
        for (const int i : chosen) {
          chunk.GetRecord(i, record);
          writer.WriteRecord(text, file, chunk.GetLineNumber(i), record);
          if (text.size() >= kChunkBytes) {
            out.Append(text);
            text.clear();
          }
        }
        // Rows of a pipe go out as they come; a closed output ends the stream.
        out.Append(text);
        text.clear();
        out.Flush();
        return out.Error() == 0;
      });
  out.Append(text);
  return status;
}
