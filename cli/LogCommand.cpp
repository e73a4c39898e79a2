#include "LogCommand.h"
#include "TariffCommand.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "CheckReport.h"
#include "ColumnExport.h"
#include "ColumnReader.h"
#include "CommandLine.h"
#include "FileNames.h"
#include "FindingsReport.h"
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "Money.h"
#include "OutputTarget.h"
#include "RecordFilter.h"

namespace {

constexpr int kExitFailed = 1;
constexpr size_t kCheckFindingsInMemory = size_t{1} << 16;
// A dump's workers make whole records of a chunk before formatting them: small chunks keep those
// records in the processor's cache.
constexpr size_t kDumpChunkBytes = size_t{128} << 10;

// The integrity report of one file, for a filter on findings: a first pass over it.
int ScanFile(const std::string& path, const PlausibleBounds& bounds, CKIntegrityReport& report) {
  CKIntegrityScan scan;
  scan.SetBounds(bounds);
  const int status = StreamInput(path, {}, {}, [&](const CKRecordset& chunk, std::string_view) {
    scan.Add(chunk);
    return true;
  });
  scan.Finish(report);
  return status;
}

// The filter for one file: findings and evidence come from that file's own report.
RecordFilter FilterFor(const RecordFilter& filter, const CKIntegrityReport* report, int base) {
  // The callbacks added below keep the report by pointer, so it has to outlive the returned
  // filter. Without a report the copy goes back as it came.
  RecordFilter copy = filter;
  if (report != nullptr) {
    // `base` turns a position in a chunk into one in the file: after 1000 records in earlier
    // chunks, record 5 of this one asks the report about 1005.
    copy.hasFindings = [report, base](int position) {
      return report->HasFindings(base + position);
    };
    copy.hasEvidence = [report, base](int position) {
      return report->HasEvidence(base + position);
    };
  }
  return copy;
}

// The first and last record of a file, for the Index across a cut.
struct Edge {
  bool any = false;
  uint32_t firstIndex = 0;
  uint64_t firstLine = 0;
  uint32_t lastIndex = 0;
  uint64_t lastLine = 0;
};

// Has to see the chunks in file order: the first record is noted once, the last again with each
// chunk. Chunks with Index 5 to 9 and 10 to 14 leave 5 and 14.
void NoteEdges(const CKRecordset& chunk, Edge& edge) {
  const int count = chunk.GetCount();
  // An empty chunk has no record 0 and leaves the edges as they are, so `any` stays false for a
  // file with no record.
  if (count == 0) return;
  if (!edge.any) {
    edge.any = true;
    edge.firstIndex = chunk.GetIndex(0);
    edge.firstLine = chunk.GetLineNumber(0);
  }
  edge.lastIndex = chunk.GetIndex(count - 1);
  edge.lastLine = chunk.GetLineNumber(count - 1);
}

}  // namespace

int StreamInput(const std::string& path, const StreamLimits& limits, const ChunkFormatter& format,
                const FormattedConsumer& consume, bool* live) {
  LoadOutcome outcome;
  int result = kLoadCannotOpen;
  const bool standardInput = path == "-";
  const int fd = standardInput ? STDIN_FILENO : OpenLogForStream(path.c_str(), outcome.error);
  if (fd >= 0) {
    struct stat status {};
    // Set before StreamLog runs, so that the consumer can already read it with the first chunk.
    if (live != nullptr) *live = fstat(fd, &status) == 0 && !S_ISREG(status.st_mode);
    result = StreamLog(fd, {}, limits, format, consume, &outcome);
    if (!standardInput) close(fd);
  }
  if (result == kLoadChanged) {
    fprintf(stderr,
            "ledra-cli: %s changed while it was being read; its rows from line %" PRIu64
            " on cannot be trusted\n",
            InputName(path).c_str(), outcome.changedFromLine);
    return kExitFailed;
  }
  // An error number counts as a failure even beside kLoadOk; a failure without a number is
  // reported as EIO.
  if (result != kLoadOk || outcome.error != 0) {
    fprintf(stderr, "ledra-cli: %s: %s\n", InputName(path).c_str(),
            LoadErrorText(outcome.error != 0 ? outcome.error : EIO).c_str());
    return kExitFailed;
  }
  return 0;
}

