/*
 * Finds a line by counting line feeds through blocks read at explicit offsets, then reads its text
 * with separate small reads. m_blockOffset + m_at is the place reached in the file and m_line the
 * line being passed over; both only move forward, so lines must be asked for in ascending order.
 * Known line starts let the count begin closer to the target.
 */
#include "LineCursor.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <iterator>
#include <utility>

CKLineCursor::CKLineCursor(int fd, uint64_t limit)
    : m_fd(fd), m_limit(limit), m_block(new char[kBlockBytes]) {}

CKLineCursor::CKLineCursor(int fd, uint64_t limit, std::vector<LineStart> starts)
    : CKLineCursor(fd, limit) {
  m_starts = std::move(starts);
}

bool CKLineCursor::Fill(int& error) {
  // Steps over the block just used. With m_blockSize at 0 it reads at m_blockOffset itself, which
  // the first call and a jump in Text rely on.
  m_blockOffset += m_blockSize;
  m_blockSize = 0;
  m_at = 0;
  if (m_blockOffset >= m_limit) return false;
  const size_t want = static_cast<size_t>(std::min<uint64_t>(kBlockBytes, m_limit - m_blockOffset));
  for (;;) {
    const ssize_t got = ::pread(m_fd, m_block.get(), want, static_cast<off_t>(m_blockOffset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) error = errno;
    if (got <= 0) return false;
    m_blockSize = static_cast<size_t>(got);
    return true;
  }
}

bool CKLineCursor::Text(uint64_t line, size_t maxBytes, std::string& text, bool& cut, int& error) {
  text.clear();
  cut = false;
  error = 0;
  if (line < m_line) return false;
  // The nearest known start at or before the line, when it is past the cursor.
  auto start = std::upper_bound(m_starts.begin(), m_starts.end(), line,
                                [](uint64_t n, const LineStart& s) { return n < s.line; });
  if (start != m_starts.begin() && std::prev(start)->line > m_line &&
      std::prev(start)->offset < m_limit) {
    m_line = std::prev(start)->line;
    m_blockOffset = std::prev(start)->offset;
    m_blockSize = 0;
    m_at = 0;
  }
  // Past the lines before it.
  while (m_line < line) {
    if (m_at == m_blockSize && !Fill(error)) return false;
    const void* feed = std::memchr(m_block.get() + m_at, '\n', m_blockSize - m_at);
    if (feed == nullptr) {
      m_at = m_blockSize;
      continue;
    }
    m_at = static_cast<size_t>(static_cast<const char*>(feed) - m_block.get()) + 1;
    ++m_line;
  }
  // The line itself; the cursor stays at its start, so it may be asked for again.
  if (m_at == m_blockSize && !Fill(error)) return false;
  const uint64_t lineStart = m_blockOffset + m_at;
  uint64_t offset = lineStart;
  char piece[4096];
  while (offset < m_limit) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(sizeof piece, m_limit - offset));
    const ssize_t got = ::pread(m_fd, piece, want, static_cast<off_t>(offset));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      error = errno;
      return false;
    }
    if (got == 0) break;
    const char* feed = static_cast<const char*>(std::memchr(piece, '\n', static_cast<size_t>(got)));
    const size_t take =
        feed != nullptr ? static_cast<size_t>(feed - piece) : static_cast<size_t>(got);
    const size_t room = maxBytes - text.size();
    text.append(piece, std::min(take, room));
    // A line of exactly maxBytes is not cut; one more byte before its line feed makes it so.
    if (take > room) {
      cut = true;
      break;
    }
    if (feed != nullptr) break;
    offset += static_cast<uint64_t>(got);
  }
  return true;
}
