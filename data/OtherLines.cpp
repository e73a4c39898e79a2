#include "OtherLines.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "KRecordset.h"
#include "LineFormat.h"
#include "OpenFile.h"

namespace {

// The texts of skipped lines are read in windows of this size: lines close together share one
// read, and a line never needs more than kMaxLineChars of it.
constexpr size_t kWindowBytes = 64 * 1024;
// The pool of texts stays addressable by 32 bits; lines beyond it show no text.
constexpr size_t kMaxPoolBytes = size_t{1} << 31;

// Reads lines' first bytes from a file by offset, in windows.
class TextWindow {
 public:
  explicit TextWindow(const char* path) {
    int error = 0;
    if (path != nullptr && *path != '\0') m_fd = OpenRegularFile(path, error);
  }
  ~TextWindow() {
    if (m_fd >= 0) close(m_fd);
  }
  TextWindow(const TextWindow&) = delete;
  TextWindow& operator=(const TextWindow&) = delete;

  // The bytes of the line at `offset` up to its line feed (excluded), at most kMaxLineChars;
  // false when they cannot be read.
  bool LineAt(uint64_t offset, std::string_view& text) {
    if (m_fd < 0) return false;
    const auto wanted = static_cast<size_t>(kMaxLineChars);
    // A window that ended at the end of the file holds the whole of any line in it.
    const bool inWindow = offset >= m_start && offset < m_start + m_have &&
                          (offset + wanted <= m_start + m_have || m_have < m_buffer.size());
    if (!inWindow && !Fill(offset)) return false;
    const char* begin = m_buffer.data() + (offset - m_start);
    const size_t room = std::min(wanted, static_cast<size_t>(m_start + m_have - offset));
    const void* feed = std::memchr(begin, '\n', room);
    size_t length =
        feed != nullptr ? static_cast<size_t>(static_cast<const char*>(feed) - begin) : room;
    if (length > 0 && begin[length - 1] == '\r') --length;
    text = std::string_view(begin, length);
    return true;
  }

 private:
  bool Fill(uint64_t offset) {
    m_buffer.resize(kWindowBytes);
    m_start = offset;
    m_have = 0;
    while (m_have < m_buffer.size()) {
      const ssize_t got = pread(m_fd, m_buffer.data() + m_have, m_buffer.size() - m_have,
                                static_cast<off_t>(offset + m_have));
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) break;
      m_have += static_cast<size_t>(got);
    }
    return m_have > 0;
  }

  int m_fd = -1;
  std::vector<char> m_buffer;
  uint64_t m_start = 0;
  size_t m_have = 0;
};

}  // namespace

std::string_view CKOtherLines::GetText(size_t index) const {
  const Line& line = m_lines[index];
  return std::string_view(m_texts).substr(line.text, line.length);
}

int CKOtherLines::RowOfRecord(int position) const {
  const auto after = std::upper_bound(m_lines.begin(), m_lines.end(), position,
                                      [](int p, const Line& line) { return p < line.before; });
  return position + static_cast<int>(after - m_lines.begin());
}

CKOtherLines::Item CKOtherLines::ItemOfRow(int row) const {
  // A line's row, its `before` plus its index, grows with the index.
  size_t low = 0;
  size_t high = m_lines.size();
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (RowOfLine(middle) < row)
      low = middle + 1;
    else
      high = middle;
  }
  if (low < m_lines.size() && RowOfLine(low) == row)
    return {m_lines[low].before, static_cast<long>(low)};
  return {row - static_cast<int>(low), -1};
}

long CKOtherLines::FindLine(uint64_t line) const {
  const auto it = std::lower_bound(m_lines.begin(), m_lines.end(), line,
                                   [](const Line& l, uint64_t wanted) { return l.line < wanted; });
  return it != m_lines.end() && it->line == line ? static_cast<long>(it - m_lines.begin()) : -1;
}

uint64_t CountLines(const CKRecordset& log) {
  uint64_t last = log.GetSource().lineFeeds;
  if (log.GetCount() > 0) last = std::max(last, log.GetLineNumber(log.GetCount() - 1));
  if (log.GetNoteCount() > 0) last = std::max(last, log.GetNote(log.GetNoteCount() - 1).line);
  return last;
}

bool MakeOtherLines(const CKRecordset& log, const char* path, const std::atomic<bool>* cancel,
                    CKOtherLines& out) {
  out = CKOtherLines();
  const int records = log.GetCount();
  const size_t notes = log.GetNoteCount();
  const uint64_t last = CountLines(log);
  out.m_lineCount = last;

  TextWindow window(path);
  size_t note = 0;
  uint64_t next = 1;  // the first line not yet placed
  // Places every line from `next` up to `end` (excluded) before record `before`.
  const auto placeUpTo = [&](uint64_t end, int before) {
    for (; next < end; ++next) {
      while (note < notes && log.GetNote(note).line < next) ++note;
      CKOtherLines::Line line{
          next, before, 0, 0, CKOtherLines::kBlankLine, CKOtherLines::kTextRead};
      if (note < notes && log.GetNote(note).line == next) {
        const LineNote& noted = log.GetNote(note);
        line.kind = static_cast<int8_t>(noted.kind);
        std::string_view text;
        if (noted.Offset() == LineNote::kNoOffset || !window.LineAt(noted.Offset(), text) ||
            out.m_texts.size() + text.size() > kMaxPoolBytes) {
          line.state = CKOtherLines::kTextUnread;
        } else {
          // The file as it is now may no longer hold what was loaded there.
          if (noted.kind != kNoteOverLong &&
              ClassifySkippedRead(text.data(), text.size(), false) != noted.kind)
            line.state = CKOtherLines::kTextChanged;
          line.text = static_cast<uint32_t>(out.m_texts.size());
          line.length = static_cast<uint16_t>(text.size());
          out.m_texts.append(text);
        }
      }
      out.m_lines.push_back(line);
    }
  };
  for (int position = 0; position < records; ++position) {
    if (cancel != nullptr && position % 65536 == 0 && cancel->load(std::memory_order_relaxed)) {
      out = CKOtherLines();
      return false;
    }
    const uint64_t line = log.GetLineNumber(position);
    placeUpTo(line, position);
    next = std::max(next, line + 1);
  }
  placeUpTo(last + 1, records);
  out.m_lines.shrink_to_fit();
  out.m_texts.shrink_to_fit();
  return true;
}
