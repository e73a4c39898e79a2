#pragma once

#include <cstdint>
#include <vector>

#include "IntegrityReport.h"

class COutputBuffer;

enum class CheckFormat { kText, kJsonLines };

/// One line per finding kind that occurs ("index-gap: 2"), in the order of the kinds.
void WriteFindingCounts(const CKIntegrityReport& integrity, COutputBuffer& out);

/// The bad records and the findings merged in file order, one line each:
/// "line N: index M: <problem>" ("index -" for a line that is no record).
void WriteFindingLines(const CKIntegrityReport& integrity, COutputBuffer& out);

/// JSON Lines: one object per bad record and finding in file order, then {"summary": {...}}.
void WriteFindingsJsonLines(const CKIntegrityReport& integrity, COutputBuffer& out);
/// The same objects without the summary (a followed log's findings as they come).
void WriteFindingObjects(const CKIntegrityReport& integrity, COutputBuffer& out);

/// 0, or kExitBadRecords when a record is bad or evidence was found (with `strict`, any finding).
int CheckExitStatus(const CKIntegrityReport& integrity, bool strict);
