#pragma once

#include <QString>
#include <array>
#include <string>

#include "KCodePage.h"

// The one case folding of text matching (the filter bar's and the find bar's): Qt's simple case
// folding, character by character, so that a text keeps its length and places and one byte of a
// log stays one character.

/// Folds `text` character by character.
QString FoldEach(QString text);

/// Each byte of `codePage` as the character it shows (a replacement character past the 16-bit
/// range), folded when `matchCase` is false: the table CKTextMatcher works with.
std::array<char32_t, 256> ShownCharacters(const CKCodePage& codePage, bool matchCase);

/// `text` in the form CKTextMatcher's needle takes, folded when `matchCase` is false.
std::u32string MatcherNeedle(const QString& text, bool matchCase);
