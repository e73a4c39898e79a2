#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "KRecordset.h"
#include "Tariff.h"

// Checks the amounts of a chunk's records against a tariff on a few threads of its own, so that
// the scan's thread, which takes every record in file order, does not parse each line again.
//
// Threads: Check is called from one thread at a time and returns once every slice is done; the
// helpers only read the chunk and the tariff (const) and write their own slice's hits. The
// helpers wait between chunks and end with the checker. A helper that cannot start leaves its
// slices to the calling thread.
class CKTariffChecker {
 public:
  /// `threads` 0: a share of the machine's cores (the readers parse on the others).
  explicit CKTariffChecker(const CKTariff& tariff, unsigned threads = 0);
  ~CKTariffChecker();
  CKTariffChecker(const CKTariffChecker&) = delete;
  CKTariffChecker& operator=(const CKTariffChecker&) = delete;

  /// The findings of the chunk's records, by position in the chunk, in order.
  void Check(const CKRecordset& chunk, std::vector<TariffHit>& hits);

 private:
  void CheckSlice(size_t slice);
  void Help(size_t slice);

  const CKTariff& m_tariff;
  std::vector<std::thread> m_helpers;
  std::vector<std::vector<TariffHit>>
      m_slices;  // one per slice: the calling thread's and each helper's
  std::mutex m_mutex;
  std::condition_variable m_start;
  std::condition_variable m_done;
  const CKRecordset* m_chunk = nullptr;
  uint64_t m_generation = 0;
  size_t m_pending = 0;
  bool m_stop = false;
};
