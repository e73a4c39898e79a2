#pragma once

#include <string_view>

/// Takes the next "KEY VALUE\n" line off the front of `text` (a seal's header, its signature
/// block, an inclusion proof). False for a line without its line feed or without a space.
inline bool TakeKeyValueLine(std::string_view& text, std::string_view& key,
                             std::string_view& value) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos) return false;
  const std::string_view line = text.substr(0, end);
  text.remove_prefix(end + 1);
  const size_t space = line.find(' ');
  if (space == std::string_view::npos) return false;
  key = line.substr(0, space);
  value = line.substr(space + 1);
  return true;
}
