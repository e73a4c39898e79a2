#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

// Collects output in one large block and hands it to the stream a block at a time: a dump of a
// large log writes millions of short fields.
class COutputBuffer {
 public:
  static constexpr size_t kDefaultCapacity = size_t{1} << 20;

  static constexpr size_t kTextCapacity = size_t{64} << 10;

  explicit COutputBuffer(FILE* stream, size_t capacity = kDefaultCapacity);
  /// Collects into `text` instead: every drain appends to it.
  explicit COutputBuffer(std::string& text, size_t capacity = kTextCapacity);
  ~COutputBuffer();
  COutputBuffer(const COutputBuffer&) = delete;
  COutputBuffer& operator=(const COutputBuffer&) = delete;

  void Append(std::string_view text);
  void Append(char ch) {
    if (m_used == m_capacity) Drain();
    m_data[m_used++] = ch;
  }
  /// Room for `size` more bytes (at most the capacity); write them, then Commit what was used.
  char* Reserve(size_t size) {
    if (m_capacity - m_used < size) Drain();
    return m_data.get() + m_used;
  }
  void Commit(size_t size) { m_used += size; }

  /// Writes out what is held and flushes the stream. False after any failed write; errno of the
  /// first failure in Error().
  bool Flush();
  int Error() const { return m_error; }

 private:
  void Drain();

  FILE* m_stream = nullptr;
  std::string* m_text = nullptr;
  std::unique_ptr<char[]> m_data;
  size_t m_capacity;
  size_t m_used = 0;
  int m_error = 0;
};
