#pragma once

#include <cstdint>

#include "KRecordset.h"

/// Position of the first record in file order, from position `from` on, whose Index is `index`;
/// -1 when there is none.
int FindFirstIndex(const CKRecordset& log, uint32_t index, int from = 0);

/// Position of the record whose text begins in physical line `line` (1-based); -1 when that
/// line holds no record. Line numbers grow with the position, so this is a binary search.
int FindLine(const CKRecordset& log, uint64_t line);
