#include "CommandLine.h"

#include <string_view>
#include <vector>

namespace {

constexpr const char kSynopsis[] =
    "Usage: ledra-cli dump [--format csv|tsv|jsonl] [--encoding NAME] FILE\n"
    "       ledra-cli check FILE\n"
    "       ledra-cli --help | --version\n";

constexpr const char kDetails[] =
    "\n"
    "Reads a usage log; never writes to it.\n"
    "\n"
    "Commands:\n"
    "  dump   Writes every record in file order: a title line (Status and the 28\n"
    "         column titles), then per record its line status (0 good, 1 length\n"
    "         field does not match, 2 checksum does not match) and its 28 column\n"
    "         texts as the viewer shows them.\n"
    "  check  Counts the records, the good ones and those whose length field or\n"
    "         checksum does not match, totals the amount of the good ones, and\n"
    "         lists every bad record with its line number and index.\n"
    "\n"
    "Options of dump:\n"
    "  --format csv     Comma-separated values (RFC 4180), the default. A field is\n"
    "                   quoted when it holds a comma, a double quote, CR or LF; a\n"
    "                   double quote inside it is doubled. Lines end in LF.\n"
    "  --format tsv     Tab-separated values. Inside a field a backslash is written\n"
    "                   as \\\\, a tab as \\t, CR as \\r and LF as \\n.\n"
    "  --format jsonl   JSON Lines: one object per record with the key \"Status\"\n"
    "                   (a number) and the 28 column titles (strings). Always UTF-8.\n"
    "  --encoding NAME  Decodes the log's texts from the single-byte code page NAME\n"
    "                   (CP1252, CP874, CP1258, KOI8-R ...) and writes UTF-8;\n"
    "                   bytes the code page does not map become U+FFFD. Without it,\n"
    "                   CSV and TSV carry the log's bytes unchanged and JSON Lines\n"
    "                   decodes CP1252.\n"
    "\n"
    "  --help           Shows this text.\n"
    "  --version        Shows the version.\n"
    "\n"
    "Exit status: 0 done (check: every record is good), 1 the file cannot be read\n"
    "or the output cannot be written, 2 usage error, 3 check found records that are\n"
    "not good.\n";

// Splits "--name=value" and "--name value"; false when the value is missing.
bool TakeValue(std::string_view arg, std::string_view name,
               const std::vector<std::string_view>& args, size_t& i, std::string& value) {
  if (arg.size() > name.size() && arg[name.size()] == '=') {
    value = arg.substr(name.size() + 1);
    return true;
  }
  if (i + 1 >= args.size()) return false;
  value = args[++i];
  return true;
}

}  // namespace

const char* UsageSynopsis() {
  return kSynopsis;
}

const char* UsageText() {
  static const std::string text = std::string(kSynopsis) + kDetails;
  return text.c_str();
}

bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options,
                      std::string& problem) {
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  for (std::string_view arg : args) {
    if (arg == "--") break;
    if (arg == "--help" || arg == "-h") {
      options.command = CliCommand::kHelp;
      return true;
    }
    if (arg == "--version") {
      options.command = CliCommand::kVersion;
      return true;
    }
  }
  if (args.empty()) {
    problem = "no command given";
    return false;
  }
  if (args[0] == "dump") {
    options.command = CliCommand::kDump;
  } else if (args[0] == "check") {
    options.command = CliCommand::kCheck;
  } else {
    problem = "unknown command '" + std::string(args[0]) + "'";
    return false;
  }

  std::vector<std::string_view> files;
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
      files.push_back(arg);
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }
    const bool dump = options.command == CliCommand::kDump;
    std::string value;
    if (dump && arg.starts_with("--format") && (arg.size() == 8 || arg[8] == '=')) {
      if (!TakeValue(arg, "--format", args, i, value)) {
        problem = "--format needs a value";
        return false;
      }
      if (value == "csv") {
        options.format = DumpFormat::kCsv;
      } else if (value == "tsv") {
        options.format = DumpFormat::kTsv;
      } else if (value == "jsonl") {
        options.format = DumpFormat::kJsonLines;
      } else {
        problem = "unknown format '" + value + "'";
        return false;
      }
    } else if (dump && arg.starts_with("--encoding") && (arg.size() == 10 || arg[10] == '=')) {
      if (!TakeValue(arg, "--encoding", args, i, value) || value.empty()) {
        problem = "--encoding needs a value";
        return false;
      }
      options.encoding = value;
    } else {
      problem = "unknown option '" + std::string(arg) + "'";
      return false;
    }
  }
  if (files.size() != 1) {
    problem = files.empty() ? "no FILE given" : "more than one FILE given";
    return false;
  }
  options.path = files[0];
  return true;
}
