#pragma once

class CKIntegrityReport;
class COutputBuffer;
enum class CheckFormat;

inline constexpr int kExitBadRecords = 3;

/// The summary of a log (from its scan), the counts of what its integrity scan found, then one line
/// per record that is not good and per finding, in file order (or all of it as JSON Lines). Returns
/// the exit status: kExitBadRecords when a record is not good or the scan found evidence (with
/// `strict`, any finding), else 0.
int WriteCheckReport(const CKIntegrityReport& integrity, CheckFormat format, bool strict,
                     COutputBuffer& out);
