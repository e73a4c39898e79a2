// libFuzzer target for the file reader: arbitrary bytes are loaded as a log through the parallel
// reader in tiny parts and must give exactly what one sequential read gives: the same records,
// line numbers, texts and notes; and so must loading a first part of the bytes and following the
// rest as it is appended. The first byte of the input picks the part size and threads.
// Built and run by run-fuzz.sh with the address and undefined-behaviour sanitizers.

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "KRecordset.h"

namespace {

void Require(bool condition) {
  if (!condition) abort();
}

void RequireEqual(const CKRecordset& a, const CKRecordset& b) {
  Require(a.GetCount() == b.GetCount());
  UsageRecord x;
  UsageRecord y;
  for (int i = 0; i < a.GetCount(); ++i) {
    Require(a.GetRecord(i, x) && b.GetRecord(i, y));
    Require(std::memcmp(&x, &y, sizeof x) == 0);
    Require(a.GetLineNumber(i) == b.GetLineNumber(i));
    Require(a.GetLineText(i) == b.GetLineText(i));
    Require(a.GetIndex(i) == b.GetIndex(i) && a.GetStatus(i) == x.status);
  }
  Require(a.GetLineNotes().size() == b.GetLineNotes().size());
  for (size_t i = 0; i < a.GetLineNotes().size(); ++i) {
    Require(a.GetNote(i).line == b.GetNote(i).line);
    Require(a.GetNote(i).kind == b.GetNote(i).kind);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const unsigned shape = data[0];
  ++data;
  --size;
  // A file in memory: a regular file to the reader, without touching the disk.
  static const int fd = memfd_create("fuzz-log", 0);
  Require(fd >= 0);
  Require(ftruncate(fd, 0) == 0);
  Require(pwrite(fd, data, size, 0) == static_cast<ssize_t>(size));
  char path[64];
  std::snprintf(path, sizeof path, "/proc/self/fd/%d", fd);

  LoadOptions sequentialOptions;
  sequentialOptions.threads = 1;
  CKRLog sequential;
  LoadOutcome expected;
  Require(sequential.Load(path, sequentialOptions, &expected) == kLoadOk);

  LoadOptions options;
  options.threads = 2 + shape % 7;
  options.minPartBytes = 1 + shape / 7;
  CKRLog parallel;
  LoadOutcome outcome;
  Require(parallel.Load(path, options, &outcome) == kLoadOk);
  Require(outcome.lineFeeds == expected.lineFeeds && outcome.fileSize == size);
  RequireEqual(parallel, sequential);

  // The same bytes written in two goes and followed: the first part loaded, the rest appended.
  const size_t cut = size * shape / 256;
  Require(ftruncate(fd, static_cast<off_t>(cut)) == 0);
  CKRLog followed;
  Require(followed.Load(path, options) == kLoadOk);
  Require(pwrite(fd, data + cut, size - cut, static_cast<off_t>(cut)) ==
          static_cast<ssize_t>(size - cut));
  CKRLog tail;
  const int result = tail.LoadTail(path, followed, options);
  // Appending nothing to a file leaves its time as it was: then nothing changed.
  Require(result == kLoadOk);
  followed.AppendTail(tail);
  RequireEqual(followed, sequential);
  return 0;
}
