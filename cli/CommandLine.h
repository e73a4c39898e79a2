#pragma once

#include <string>

#include "DumpWriter.h"

enum class CliCommand { kNone, kDump, kCheck, kHelp, kVersion };

struct CliOptions {
  CliCommand command = CliCommand::kNone;
  DumpFormat format = DumpFormat::kCsv;
  std::string encoding;  // empty: the log's bytes (CSV, TSV) or the default code page (JSON Lines)
  std::string path;
};

/// Reads the arguments into `options`; false with a one-line `problem` on a usage error.
/// --help and --version win over everything else on the line.
bool ParseCommandLine(int argc, const char* const* argv, CliOptions& options, std::string& problem);

/// The synopsis lines alone, for usage errors.
const char* UsageSynopsis();
/// The whole --help text.
const char* UsageText();