RecordFilter MakeFilter(const CliOptions& options, const CKCodePage& codePage) {
  RecordFilter filter = options.filter;
  for (const std::string& text : options.texts)
    filter.texts.push_back({MakeTextCondition(text, codePage.Table(), false), options.textColumn,
                            options.excludeText});
  for (const std::string& regex : options.regexes)
    filter.texts.push_back(
        {CKTextMatcher(std::u32string(), codePage.Table(), CKTextMatcher::kContains),
         options.textColumn, options.excludeText,
         MakePatternCondition(regex, codePage.Table(), true).matcher});
  return filter;
}

std::vector<std::string> InputOrder(const CliOptions& options) {
  std::vector<std::string> paths = options.paths;
  if (!options.sortByTime) return paths;
  // The first Start of each named file; standard input cannot be read twice and keeps its place
  // among the files with no record.
  std::vector<std::pair<uint64_t, std::string>> keyed;
  for (const std::string& path : paths) {
    // No stamp is greater, so standard input, files without records and files that cannot be read
    // sort to the end. An unreadable file gets no message here: StreamInput reports it when its
    // turn comes.
    uint64_t first = UINT64_MAX;
    if (path != "-") {
      LoadOutcome outcome;
      StreamLog(
          path.c_str(), {},
          [&](const CKRecordset& chunk) {
            if (chunk.GetCount() == 0) return true;
            first = StampValue(chunk.GetStart(0));
            return false;
          },
          &outcome);
    }
    keyed.emplace_back(first, path);
  }
  // Only the stamps are compared and the sort is stable, so equal ones keep the order they were
  // given in. With stamps 200 for a, 100 for b and no record in c, "c a b" becomes "b a c".
  std::stable_sort(keyed.begin(), keyed.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (size_t i = 0; i < paths.size(); ++i) paths[i] = keyed[i].second;
  return paths;
}

int RunDump(const CliOptions& options, const CKCodePage* codePage, COutputTarget& target) {
  COutputBuffer& out = target.Out();
  const RecordFilter base = MakeFilter(options, codePage ? *codePage : CKCodePage::Default());
  // The title line goes out with the first rows, or at the end of a run that read every file: a
  // file that cannot be read writes nothing.
  bool headed = options.noHeader;
  const auto head = [&] {
    if (headed) return;
    headed = true;
    std::string header;
    CKColumnExport writer(options.format, codePage);
    writer.SetDelimiter(options.delimiter);
    writer.WriteHeader(header);
    out.Append(header);
    out.Flush();
  };
  int status = 0;
  for (const std::string& path : InputOrder(options)) {
    CKIntegrityReport report;
    const bool findings = base.UsesFindings();
    if (findings && ScanFile(path, options.bounds, report) != 0) {
      status = kExitFailed;
      continue;
    }
    const bool filtered = !base.IsEmpty();
    int records = 0;  // of the file before the chunk
    // A filter on findings needs each record's place in the file, known in file order only:
    // those records are formatted as they are handed on.
    const CKFilterTexts texts(base);
    const RecordFilter filter = FilterFor(base, findings ? &report : nullptr, 0);
    const ChunkFormatter format = [&](const CKRecordset& chunk, std::span<const UsageRecord> parsed,
                                      std::string& text) {
      CKColumnExport rows(options.format, codePage);
      rows.SetDelimiter(options.delimiter);
      std::optional<CKColumnReader> reader;
      if (filtered) reader.emplace(chunk);
      for (size_t i = 0; i < parsed.size(); ++i) {
        if (filtered && !RecordPasses(chunk, filter, static_cast<int>(i), *reader, texts)) continue;
        rows.WriteRecord(text, parsed[i]);
      }
    };
    bool live = false;
    std::string text;
    UsageRecord record;
    StreamLimits limits;
    limits.chunkBytes = kDumpChunkBytes;
    const int result = StreamInput(
        path, limits, findings ? ChunkFormatter() : format,
        [&](const CKRecordset& chunk, std::string_view rows) {
          if (findings) {
            const RecordFilter placed = FilterFor(base, &report, records);
            CKColumnReader reader(chunk);
            CKColumnExport writer(options.format, codePage);
            writer.SetDelimiter(options.delimiter);
            text.clear();
            for (int i = 0; i < chunk.GetCount(); ++i) {
              if (!RecordPasses(chunk, placed, i, reader, texts)) continue;
              chunk.GetRecord(i, record);
              writer.WriteRecord(text, record);
            }
            rows = text;
          }
          records += chunk.GetCount();
          head();
          out.Append(rows);
          // Rows of a pipe go out as they come.
          if (live) out.Flush();
          return out.Error() == 0;
        },
        &live);
    if (result != 0) status = result;
    if (out.Error() != 0) break;
  }
  if (status == 0) head();
  return status;
}

namespace {

// What a check of one file gathers beside its scan, for a filter: which records were chosen and
// their counts.
struct Chosen {
  std::vector<bool> passes;  // by position, for the conditions other than findings
  // With a filter on findings, the line status by position, for the status condition.
  std::vector<uint8_t> lineStatuses;
  MoneySum goodAmount = 0;
  // With a filter on findings, the counted amounts of the good records that pass the rest,
  // added once the findings are known.
  std::vector<std::pair<int, int64_t>> goodAmounts;
};

// A finding at the cut between two files: the Index of `next`'s first record against the last
// of `previous`.
void WriteCut(const std::string& previous, const Edge& before, const std::string& next,
              const Edge& after, bool json, COutputBuffer& out, std::array<uint64_t, 3>& counts) {
  if (!before.any || !after.any) return;
  // Widened to 64 bits so that last + 1 cannot wrap: after 4294967295 a first Index of 0 counts as
  // backwards, not as the next one.
  const uint64_t last = before.lastIndex;
  const uint64_t first = after.firstIndex;
  if (first == last + 1) return;
  // With 7 as the last Index, 8 is no finding, 9 gives "missing 8", 12 gives "missing 8 to 11", 7
  // is a duplicate and 3 gives "3 after 7".
  const char* code = first > last + 1 ? "index-gap"
                     : first == last  ? "index-duplicate"
                                      : "index-backwards";
  // The slots are gap, duplicate, backwards. RunCheck adds them to the first three finding counts,
  // so this order has to match the first three values of FindingKind.
  ++counts[first > last + 1 ? 0 : first == last ? 1 : 2];
  char detail[160];
  if (first == last + 2) {
    // Worded as the scan words a gap inside a file.
    snprintf(detail, sizeof detail, "missing %" PRIu64, last + 1);
  } else if (first > last + 1) {
    snprintf(detail, sizeof detail, "missing %" PRIu64 " to %" PRIu64, last + 1, first - 1);
  } else if (first == last) {
    snprintf(detail, sizeof detail, "the last record of the file before had it");
  } else {
    snprintf(detail, sizeof detail, "%" PRIu64 " after %" PRIu64, first, last);
  }
  char text[1200];
  const std::string a = json ? Utf8FileName(previous) : InputName(previous);
  const std::string b = json ? Utf8FileName(next) : InputName(next);
  if (json) {
    std::string line = "{\"problem\":\"";
    line += code;
    line += "\",\"cut\":true,\"file\":";
    const auto quote = [](const std::string& name) {
      std::string q = "\"";
      for (const char c : name) {
        if (c == '"' || c == '\\') q += '\\';
        if (static_cast<unsigned char>(c) < 0x20) {
          char hex[8];
          snprintf(hex, sizeof hex, "\\u%04x", c);
          q += hex;
          continue;
        }
        q += c;
      }
      return q + "\"";
    };
    line += quote(a) + ",\"line\":" + std::to_string(before.lastLine) +
            ",\"index\":" + std::to_string(last) + ",\"next_file\":" + quote(b) +
            ",\"next_line\":" + std::to_string(after.firstLine) +
            ",\"next_index\":" + std::to_string(first) + ",\"detail\":\"" + detail + "\"}\n";
    out.Append(line);
    return;
  }
  out.Append(std::string_view(
      text, static_cast<size_t>(snprintf(text, sizeof text,
                                         "cut: %s line %" PRIu64 ": index %" PRIu64
                                         " / %s line %" PRIu64 ": index %" PRIu64 ": %s: %s\n",
                                         a.c_str(), before.lastLine, last, b.c_str(),
                                         after.firstLine, first, code, detail))));
}

}  // namespace

int RunCheck(const CliOptions& options, COutputTarget& target) {
  COutputBuffer& out = target.Out();
  const RecordFilter base = MakeFilter(options, CKCodePage::Default());
  const bool filtered = !base.IsEmpty();
  const bool json = options.checkFormat == CheckFormat::kJsonLines;
  const std::vector<std::string> paths = InputOrder(options);
  const bool several = paths.size() > 1;
  int status = 0;
  int exitStatus = 0;
  // The overall summary of several files.
  uint64_t records = 0, bad = 0;
  std::array<uint64_t, 3> statusCounts{};
  std::array<uint64_t, kFindingKindCount> findingCounts{};
  std::array<uint64_t, 3> cutCounts{};
  MoneySum goodAmount = 0;
  Edge previousEdge;
  std::string previousPath;
  // The tariff, inferred from all the files in a pass before the check, or given.
  CKTariff tariff;
  bool haveTariff = false;
  if (const int failed = TariffForCheck(options, paths, tariff, haveTariff)) return failed;
  // A chunk's records as a worker makes them take 624 bytes each.
  constexpr size_t kTariffChunkBytes = size_t{256} << 10;

  for (const std::string& path : paths) {
    // The findings filter needs every finding in memory; a plain check spills them.
    CKIntegrityScan scan;
    if (!filtered) scan.SetSpillThreshold(kCheckFindingsInMemory);
    scan.SetBounds(options.bounds);
    RecordFilter filter = base;
    // With findings among the status choices, the status is decided once the file is scanned.
    const bool onFindings = base.UsesFindings();
    if (onFindings) filter.statuses.clear();
    const CKFilterTexts texts(filter);
    Chosen chosen;
    Edge edge;
    // A file that ends without a line feed may have been copied while its last line was
    // written: a notice on that line.
    StreamLimits limits;
    uint64_t lineFeeds = 0;
    char lastByte = '\n';
    limits.onRead = [&lineFeeds, &lastByte](std::span<const char> bytes) {
      if (bytes.empty()) return;
      lineFeeds += CountLineFeeds(bytes);
      lastByte = bytes.back();
    };
    // The amounts are checked against the tariff on the reading workers, from the records they
    // make of each chunk; smaller chunks keep those records within the memory of a check.
    ChunkFormatter againstTariff;
    if (haveTariff) {
      limits.chunkBytes = kTariffChunkBytes;
      againstTariff = [&tariff](const CKRecordset& chunk, std::span<const UsageRecord> records,
                                std::string& text) {
        std::vector<TariffHit> found;
        CheckTariffChunk(tariff, chunk, records, found);
        AppendTariffHits(found, text);
      };
    }
    const int result = StreamInput(
        path, limits, againstTariff, [&](const CKRecordset& chunk, std::string_view found) {
          if (haveTariff) scan.TakeTariffHits(TariffHitsOf(found));
          scan.Add(chunk);
          NoteEdges(chunk, edge);
          if (filtered) {
            CKColumnReader reader(chunk);
            const int before = static_cast<int>(chosen.passes.size());
            for (int i = 0; i < chunk.GetCount(); ++i) {
              const bool passes = RecordPasses(chunk, filter, i, reader, texts);
              chosen.passes.push_back(passes);
              if (onFindings) chosen.lineStatuses.push_back(chunk.GetStatus(i));
              if (!passes || chunk.GetStatus(i) != kLineGood) continue;
              const int64_t amount = CountedAmount(chunk.GetAmountMicros(i), options.bounds);
              if (onFindings) {
                chosen.goodAmounts.emplace_back(before + i, amount);
              } else {
                chosen.goodAmount += amount;
              }
            }
          }
          return true;
        });
    CKIntegrityReport integrity;
    if (lastByte != '\n') scan.AddIncompleteLastLine(lineFeeds + 1);
    scan.Finish(integrity);
    if (result != 0) {
      status = kExitFailed;
      continue;
    }
    if (integrity.GetSpillError() != 0) {
      fprintf(stderr, "ledra-cli: temporary file for the findings in %s: %s\n",
              PrintableFileName(SpillFolder()).c_str(), strerror(integrity.GetSpillError()));
      return kExitFailed;
    }
    if (filtered) {
      // The whole file was checked; the report keeps what concerns the chosen records.
      RecordFilter decided = base;
      decided.hasFindings = [&integrity](int position) { return integrity.HasFindings(position); };
      decided.hasEvidence = [&integrity](int position) { return integrity.HasEvidence(position); };
      const auto isChosen = [&](int position) {
        if (position < 0 || static_cast<size_t>(position) >= chosen.passes.size() ||
            !chosen.passes[static_cast<size_t>(position)])
          return false;
        return !onFindings ||
               StatusPasses(decided, chosen.lineStatuses[static_cast<size_t>(position)], position);
      };
      // The counts of the chosen records come from the report's own marks and bad records.
      int count = 0;
      for (size_t p = 0; p < chosen.passes.size(); ++p)
        if (isChosen(static_cast<int>(p))) ++count;
      std::array<uint64_t, 3> counts{};
      counts[0] = static_cast<uint64_t>(count);
      for (const BadRecord& record : integrity.GetBadRecords()) {
        if (!isChosen(record.position)) continue;
        --counts[0];
        ++counts[record.status <= 2 ? record.status : 2];
      }
      for (const auto& [position, amount] : chosen.goodAmounts)
        if (isChosen(position)) chosen.goodAmount += amount;
      integrity.KeepChosen(isChosen, count, counts, chosen.goodAmount);
    }
    if (several && !json) {
      out.Append("file: ");
      out.Append(InputName(path));
      out.Append("\n");
    } else if (several) {
      out.Append("{\"file\":\"");
      out.Append(Utf8FileName(path));
      out.Append("\"}\n");
    }
    if (several && !previousPath.empty())
      WriteCut(previousPath, previousEdge, path, edge, json, out, cutCounts);
    const int fileStatus = WriteCheckReport(integrity, options.checkFormat, options.strict, out);
    exitStatus = std::max(exitStatus, fileStatus);
    if (edge.any || previousPath.empty()) {
      previousEdge = edge;
      previousPath = path;
    }
    records += static_cast<uint64_t>(integrity.GetRecordCount());
    bad += integrity.GetBadCount();
    for (int s = 0; s < 3; ++s) statusCounts[static_cast<size_t>(s)] += integrity.GetStatusCount(s);
    for (int k = 0; k < kFindingKindCount; ++k)
      findingCounts[static_cast<size_t>(k)] += integrity.GetCount(static_cast<FindingKind>(k));
    goodAmount += integrity.GetGoodAmount();
  }
  if (several) {
    for (size_t k = 0; k < 3; ++k) findingCounts[k] += cutCounts[k];
    if (cutCounts[0] + cutCounts[1] + cutCounts[2] != 0) exitStatus = kExitBadRecords;
    char amount[kMoneyTextSize];
    const int amountSize = FormatMoney(goodAmount, amount);
    std::string summary;
    if (json) {
      summary = "{\"overall\":{\"files\":" + std::to_string(paths.size()) +
                ",\"records\":" + std::to_string(records) +
                ",\"good\":" + std::to_string(statusCounts[0]) +
                ",\"length_mismatch\":" + std::to_string(statusCounts[1]) +
                ",\"checksum_mismatch\":" + std::to_string(statusCounts[2]) +
                ",\"total_amount_of_good_records\":" + std::string(amount, amountSize) +
                ",\"findings\":{";
      for (int k = 0; k < kFindingKindCount; ++k) {
        if (k != 0) summary += ',';
        summary += std::string("\"") + FindingCode(static_cast<FindingKind>(k)) +
                   "\":" + std::to_string(findingCounts[static_cast<size_t>(k)]);
      }
      summary += "}}}\n";
    } else {
      summary = "overall: " + std::to_string(paths.size()) +
                " files\nrecords: " + std::to_string(records) +
                "\ngood: " + std::to_string(statusCounts[0]) +
                "\nlength mismatch: " + std::to_string(statusCounts[1]) +
                "\nchecksum mismatch: " + std::to_string(statusCounts[2]) +
                "\ntotal amount of good records: " + std::string(amount, amountSize) + "\n";
      for (int k = 0; k < kFindingKindCount; ++k) {
        if (findingCounts[static_cast<size_t>(k)] == 0) continue;
        summary += std::string(FindingCode(static_cast<FindingKind>(k))) + ": " +
                   std::to_string(findingCounts[static_cast<size_t>(k)]) + "\n";
      }
    }
    if (filtered && !json) summary += "(of the chosen records)\n";
    out.Append(summary);
  }
  return status != 0 ? status : exitStatus;
}
