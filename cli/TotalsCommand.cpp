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
// An export's workers make whole records of a chunk before formatting them, as a dump's do: small
// chunks keep those records in the processor's cache.
constexpr size_t kExportChunkBytes = size_t{128} << 10;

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

namespace {

// The export of the records a filter on findings takes: which those are is known in file order
// only, so they are formatted as they are handed on.
int ExportInOrder(const CliOptions& options, const CKCodePage& codePage, CKTypedExport& writer,
                  std::string& text, COutputBuffer& out) {
  UsageRecord record;
  std::string path;
  std::string file;  // `path` as UTF-8: the export is UTF-8 whatever bytes a name holds
  return ForEachFile(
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
}

// A row as the workers make it: the record's place in its chunk and the length of its fields,
// then the fields. The file and the line, known in file order only, are put in front of it as
// the chunks are handed on.
struct ExportRowHead {
  uint32_t position;
  uint32_t length;
};

}  // namespace

int RunExport(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out) {
  CKTypedExport writer(options.exportFormat, codePage);
  writer.SetDelimiter(options.delimiter);
  std::string text;
  if (!options.noHeader) writer.WriteHeader(text);
  const RecordFilter base = MakeFilter(options, codePage);
  if (base.UsesFindings()) {
    const int status = ExportInOrder(options, codePage, writer, text, out);
    out.Append(text);
    return status;
  }
  out.Append(text);
  text.clear();
  // Each chunk's rows are made on the workers, as a dump's are, and written in file order.
  const CKFilterTexts texts(base);
  const bool filtered = !base.IsEmpty();
  const ChunkFormatter format = [&](const CKRecordset& chunk, std::span<const UsageRecord> parsed,
                                    std::string& rows) {
    CKTypedExport fields(options.exportFormat, codePage);
    fields.SetDelimiter(options.delimiter);
    std::optional<CKColumnReader> reader;
    if (filtered) reader.emplace(chunk);
    for (size_t i = 0; i < parsed.size(); ++i) {
      if (filtered && !RecordPasses(chunk, base, static_cast<int>(i), *reader, texts)) continue;
      const size_t head = rows.size();
      rows.append(sizeof(ExportRowHead), '\0');
      fields.WriteFields(rows, parsed[i]);
      const ExportRowHead row{static_cast<uint32_t>(i),
                              static_cast<uint32_t>(rows.size() - head - sizeof(ExportRowHead))};
      std::memcpy(rows.data() + head, &row, sizeof row);
    }
  };
  int status = 0;
  for (const std::string& path : options.paths) {
    const std::string file = Utf8FileName(path);
    bool live = false;
    StreamLimits limits;
    limits.chunkBytes = kExportChunkBytes;
    const int result = StreamInput(
        path, limits, format,
        [&](const CKRecordset& chunk, std::string_view rows) {
          while (!rows.empty()) {
            ExportRowHead row{};
            std::memcpy(&row, rows.data(), sizeof row);
            rows.remove_prefix(sizeof row);
            text.clear();
            writer.WriteLead(text, file, chunk.GetLineNumber(static_cast<int>(row.position)));
            out.Append(text);
            out.Append(rows.substr(0, row.length));
            rows.remove_prefix(row.length);
          }
          // Rows of a pipe go out as they come; a closed output ends the stream.
          if (live) out.Flush();
          return out.Error() == 0;
        },
        &live);
    if (result != 0) status = kExitCannotRead;
    if (out.Error() != 0) break;
  }
  return status;
}
