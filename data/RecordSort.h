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

/// The rows SortRecords gives for `sorted` and `added` together, made from `sorted` (records
/// before all of `added`, already sorted by `column` and `order`) and `added` (in file order):
/// `added` is sorted, and each of its records goes after every record of `sorted` it equals,
/// found by a binary search; the rest is one copy. Costs the sort of `added` plus a linear copy.
std::vector<int32_t> MergeSortedRecords(const CKRecordset& log, const std::vector<int32_t>& sorted,
                                        std::vector<int32_t> added, int column, SortOrder order,
                                        int threads);
