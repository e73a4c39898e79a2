#pragma once

#include <QString>
#include <array>
#include <string>

#include "KCodePage.h"

// The filter bar's and the find bar's case folding, in Qt's strings: the data layer's FoldCase
// (the one ledra-cli --text uses too), character by character.

/// Folds `text` character by character.
QString FoldEach(QString text);

/// Each byte of `codePage` as the character it shows (a replacement character past the 16-bit
/// range), folded when `matchCase` is false: the table CKTextMatcher works with.
std::array<char32_t, 256> ShownCharacters(const CKCodePage& codePage, bool matchCase);

/// `text` in the form CKTextMatcher's needle takes, folded when `matchCase` is false.
std::u32string MatcherNeedle(const QString& text, bool matchCase);
