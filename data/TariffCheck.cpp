/*
 * Checks a chunk in contiguous slices, the calling thread taking slice 0 and each helper thread
 * one other. Check publishes the chunk and a new generation number under the mutex, and the
 * helpers wake, fill their own slice's hits and count m_pending down. Once it is zero, Check joins
 * the slices in order, so hits stay sorted by position.
 */
#include "TariffCheck.h"

#include <algorithm>
#include <system_error>

#include "Totals.h"

CKTariffChecker::CKTariffChecker(const CKTariff& tariff, unsigned threads) : m_tariff(tariff) {
  if (threads == 0) threads = std::clamp(std::thread::hardware_concurrency() / 4, 1u, 4u);
  m_slices.resize(threads);
  for (size_t slice = 1; slice < threads; ++slice) {
    try {
      m_helpers.emplace_back([this, slice] { Help(slice); });
    } catch (const std::system_error&) {
      break;  // the calling thread checks the rest
    }
  }
  // Records are divided by the number of slices, so it must equal the threads that really started.
  // Helpers touch no slice before the first Check raises the generation.
  m_slices.resize(m_helpers.size() + 1);
}

CKTariffChecker::~CKTariffChecker() {
  {
    std::lock_guard lock(m_mutex);
    m_stop = true;
  }
  m_start.notify_all();
  for (std::thread& helper : m_helpers) helper.join();
}

void CKTariffChecker::CheckSlice(size_t slice) {
  const CKRecordset& chunk = *m_chunk;
  const size_t count = static_cast<size_t>(chunk.GetCount());
  const size_t slices = m_slices.size();
  // Neighbours share a bound, so no record is lost or doubled: 10 records in 4 slices split at 0,
  // 2, 5, 7, 10.
  const int first = static_cast<int>(count * slice / slices);
  const int last = static_cast<int>(count * (slice + 1) / slices);
  std::vector<TariffHit>& hits = m_slices[slice];
  hits.clear();
  Finding found[2];
  for (int i = first; i < last; ++i) {
    const CKRecordset::Summary record = chunk.GetSummary(i);
    const int n = CheckTariff(m_tariff, record, chunk.GetLineText(i), kElapsedOfRecord, found);
    for (int k = 0; k < n; ++k) hits.push_back({i, found[k]});
  }
}

void CKTariffChecker::Help(size_t slice) {
  uint64_t seen = 0;
  while (true) {
    {
      std::unique_lock lock(m_mutex);
      m_start.wait(lock, [&] { return m_stop || m_generation != seen; });
      if (m_stop) return;
      seen = m_generation;
    }
    CheckSlice(slice);
    {
      std::lock_guard lock(m_mutex);
      --m_pending;
    }
    m_done.notify_one();
  }
}

void CKTariffChecker::Check(const CKRecordset& chunk, std::vector<TariffHit>& hits) {
  {
    std::lock_guard lock(m_mutex);
    m_chunk = &chunk;
    m_pending = m_helpers.size();
    ++m_generation;
  }
  m_start.notify_all();
  CheckSlice(0);
  {
    std::unique_lock lock(m_mutex);
    m_done.wait(lock, [&] { return m_pending == 0; });
  }
  hits.clear();
  for (const std::vector<TariffHit>& slice : m_slices)
    hits.insert(hits.end(), slice.begin(), slice.end());
}
