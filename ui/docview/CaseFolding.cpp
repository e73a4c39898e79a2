/*
 * Folds both sides of a text match by the same per-character step, so a table and a needle fit
 * together only when made with the same matchCase.
 */
#include "CaseFolding.h"

QString FoldEach(QString text) {
  for (QChar& c : text) c = c.toCaseFolded();
  return text;
}

std::array<char32_t, 256> ShownCharacters(const CKCodePage& codePage, bool matchCase) {
  std::array<char32_t, 256> table = codePage.Table();
  for (char32_t& c : table) {
    // A needle consists of 16-bit units, so a larger character becomes U+FFFD instead of being cut
    // to an unrelated one.
    const QChar shown = c <= 0xFFFF ? QChar(static_cast<char16_t>(c)) : QChar::ReplacementCharacter;
    c = (matchCase ? shown : shown.toCaseFolded()).unicode();
  }
  return table;
}

std::u32string MatcherNeedle(const QString& text, bool matchCase) {
  const QString needle = matchCase ? text : FoldEach(text);
  std::u32string characters;
  characters.reserve(static_cast<size_t>(needle.size()));
  for (const QChar c : needle) characters.push_back(c.unicode());
  return characters;
}
