#pragma once

#include <string>

#include "KCodePage.h"
#include "Totals.h"

enum class TotalsFormat { kTable, kCsv, kTsv, kJsonLines };

/// Writes the groups of `totals` in key order as UTF-8 (labels decoded with `codePage`): CSV or
/// TSV with the title line "key,label,records,good,bad,amount,bad_amount,duration_s" (for a pair
/// of keys "key,key2,label,label2,..."), JSON Lines with the same names, or a table aligned for
/// a terminal that ends in a total line. CSV puts `delimiter` between fields.
void WriteTotals(const CKTotals& totals, TotalsFormat format, const CKCodePage& codePage,
                 std::string& out, char delimiter = ',');
