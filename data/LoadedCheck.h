#pragma once

// Threads: one thread at a time. It reads the records of a recordset that must not change while
// it runs (a snapshot's), and the file through a descriptor it does not own; Run checks the
// cancel flag before every slice and during its pauses (at most kPauseStepMs apart).

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CKRecordset;

/// A record line that the file no longer holds as it was loaded.
struct LoadedEdit {
  uint64_t line = 0;   // physical, 1-based
  int position = -1;   // the record
  std::string loaded;  // the record's read, without its line end
  std::string now;     // what the file holds at that line now (its first read), without line end
};

/// How fast a recheck may read: about `bytesPerSecond`, and busy at most `maxShare` of one core
/// (measured on the checking thread). bytesPerSecond 0: no pauses at all.
struct RecheckPace {
  uint64_t bytesPerSecond = uint64_t{20} << 20;
  double maxShare = 0.03;
};

// Compares the record lines a recordset loaded with what the file holds now, front to back in
// slices of large reads, as the load split them: a read ends after a line feed or after
// kMaxLineChars characters. The loaded reads are the comparison's other side, so no hash is
// needed and the changed line's both texts are at hand. Lines that are no records (blank lines,
// skipped reads) are not compared; records of a last line still without its line feed neither,
// as a tail reads that line again anyway.
class CKLoadedCheck {
 public:
  static constexpr size_t kSliceBytes = size_t{1} << 20;
  /// Edits past this many are not collected: the log must be opened again anyway.
  static constexpr size_t kMaxEdits = 1000;
  static constexpr int kPauseStepMs = 50;

  enum Step {
    kMore,     // a slice was compared; there is more
    kDone,     // every loaded record line was compared
    kShorter,  // the file ends before the bytes that were loaded
    kFailed,   // a read failed (error), or no memory
    kCancelled,
  };

  /// `log` must stay unchanged while the check runs; `fd` is read with pread only.
  CKLoadedCheck(int fd, const CKRecordset& log);
  ~CKLoadedCheck();
  CKLoadedCheck(const CKLoadedCheck&) = delete;
  CKLoadedCheck& operator=(const CKLoadedCheck&) = delete;

  /// Reads and compares the next slice.
  Step Next(int& error);
  /// Every slice, pausing after each as `pace` asks; once an edit is found the rest is read
  /// without pauses. Returns kDone, kShorter, kFailed or kCancelled.
  Step Run(const RecheckPace& pace, const std::atomic<bool>* cancel, int& error);

  const std::vector<LoadedEdit>& GetEdits() const { return m_edits; }
  uint64_t GetBytesDone() const { return m_bufferFile + m_pos; }
  uint64_t GetBytesTotal() const { return m_total; }
  /// Seconds of the checking thread's processor time that Run took.
  double GetBusySeconds() const { return m_busySeconds; }

 private:
  void TakeRead(const char* read, size_t length, bool continuation);
  void EndLine();
  void AddEdit(int position);

  const int m_fd;
  const CKRecordset& m_log;
  const uint64_t m_total;  // bytes compared: up to the last line feed loaded
  const int m_records;     // records compared: those whose line has its line feed
  std::unique_ptr<char[]> m_buffer;
  size_t m_have = 0;
  size_t m_pos = 0;
  uint64_t m_bufferFile = 0;  // file offset of the buffer's first byte
  uint64_t m_line = 1;        // of the next read
  bool m_continuation = false;
  int m_next = 0;          // the next record to find
  std::string m_lineText;  // the current line's first read
  std::vector<LoadedEdit> m_edits;
  double m_busySeconds = 0;
};
