#include "TextMatcher.h"

CKTextMatcher::CKTextMatcher(std::u32string needle, const std::array<char32_t, 256>& shown,
                             Mode mode)
    : m_needle(std::move(needle)), m_shown(shown), m_mode(mode) {
  if (m_needle.size() > 64) return;
  for (size_t byte = 0; byte < 256; ++byte) {
    for (size_t i = 0; i < m_needle.size(); ++i)
      if (m_shown[byte] == m_needle[i]) m_masks[byte] |= uint64_t{1} << i;
  }
}

bool CKTextMatcher::CanMatchWithin(std::string_view bytes) const {
  for (const char32_t c : m_needle) {
    bool shown = false;
    for (const char byte : bytes) shown = shown || m_shown[static_cast<unsigned char>(byte)] == c;
    if (!shown) return false;
  }
  return true;
}

bool CKTextMatcher::MatchesAt(std::string_view bytes, size_t at) const {
  for (size_t i = 0; i < m_needle.size(); ++i) {
    if (m_shown[static_cast<unsigned char>(bytes[at + i])] != m_needle[i]) return false;
  }
  return true;
}

bool CKTextMatcher::Matches(std::string_view bytes) const {
  if (m_mode == kEquals) return bytes.size() == m_needle.size() && MatchesAt(bytes, 0);
  if (m_needle.size() > bytes.size()) return false;
  if (m_needle.empty()) return true;
  if (m_needle.size() <= 64) {
    const uint64_t found = uint64_t{1} << (m_needle.size() - 1);
    uint64_t state = 0;
    for (const char byte : bytes) {
      state = (state << 1 | 1) & m_masks[static_cast<unsigned char>(byte)];
      if ((state & found) != 0) return true;
    }
    return false;
  }
  const size_t last = bytes.size() - m_needle.size();
  for (size_t at = 0; at <= last; ++at)
    if (MatchesAt(bytes, at)) return true;
  return false;
}

void CKTextMatcher::FindAll(std::string_view bytes, std::vector<std::pair<int, int>>& spans) const {
  spans.clear();
  if (m_needle.empty() || m_needle.size() > bytes.size()) return;
  const int length = static_cast<int>(m_needle.size());
  if (m_mode == kEquals) {
    if (Matches(bytes)) spans.emplace_back(0, length);
    return;
  }
  const size_t last = bytes.size() - m_needle.size();
  for (size_t at = 0; at <= last;) {
    if (MatchesAt(bytes, at)) {
      spans.emplace_back(static_cast<int>(at), length);
      at += m_needle.size();
    } else {
      ++at;
    }
  }
}
