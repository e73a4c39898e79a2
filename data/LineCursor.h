#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "LineHasher.h"

// Reads the texts of chosen lines of a file front to back, in large blocks, keeping nothing but
// the block: the findings of a comparison name lines in file order.
class CKLineCursor {
 public:
  static constexpr size_t kBlockBytes = size_t{1} << 20;

  /// Reads `fd` (not owned) up to `limit` bytes.
  CKLineCursor(int fd, uint64_t limit);
  /// Also knows where the lines `starts` begin (in file order), and goes on from the nearest one
  /// before a line asked for instead of reading every line before it.
  CKLineCursor(int fd, uint64_t limit, std::vector<LineStart> starts);

  /// The bytes of line `line` (1-based, not before the line asked for last) without its line
  /// feed, at most `maxBytes` of them (`cut` tells when there were more). False when the file
  /// has no such line or cannot be read (error: errno).
  bool Text(uint64_t line, size_t maxBytes, std::string& text, bool& cut, int& error);

 private:
  bool Fill(int& error);  // the next block; false at the end or on an error

  int m_fd;
  uint64_t m_limit;
  std::unique_ptr<char[]> m_block;
  uint64_t m_blockOffset = 0;  // of the block in the file
  size_t m_blockSize = 0;
  size_t m_at = 0;  // in the block: the start of line m_line
  uint64_t m_line = 1;
  std::vector<LineStart> m_starts;
};
