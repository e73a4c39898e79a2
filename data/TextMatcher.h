#pragma once

#include <array>
#include <cstdint>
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
  /// False when some character of the needle is shown by none of `bytes`: a text made of those
  /// bytes alone never matches.
  bool CanMatchWithin(std::string_view bytes) const;
  /// Whether some character of the needle is shown by one of `bytes`.
  bool ShowsAnyOf(std::string_view bytes) const;
  /// Whether the needle occurs in `bytes`, whatever the mode: a text that equals the needle, or
  /// holds it, lies in no longer text that does not hold it.
  bool Contains(std::string_view bytes) const;

 private:
  bool MatchesAt(std::string_view bytes, size_t at) const;

  std::u32string m_needle;
  std::array<char32_t, 256> m_shown;
  Mode m_mode;
  // For needles of up to 64 characters: bit i of a byte's mask tells that the byte shows
  // character i of the needle, so a text is searched in one pass (shift-and).
  std::array<uint64_t, 256> m_masks{};
  // The bytes that show the needle's first character, when there are few.
  static constexpr int kMaxFirstBytes = 4;
  std::array<char, kMaxFirstBytes> m_firstBytes{};
  int m_firstCount = 0;
};
