/*
 * Collects output in a fixed block of memory and passes it on to a C stream or a string once the
 * next piece does not fit. Append, Flush and the destructor empty the block through Drain; the
 * first stream error is kept and stops later writes.
 */
#include "OutputBuffer.h"

#include <cerrno>
#include <cstring>

COutputBuffer::COutputBuffer(FILE* stream, size_t capacity)
    : m_stream(stream), m_data(new char[capacity]), m_capacity(capacity) {}

COutputBuffer::COutputBuffer(std::string& text, size_t capacity)
    : m_text(&text), m_data(new char[capacity]), m_capacity(capacity) {}

COutputBuffer::~COutputBuffer() {
  Flush();
}

void COutputBuffer::Append(std::string_view text) {
  if (m_capacity - m_used < text.size()) {
    Drain();
    // Longer than the whole block: Drain has just emptied it, so writing straight through keeps
    // the order.
    if (text.size() > m_capacity) {
      if (m_text != nullptr) {
        m_text->append(text);
        return;
      }
      if (m_error == 0 && fwrite(text.data(), 1, text.size(), m_stream) != text.size())
        m_error = errno ? errno : EIO;
      return;
    }
  }
  memcpy(m_data.get() + m_used, text.data(), text.size());
  m_used += text.size();
}

void COutputBuffer::Drain() {
  if (m_text != nullptr) {
    m_text->append(m_data.get(), m_used);
    m_used = 0;
    return;
  }
  // After a failed write the rest is dropped: the caller reports the first error.
  if (m_used > 0 && m_error == 0 && fwrite(m_data.get(), 1, m_used, m_stream) != m_used)
    m_error = errno ? errno : EIO;
  m_used = 0;
}

bool COutputBuffer::Flush() {
  Drain();
  if (m_stream != nullptr && m_error == 0 && fflush(m_stream) != 0) m_error = errno ? errno : EIO;
  return m_error == 0;
}
