/*
 * Brings a needle and the table of characters that a code page's bytes show into the same form, so
 * that a matcher can compare them directly; both have to be made with the same matchCase.
 */
#include "CaseFolding.h"

#include "CaseFold.h"

namespace {

// Characters past the 16-bit range fold to themselves (a code page holds none of them).
QChar Folded(QChar c) {
  const char32_t folded = FoldCase(c.unicode());
  return folded <= 0xFFFF ? QChar(static_cast<char16_t>(folded)) : c;
}

}  // namespace

QString FoldEach(QString text) {
  // One character gives exactly one, so lengths and positions stay as they were;
  // CFindPattern::Spans relies on that.
  for (QChar& c : text) c = Folded(c);
  return text;
}

std::array<char32_t, 256> ShownCharacters(const CKCodePage& codePage, bool matchCase) {
  std::array<char32_t, 256> table = matchCase ? codePage.Table() : FoldTable(codePage.Table());
  for (char32_t& c : table)
    if (c > 0xFFFF) c = QChar::ReplacementCharacter;
  return table;
}

std::u32string MatcherNeedle(const QString& text, bool matchCase) {
  const QString needle = matchCase ? text : FoldEach(text);
  std::u32string characters;
  characters.reserve(static_cast<size_t>(needle.size()));
  for (const QChar c : needle) characters.push_back(c.unicode());
  return characters;
}
