/*
 * Finds a record's position by its Index, scanning because nothing here relies on those being
 * ordered, or by its line number.
 */
#include "RecordLookup.h"

int FindFirstIndex(const CKRecordset& log, uint32_t index, int from) {
  const int count = log.GetCount();
  for (int position = from < 0 ? 0 : from; position < count; ++position)
    if (log.GetIndex(position) == index) return position;
  return -1;
}

int FindLine(const CKRecordset& log, uint64_t line) {
  int low = 0;
  int high = log.GetCount();
  while (low < high) {
    const int middle = low + (high - low) / 2;
    if (log.GetLineNumber(middle) < line)
      low = middle + 1;
    else
      high = middle;
  }
  // `low` equals the count when every record begins before `line`.
  return low < log.GetCount() && log.GetLineNumber(low) == line ? low : -1;
}
