#pragma once

#include <string>
#include <string_view>

// File names are bytes: the system takes any byte but "/" and NUL, in no particular encoding.
// These helpers let both programs show such a name without letting it speak to the terminal.

/// Length of the valid UTF-8 sequence at the start of `bytes` (1 to 4), its code point in
/// `codePoint`; 0 when the bytes do not start with one (an overlong form, a surrogate, a stray
/// continuation byte, a sequence cut short).
size_t Utf8SequenceAt(std::string_view bytes, char32_t& codePoint);

/// `name` for a message: valid UTF-8 as it is, control characters and bytes that are no UTF-8
/// escaped ("\n", "\t", "\r", "\x1b", "\xff"), so that a name can neither forge a line nor send
/// an escape sequence.
std::string PrintableFileName(std::string_view name);

/// `name` as valid UTF-8 for text that must be UTF-8 (JSON, CSV): valid sequences as they are,
/// every byte that is no UTF-8 replaced by U+FFFD.
std::string Utf8FileName(std::string_view name);
