#pragma once

#include <optional>
#include <string>
#include <vector>

#include "ColumnExport.h"
#include "ExportSchema.h"
#include "FindingsReport.h"
#include "Money.h"
#include "RecordFilter.h"
#include "ReportCommand.h"
#include "Totals.h"
#include "TotalsWriter.h"
#include "TypedExport.h"

enum class CliCommand {
  kNone,
  kDump,
  kCheck,
  kTotals,
  kExport,
  kSeal,
  kVerify,
  kDiff,
  kSchema,
  kReport,
  kTariff,
  kKey,
  kProve,
  kVerifyLine,
  kHelp,
  kVersion
};

struct CliOptions {
  CliCommand command = CliCommand::kNone;
  ColumnFormat format = ColumnFormat::kCsv;
  std::string encoding;  // empty: the log's bytes (CSV, TSV) or the default code page (JSON Lines)
  std::string path;      // the first FILE; "-" is standard input
  std::vector<std::string> paths;  // every FILE, in the order given (totals, export)
  TotalsKey by = TotalsKey::kShift;
  std::optional<TotalsKey> by2;
  TotalsFormat totalsFormat = TotalsFormat::kTable;
  TypedFormat exportFormat = TypedFormat::kCsv;
  CheckFormat checkFormat = CheckFormat::kText;  // check, verify and diff
  std::string output;                            // seal, report: -o
  std::string seal;                              // verify, report, prove: --seal
  std::string comment;                           // key new, seal --sign: --comment
  bool commentGiven = false;
  std::string signKey;               // seal: --sign SECRET-KEY
  std::string after;                 // seal: --after PREVIOUS-SEAL
  std::vector<std::string> keys;     // verify: --key, each a file or a key line
  std::vector<std::string> expects;  // verify: --expect CODE, in visit order
  bool chain = false;                // verify --chain: paths are seals, then FILE
  uint64_t line = 0;                 // prove: --line N
  bool strict = false;               // check: notices alone fail too
  PlausibleBounds bounds;            // check, totals
  std::optional<SchemaTarget> schemaTarget;
  ReportFormat reportFormat = ReportFormat::kJson;
  CliCommand helpFor = CliCommand::kNone;  // COMMAND --help: that command's part of the help

  // Which records dump, export, totals and check take; the text conditions are made with the code
  // page once it is known.
  RecordFilter filter;
  std::vector<std::string> texts;    // --text, each of which must hold
  std::vector<std::string> regexes;  // --regex, each of which must match; syntax checked
  int textColumn = -1;               // --column, for every --text; -1: any
  bool excludeText = false;          // --exclude: none of the texts may hold
  bool filtered = false;             // any filter option given
  bool sortByTime = false;           // check, dump: files in the order of their first Start
  bool noHeader = false;             // dump, export, totals: no title line
  bool quiet = false;                // the exit status only
  char delimiter = ',';              // CSV of dump, export and totals
  bool follow = false;               // check: reads on as the log grows
  bool exitOnEvidence = false;       // check --follow: ends at the first evidence
  std::string tariffFile;            // check: --tariff; empty: inferred
  double tariffShare = 0.95;         // check, tariff: --tariff-share
  bool noTariff = false;             // check: --no-tariff
};

/// Reads the arguments into `options`; false with a one-line `problem` on a usage error.
/// --help and --version win over everything else on the line.
bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& problem);

/// The synopsis lines alone, for usage errors.
const char* UsageSynopsis();
/// The whole --help text.
const char* UsageText();
/// The help of one command: its synopsis, its paragraph and the option sections it takes.
std::string CommandHelp(CliCommand command);
