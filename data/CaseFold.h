#pragma once

#include <array>

// The one case folding of text matching, for the viewer's find and filter bars and for
// ledra-cli --text alike: Unicode's simple case folding (the C and S mappings of
// CaseFolding.txt), character by character, so that a text keeps its length and places and one
// byte of a log stays one character.

/// `c` folded: the form in which two characters are compared when case does not matter.
char32_t FoldCase(char32_t c);

/// Each character of `table` (a code page's characters by byte) folded.
std::array<char32_t, 256> FoldTable(std::array<char32_t, 256> table);
