#pragma once

struct CliOptions;
class CKCodePage;

enum class ReportFormat { kJson, kHtml };

/// ledra-cli report: an audit report of every file of `options`, as one JSON array or one HTML
/// page, to standard output or to -o (a new file in its folder, renamed into place). Returns the
/// exit status: 0, 1 when a file or the seal cannot be read or the report cannot be written (the
/// other files are still reported), 2 when -o names one of the logs or the seal is a log given.
int RunReport(const CliOptions& options, const CKCodePage& codePage);
