#pragma once

#include <string_view>

#include "UsageRecord.h"

// The texts of a record's 28 list columns, shared by the viewer and the command line.

inline constexpr int kColumnCount = 28;
// Longest column text: two 47-character address parts and a blank, or a 43-character amount.
inline constexpr int kColumnTextSize = 128;

const char* ColumnTitle(int column);

/// The text of `column` (0 to 27) of `record`, written into `buffer` (kColumnTextSize bytes) or
/// pointing into the record. Valid as long as both live.
std::string_view ColumnText(const UsageRecord& record, int column, char* buffer);
