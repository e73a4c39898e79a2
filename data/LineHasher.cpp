#include "LineHasher.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>

#include "LogReader.h"
#include "ParallelChunks.h"

namespace {

// Workers take a batch's lines in pieces of this size, so a worker that started late (the
// calling thread hashes the whole batch first) still gets its share.
constexpr size_t kPieceBytes = size_t{256} << 10;

// Reads `size` bytes at `offset`; false on an error or the end of the file.
bool ReadFully(int fd, char* buffer, size_t size, uint64_t offset, int& error, bool& ended) {
  while (size > 0) {
    const ssize_t got = ::pread(fd, buffer, size, static_cast<off_t>(offset));
    if (got < 0) {
      if (errno == EINTR) continue;
      error = errno;
      return false;
    }
    if (got == 0) {
      ended = true;
      return false;
    }
    buffer += got;
    size -= static_cast<size_t>(got);
    offset += static_cast<uint64_t>(got);
  }
  return true;
}

// The first line start at or after `nominal` in [begin, end), where byte end - 1 is a line feed.
size_t LineStartFrom(const char* data, size_t begin, size_t end, size_t nominal) {
  if (nominal <= begin) return begin;
  if (nominal >= end) return end;
  const void* feed = std::memchr(data + nominal - 1, '\n', end - (nominal - 1));
  return static_cast<size_t>(static_cast<const char*>(feed) - data) + 1;
}

void FingerprintLines(const char* data, size_t begin, size_t end, CKSha256& hash,
                      std::vector<uint64_t>& out) {
  while (begin < end) {
    const char* feed = static_cast<const char*>(std::memchr(data + begin, '\n', end - begin));
    const size_t lineEnd = static_cast<size_t>(feed - data);
    out.push_back(hash.Fingerprint(data + begin, lineEnd - begin));
    begin = lineEnd + 1;
  }
}

}  // namespace

int CKLineHasher::Run(int fd, const LineHashOptions& options, const FingerprintSink& sink,
                      LineHashOutcome& outcome) {
  outcome = {};
  try {
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
      outcome.error = errno;
      return kLoadFailed;
    }
    const uint64_t size = std::min<uint64_t>(options.limit, static_cast<uint64_t>(info.st_size));
    const size_t batchBytes = std::max<size_t>(options.batchBytes, 1);
    const std::unique_ptr<char[]> buffer(new char[std::min<uint64_t>(batchBytes, size) + 1]);
    const int workers = options.threads != 0 ? static_cast<int>(options.threads) : WorkerCount();
    CKSha256 ownWhole;
    CKSha256& whole = options.wholeInto != nullptr ? *options.wholeInto : ownWhole;
    CKSha256 carry;  // the line begun before the batch, cut by its border
    CKSha256 head;
    uint64_t carryBytes = 0;
    std::vector<std::vector<uint64_t>> pieces;
    std::vector<uint64_t> out;
    for (uint64_t offset = 0; offset < size;) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(batchBytes, size - offset));
      bool ended = false;
      if (!ReadFully(fd, buffer.get(), length, offset, outcome.error, ended))
        return ended ? kLoadChanged : kLoadFailed;
      offset += length;
      outcome.bytes = offset;
      const char* data = buffer.get();
      if (!options.fingerprints) {
        whole.Update(data, length);
        continue;
      }
      out.clear();
      const void* first = std::memchr(data, '\n', length);
      if (first == nullptr) {
        carry.Update(data, length);
        carryBytes += length;
        if (options.wholeHash) whole.Update(data, length);
        continue;
      }
      const size_t firstFeed = static_cast<size_t>(static_cast<const char*>(first) - data);
      // The line begun in an earlier batch ends here.
      carry.Update(data, firstFeed);
      Sha256Digest digest = carry.Final();
      uint64_t fingerprint = 0;
      std::memcpy(&fingerprint, digest.data(), sizeof fingerprint);
      out.push_back(fingerprint);
      const size_t begin = firstFeed + 1;
      const size_t end =
          static_cast<size_t>(static_cast<const char*>(memrchr(data, '\n', length)) - data) + 1;
      const size_t pieceCount = (end - begin + kPieceBytes - 1) / kPieceBytes;
      pieces.resize(std::max(pieces.size(), pieceCount));
      std::atomic<size_t> next{0};
      std::atomic<bool> failed{false};
      const auto work = [&](bool takeWhole) {
        try {
          if (takeWhole && options.wholeHash) whole.Update(data, length);
          std::unique_ptr<CKSha256> own;
          if (!takeWhole) own = std::make_unique<CKSha256>();
          CKSha256& hash = own ? *own : head;
          for (size_t k; (k = next.fetch_add(1)) < pieceCount;) {
            const size_t from = LineStartFrom(data, begin, end, begin + k * kPieceBytes);
            const size_t to = LineStartFrom(data, begin, end, begin + (k + 1) * kPieceBytes);
            pieces[k].clear();
            FingerprintLines(data, from, to, hash, pieces[k]);
          }
        } catch (...) {
          failed = true;
          next = pieceCount;
        }
      };
      const int helpers = static_cast<int>(std::min<size_t>(workers, pieceCount + 1)) - 1;
      std::vector<std::thread> threads;
      for (int t = 0; t < helpers; ++t) {
        try {
          threads.emplace_back(work, false);
        } catch (...) {
          break;  // the calling thread does the rest
        }
      }
      work(true);
      for (std::thread& thread : threads) thread.join();
      if (failed) {
        outcome.error = ENOMEM;
        return kLoadFailed;
      }
      for (size_t k = 0; k < pieceCount; ++k)
        out.insert(out.end(), pieces[k].begin(), pieces[k].end());
      carry.Update(data + end, length - end);
      carryBytes = length - end;
      outcome.lines += out.size();
      if (!sink(out)) return kLoadFailed;
    }
    if (options.fingerprints && carryBytes > 0) {
      const Sha256Digest digest = carry.Final();
      uint64_t fingerprint = 0;
      std::memcpy(&fingerprint, digest.data(), sizeof fingerprint);
      ++outcome.lines;
      outcome.lastLineCut = true;
      if (!sink(std::span<const uint64_t>(&fingerprint, 1))) return kLoadFailed;
    }
    if (options.wholeHash) outcome.sha256 = options.wholeInto ? whole.Current() : whole.Final();
    return kLoadOk;
  } catch (const std::bad_alloc&) {
    outcome.error = ENOMEM;
    return kLoadFailed;
  }
}

int64_t CKLineHasher::CountLineFeeds(int fd, uint64_t from, uint64_t to, int& error) {
  constexpr size_t kBlock = size_t{1} << 20;
  std::vector<char> buffer(kBlock);
  int64_t count = 0;
  while (from < to) {
    const size_t length = static_cast<size_t>(std::min<uint64_t>(kBlock, to - from));
    bool ended = false;
    if (!ReadFully(fd, buffer.data(), length, from, error, ended)) {
      if (ended) error = EIO;
      return -1;
    }
    count += std::count(buffer.begin(), buffer.begin() + static_cast<ptrdiff_t>(length), '\n');
    from += length;
  }
  return count;
}
