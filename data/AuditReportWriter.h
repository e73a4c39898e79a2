#pragma once

#include <span>
#include <string>

#include "AuditReport.h"
#include "KCodePage.h"

// Two writers of audit reports, both UTF-8 (the log's texts decoded with `codePage`).

/// Bumped when a key changes its meaning or goes; new keys may come without it.
inline constexpr int kAuditJsonFormatVersion = 1;

/// A JSON array with one object per report, in the order given: the keys README lists, money as
/// decimal numbers written exactly (at least two decimals), the SHA-256 as lowercase hex.
void WriteAuditJson(std::span<const CKAuditReport* const> reports, const CKCodePage& codePage,
                    std::string& out);

/// One self-contained HTML page with a section per report: inline CSS with print rules for A4
/// and Letter, the money per day as an inline SVG bar chart, no script and no outside link.
/// Every figure's cell carries data-key with the JSON key of the figure.
void WriteAuditHtml(std::span<const CKAuditReport* const> reports, const CKCodePage& codePage,
                    std::string& out);
