#pragma once

#include <QString>

class CKAuditReport;
class CKCodePage;

// The audit report as a PDF for print: the same content the JSON and HTML writers give (cover,
// summary, findings, totals, money per day, bad lines, the seal or comparison), laid out as
// real text on A4 or Letter as the locale measures paper, with the chart of money per day drawn
// as vectors.
//
// Threads: any thread (it paints on a PDF device, never on the screen); one call per report.
namespace AuditReportPdf {

/// Writes `report` to `path`, the log's texts decoded with `codePage`. False with the reason in
/// `error` when the file cannot be written.
bool Write(const CKAuditReport& report, const CKCodePage& codePage, const QString& path,
           QString& error);

}  // namespace AuditReportPdf
