#pragma once

class CKRecordset;
class COutputBuffer;

inline constexpr int kExitBadRecords = 3;

/// The summary of `log` and one line per record that is not good. Returns the exit status: 0 when
/// every record is good, kExitBadRecords otherwise.
int WriteCheckReport(const CKRecordset& log, COutputBuffer& out);
