#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "KRecordset.h"

enum class SortOrder : int { kFileOrder = 0, kAscending = 1, kDescending = 2 };

/// Reorders `positions` (records of `log`, in file order) by the shown value of `column`:
/// numbers, stamps and durations by value, texts byte by byte (the code page's own order).
/// Stable: records with equal values keep their order, also when descending. Parallel on
/// `threads`; kFileOrder leaves `positions` as they are. A raised `cancel` (read every few
/// thousand records and between passes) ends the work early, `positions` in no useful order.
void SortRecords(const CKRecordset& log, std::vector<int32_t>& positions, int column,
                 SortOrder order, int threads, const std::atomic<bool>* cancel = nullptr);
