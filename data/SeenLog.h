#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "LineComparison.h"
#include "LogSeal.h"
#include "Sha256.h"

// What the viewer has seen of one log: a fingerprint per line and the SHA-256 of its bytes, kept
// up to date as lines are appended, and kept between runs as a seal. Lines read once are never
// read again: an edit of them after they were seen shows at the next comparison, not absorbed.
// The fingerprints wait in an anonymous file, a few at a time in memory: the log's records take
// the viewer's memory, and 8 bytes a line would add a few percent of the log to it.
//
// Threads: one thread at a time (the viewer hands it from job to job); nothing is shared.
class CKSeenLog {
 public:
  /// `spillFolder`: where the fingerprints' file goes; the temporary folder when empty or when
  /// no file can be made there.
  explicit CKSeenLog(std::string spillFolder = {});
  ~CKSeenLog();
  CKSeenLog(const CKSeenLog&) = delete;
  CKSeenLog& operator=(const CKSeenLog&) = delete;

  /// Fingerprints the first `size` bytes of `fd`, on all cores. kLoadOk, kLoadFailed (error),
  /// kLoadChanged (the file is shorter now), kLoadCancelled.
  int Read(int fd, uint64_t size, const std::atomic<bool>* cancel, int& error);
  /// Goes on with what `fd` holds from the size seen up to `size`: the bytes are hashed on, the
  /// new lines fingerprinted (a cut last line again, with what it has gained).
  int Extend(int fd, uint64_t size, int& error);

  /// Compares `older` (a seal's fingerprints, of `olderSize` bytes) with the lines seen, and
  /// leaves out an old last line that was cut (still being written) and has only grown since:
  /// its bytes then begin the line in `fd`. Returns the changes; false when the fingerprints
  /// seen cannot be read back (error).
  bool Compare(int fd, const std::vector<uint64_t>& older, uint64_t olderSize,
               CKLineComparison& comparison, std::vector<LineChange>& changes, int& error) const;

  /// The header of a seal of what was seen, sealed at `now`.
  SealHeader Header(const std::string& ledraVersion, std::time_t now) const;
  /// Writes what was seen to `target` as a seal (not synced: a torn one is refused as damaged).
  SealStatus Write(const std::string& target, const std::string& ledraVersion, std::time_t now,
                   int& error) const;

  uint64_t GetSize() const { return m_size; }
  uint64_t GetLineCount() const { return m_spilled + m_pending.size(); }
  /// Every fingerprint, read back.
  bool GetFingerprints(std::vector<uint64_t>& fingerprints, int& error) const;
  bool IsLastLineCut() const { return m_lastLineStart < m_size; }

 private:
  void Reset();
  bool Push(uint64_t fingerprint, int& error);
  void PopBack();
  bool WritePending(int& error);
  bool ForEachChunk(const std::function<bool(std::span<const uint64_t>)>& take, int& error) const;

  std::string m_spillFolder;
  int m_spill = -1;
  uint64_t m_spilled = 0;           // fingerprints in the file, the first ones
  std::vector<uint64_t> m_pending;  // those after them
  CKSha256 m_whole;                 // of the first m_size bytes, going on
  uint64_t m_size = 0;
  uint64_t m_lastLineStart = 0;  // where the last line begins: m_size when it has its line feed
};
