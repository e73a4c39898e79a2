#pragma once

#include <QString>
#include <atomic>
#include <cstdint>
#include <functional>
#include <optional>

#include "IntegrityReport.h"
#include "IntegrityScan.h"
#include "KRecordset.h"

// Loads a log file on a thread of its own into a recordset of its own, so that the window keeps
// answering and a cancelled load leaves the open document untouched.
//
// Threads: Start, Cancel, BytesDone and the done callback belong to the GUI thread; the load runs
// on the loader's own detached thread. Cancel raises a flag and returns at once: it never waits
// for the thread, which may sit in a read of a stalled file for as long as the read lasts. The
// reader checks the flag once per block it reads. After Cancel the loader belongs to its thread:
// the thread frees the records it built and the loader deletes itself, and the done callback is
// never called. Without Cancel, the done callback runs once on the GUI thread, and the loader
// deletes itself after it returns. A loader outlives nothing it was given: the callback must not
// be called after its owner has gone, so the owner cancels in its destructor.
class CLogLoader {
 public:
  struct Result {
    int code = kLoadOk;  // a LoadResult
    LoadOutcome outcome;
  };
  /// Called on the GUI thread with the result, the loaded records and their integrity report,
  /// made on the loader's thread (take them with Swap).
  using DoneCallback =
      std::function<void(const Result& result, CKRLog& log, CKIntegrityReport& integrity)>;

  CLogLoader(const CLogLoader&) = delete;
  CLogLoader& operator=(const CLogLoader&) = delete;

  /// Starts loading `path` (its bytes, as open() takes them) of `size` bytes with `options` (their
  /// progress and cancel are the loader's own). Returns nullptr and sets `error` when no thread
  /// can be started.
  /// The report makes of a last line without a line feed what `cut` says.
  static CLogLoader* Start(const QByteArray& path, uint64_t size, const LoadOptions& options,
                           const PlausibleBounds& bounds, CKIntegrityScan::CutLastLine cut,
                           DoneCallback done, int& error);
  /// Starts reading what `path` holds behind what `base` describes (CKRecordset::LoadTail) of a
  /// file of `size` bytes; the done callback gets the tail and an empty report (the scan needs
  /// the whole log). Returns nullptr and sets `error` when no thread can be started.
  static CLogLoader* StartTail(const QByteArray& path, const CKRecordset::Source& base,
                               uint64_t size, const LoadOptions& options, DoneCallback done,
                               int& error);
  /// Abandons the load; the loader must not be touched afterwards.
  void Cancel();

  uint64_t BytesDone() const { return m_progress.load(std::memory_order_relaxed); }
  uint64_t BytesTotal() const { return m_total; }

 private:
  CLogLoader(const QByteArray& path, uint64_t size, const LoadOptions& options, DoneCallback done);
  static CLogLoader* Launch(CLogLoader* loader, int& error);
  ~CLogLoader();
  void Run();
  void Deliver();

  const QByteArray m_path;
  const uint64_t m_total;
  LoadOptions m_options;
  DoneCallback m_done;
  std::optional<CKRecordset::Source> m_tailBase;  // set: a tail load
  CKRLog m_log;
  CKIntegrityReport m_integrity;
  PlausibleBounds m_bounds;  // for the scan of a whole open
  CKIntegrityScan::CutLastLine m_cut = CKIntegrityScan::CutLastLine::kTake;
  Result m_result;
  std::atomic<uint64_t> m_progress{0};
  std::atomic<bool> m_cancel{false};
};
