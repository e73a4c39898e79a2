#pragma once

#include <array>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Finds a text in single-byte log texts as the user reads them. `shown` maps each byte to the
// character it shows as in the chosen code page, already folded when case does not matter; the
// needle is given folded alike. One byte is one character, so match offsets are byte offsets and
// character offsets at once.
class CKTextMatcher {
 public:
  enum Mode { kContains, kEquals };

  CKTextMatcher(std::u32string needle, const std::array<char32_t, 256>& shown, Mode mode);

  /// An empty needle in kContains mode matches every text.
  bool Matches(std::string_view bytes) const;
  /// Start and length of each match, left to right, not overlapping.
  void FindAll(std::string_view bytes, std::vector<std::pair<int, int>>& spans) const;
  bool IsEmpty() const { return m_needle.empty(); }

 private:
  bool MatchesAt(std::string_view bytes, size_t at) const;

  std::u32string m_needle;
  std::array<char32_t, 256> m_shown;
  Mode m_mode;
};
