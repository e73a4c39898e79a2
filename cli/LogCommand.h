#pragma once

#include <string>
#include <vector>

#include "LogStream.h"
#include "RecordFilter.h"

struct CliOptions;
class CKCodePage;
class COutputTarget;

/// Streams one FILE (- for standard input, a FIFO by name) to `consume`. Returns 0, or 1 after a
/// message naming the file: it cannot be read, or it changed while it was read (the message
/// tells from which line on its rows cannot be trusted). `live` is set for input that is not a
/// regular file, whose output should go out chunk by chunk.
int StreamInput(const std::string& path, const StreamLimits& limits, const ChunkFormatter& format,
                const FormattedConsumer& consume, bool* live = nullptr);

/// ledra-cli dump of every FILE, as one log.
int RunDump(const CliOptions& options, const CKCodePage* codePage, COutputTarget& target);
/// ledra-cli check of every FILE, as one log: a report per file, findings at each cut between
/// files, and with several files an overall summary.
int RunCheck(const CliOptions& options, COutputTarget& target);

/// The filter of `options` with its text condition made in `codePage`.
RecordFilter MakeFilter(const CliOptions& options, const CKCodePage& codePage);
/// The FILEs of `options` in the order they are read: as given, or by their first Start.
std::vector<std::string> InputOrder(const CliOptions& options);
