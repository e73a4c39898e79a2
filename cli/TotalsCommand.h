#pragma once

struct CliOptions;
class CKCodePage;
class COutputBuffer;

/// ledra-cli totals: totals the records of every file of `options` together and writes them.
/// Returns the exit status: 0, or 1 when a file could not be read (reported on stderr; the
/// others are still totalled).
int RunTotals(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out);

/// ledra-cli export: writes the typed records of every file of `options` in the order given.
/// Returns the exit status as RunTotals does.
int RunExport(const CliOptions& options, const CKCodePage& codePage, COutputBuffer& out);
