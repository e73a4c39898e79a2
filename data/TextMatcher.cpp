/*
 * Searches single-byte text by comparing what each byte shows with the needle, not the byte
 * itself. The constructor prepares the few bytes that can start a match and a bit mask per byte;
 * Contains chooses between a block scan, the masks and a plain comparison by the lengths and by
 * what was prepared. Nothing changes after construction: the searches are const and keep no state
 * between calls.
 */
#include "TextMatcher.h"

#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

CKTextMatcher::CKTextMatcher(std::u32string needle, const std::array<char32_t, 256>& shown,
                             Mode mode)
    : m_needle(std::move(needle)), m_shown(shown), m_mode(mode) {
  if (!m_needle.empty()) {
    for (size_t byte = 0; byte < 256; ++byte) {
      if (m_shown[byte] != m_needle[0]) continue;
      if (m_firstCount == kMaxFirstBytes) {
        m_firstCount = 0;  // too many to compare at once: no scan for them
        break;
      }
      m_firstBytes[m_firstCount++] = static_cast<char>(byte);
    }
    // Spare places get a byte that is already wanted, since a leftover zero would make the scan
    // stop at zero bytes too. With 2 first bytes, places 2 and 3 repeat place 0.
    for (int i = m_firstCount; i > 0 && i < kMaxFirstBytes; ++i) m_firstBytes[i] = m_firstBytes[0];
  }
  // A longer needle does not fit 64 bits: its masks stay 0, and Contains must not use them.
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

// The caller makes sure that the needle fits: at plus its length must not pass the end of bytes.
bool CKTextMatcher::MatchesAt(std::string_view bytes, size_t at) const {
  for (size_t i = 0; i < m_needle.size(); ++i) {
    if (m_shown[static_cast<unsigned char>(bytes[at + i])] != m_needle[i]) return false;
  }
  return true;
}

bool CKTextMatcher::Matches(std::string_view bytes) const {
  if (m_mode == kEquals) return bytes.size() == m_needle.size() && MatchesAt(bytes, 0);
  return Contains(bytes);
}

bool CKTextMatcher::ShowsAnyOf(std::string_view bytes) const {
  for (const char byte : bytes)
    if (m_needle.find(m_shown[static_cast<unsigned char>(byte)]) != m_needle.npos) return true;
  return false;
}

bool CKTextMatcher::Contains(std::string_view bytes) const {
  if (m_needle.size() > bytes.size()) return false;
  if (m_needle.empty()) return true;
#if defined(__SSE2__)
  // A long text is scanned sixteen bytes at a time for the bytes that show the needle's first
  // character; only there is the rest compared.
  if (bytes.size() >= 32 && m_firstCount > 0) {
    const size_t last = bytes.size() - m_needle.size();
    // Unused places repeat the first byte: four comparisons always.
    const __m128i first0 = _mm_set1_epi8(m_firstBytes[0]);
    const __m128i first1 = _mm_set1_epi8(m_firstBytes[1]);
    const __m128i first2 = _mm_set1_epi8(m_firstBytes[2]);
    const __m128i first3 = _mm_set1_epi8(m_firstBytes[3]);
    size_t at = 0;
    for (; at + 16 <= bytes.size(); at += 16) {
      const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + at));
      const __m128i hits =
          _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, first0), _mm_cmpeq_epi8(block, first1)),
                       _mm_or_si128(_mm_cmpeq_epi8(block, first2), _mm_cmpeq_epi8(block, first3)));
      for (auto marks = static_cast<unsigned>(_mm_movemask_epi8(hits)); marks != 0;
           marks &= marks - 1) {
        const size_t candidate = at + static_cast<size_t>(std::countr_zero(marks));
        // Candidates ascend, so once one starts too late for the needle to fit, the later ones do
        // too.
        if (candidate > last) return false;
        if (MatchesAt(bytes, candidate)) return true;
      }
    }
    for (; at <= last; ++at)
      if (MatchesAt(bytes, at)) return true;
    return false;
  }
#endif
  if (m_needle.size() <= 64) {
    // Bit i of state means that the bytes just read show the needle up to character i, so the top
    // bit marks a full match. For needle ab in aab, found is 2 and state goes 1, 1, 2. The empty
    // needle has returned above; it would make the shift count wrap.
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
      // Jumping past the match keeps spans apart: aa in aaaa gives starts 0 and 2, not 1.
      at += m_needle.size();
    } else {
      ++at;
    }
  }
}
