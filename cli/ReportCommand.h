#pragma once

struct CliOptions;
class CKCodePage;
class COutputTarget;

enum class ReportFormat { kJson, kHtml };

/// ledra-cli report: an audit report of every file of `options`, as one JSON array or one HTML
/// page, into the opened `target`, which it closes. Returns the exit status: 0, 1 when a file
/// or the seal cannot be read or the report cannot be written (the other files are still
/// reported), 2 when the seal is a log given, 3 when the seal is inconsistent in itself.
int RunReport(const CliOptions& options, const CKCodePage& codePage, COutputTarget& target);
