#pragma once

#include <cstdint>
#include <string>

// The seals of the logs the viewer has seen, one file per log in a folder of the viewer's own,
// named after the SHA-256 of the log's path: never beside a log, never a log. Bounded: the
// seals last written are kept, up to a count and a total size; the oldest go first.
//
// Threads: any; a seal is written to a new file and renamed into place, so that a reader sees the
// old seal or the new one, and two writers of one seal leave one of theirs whole.
class CKSeenLogStore {
 public:
  static constexpr size_t kMaxLogs = 100;
  static constexpr uint64_t kMaxBytes = uint64_t{1} << 30;

  explicit CKSeenLogStore(std::string folder) : m_folder(std::move(folder)) {}

  const std::string& GetFolder() const { return m_folder; }
  /// Makes the folder (and those above it) when missing; false with `error`.
  bool MakeFolder(int& error) const;
  /// Where the seal of the log at `logPath` (its bytes as open() takes them) is kept.
  std::string SealPath(const std::string& logPath) const;
  /// Removes the seal of `logPath`; true when there was one.
  bool Forget(const std::string& logPath) const;
  /// Removes the oldest seals (by the time they were written) beyond `maxLogs` or `maxBytes`,
  /// and what a writer that ended half-way left (RemoveLeftovers, and any temporary file an hour
  /// old).
  void Prune(size_t maxLogs = kMaxLogs, uint64_t maxBytes = kMaxBytes) const;
  /// Removes the new seals that a writer which no longer runs left before they took their names
  /// (".NAME.seal-PID-N" of a process that ended): at the start, nothing is lost.
  void RemoveLeftovers() const;

 private:
  std::string m_folder;
};
