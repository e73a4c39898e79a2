/*
 * Writes finished totals as delimited text, JSON lines or an aligned table. WriteTotals takes the
 * sorted groups once, sets up one decoder for the log's code page and hands both to the writer of
 * the chosen format. All of them append to out and leave what it already holds. SumTexts gives the
 * sums in one fixed order for the delimited text and the table, and only the table ends with a
 * line for the grand total.
 */
#include "TotalsWriter.h"

#include <algorithm>
#include <vector>

#include "ExportText.h"
#include "Numbers.h"

namespace {

// The order must match SumTexts, since headings and values are paired only by place. kSumCount has
// to follow when a name is added.
constexpr const char* kSumNames[] = {"records", "good",       "bad",
                                     "amount",  "bad_amount", "duration_s"};
constexpr int kSumCount = 6;

std::string Number(uint64_t value) {
  char buffer[24];
  return std::string(buffer, FormatUnsigned(value, buffer));
}

std::string Amount(MoneySum value) {
  return MoneyText(value);
}

// The sums as texts, in the order of kSumNames; the table shows the duration as h:mm:ss.
std::vector<std::string> SumTexts(const TotalsSums& sums, bool hours) {
  return {Number(sums.records),
          Number(sums.good),
          Number(sums.bad),
          Amount(sums.amount),
          Amount(sums.badAmount),
          hours ? FormatHours(sums.durationSeconds) : Number(sums.durationSeconds)};
}

// Characters a terminal shows: UTF-8 lead bytes.
size_t DisplayWidth(std::string_view text) {
  // Bytes of the form 10xxxxxx continue a character and are not counted: a two-byte é has width 1.
  // Counting bytes would misalign the table's columns.
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char ch) {
    return (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  }));
}

bool HasLabel(TotalsKey key) {
  return key == TotalsKey::kEmployee || key == TotalsKey::kService;
}

void WriteDelimited(const CKTotals& totals, const std::vector<TotalsGroup>& groups,
                    TotalsFormat format, CKUtf8Decoder& decode, std::string& out, char delimiter) {
  const char separator = format == TotalsFormat::kCsv ? delimiter : '\t';
  const auto field = [&](std::string_view text) {
    if (format == TotalsFormat::kCsv)
      AppendCsvFieldWith(out, text, delimiter);
    else
      AppendTsvField(out, text);
  };
  const int keys = totals.KeyCount();
  // The key columns are named after their keys, so that a reader can tell them by name.
  std::vector<std::string_view> names = {TotalsKeyName(totals.Key(0))};
  if (keys == 2) names.push_back(TotalsKeyName(totals.Key(1)));
  // Label columns are there even for keys without labels, where they stay empty. The number of
  // columns thus depends only on the number of keys: 8 for one key, 10 for two.
  names.push_back("label");
  if (keys == 2) names.push_back("label2");
  names.insert(names.end(), std::begin(kSumNames), std::end(kSumNames));
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += separator;
    out += names[i];
  }
  out += '\n';
  for (const TotalsGroup& group : groups) {
    for (int k = 0; k < keys; ++k) {
      if (k > 0) out += separator;
      field(CKTotals::KeyText(totals.Key(k), group.key[k]));
    }
    for (int k = 0; k < keys; ++k) {
      out += separator;
      field(decode(group.label[k]));
    }
    // False asks for the duration in plain seconds, as the heading duration_s says.
    for (const std::string& text : SumTexts(group.sums, false)) {
      out += separator;
      out += text;
    }
    out += '\n';
  }
}

void WriteJsonLines(const CKTotals& totals, const std::vector<TotalsGroup>& groups,
                    CKUtf8Decoder& decode, std::string& out) {
  const int keys = totals.KeyCount();
  for (const TotalsGroup& group : groups) {
    for (int k = 0; k < keys; ++k) {
      const TotalsKey key = totals.Key(k);
      out += k == 0 ? "{\"" : ",\"";
      out += TotalsKeyName(key);
      out += "\":";
      const std::string text = CKTotals::KeyText(key, group.key[k]);
      // Keys other than the day are numbers and go out bare, as in "shift":3. A day is a quoted
      // string, and the day value 0, whose text is empty, becomes null so that the line stays
      // valid JSON.
      if (key != TotalsKey::kDay)
        out += text;
      else if (text.empty())
        out += "null";
      else
        AppendJsonString(out, text);
    }
    for (int k = 0; k < keys; ++k) {
      out += k == 0 ? ",\"label\":" : ",\"label2\":";
      AppendJsonString(out, decode(group.label[k]));
    }
    const TotalsSums& s = group.sums;
    out += ",\"records\":" + Number(s.records) + ",\"good\":" + Number(s.good) +
           ",\"bad\":" + Number(s.bad) + ",\"amount\":";
    out += Amount(s.amount);
    out += ",\"bad_amount\":";
    out += Amount(s.badAmount);
    out += ",\"duration_s\":" + Number(s.durationSeconds) + "}\n";
  }
}

void WriteTable(const CKTotals& totals, const std::vector<TotalsGroup>& groups,
                CKUtf8Decoder& decode, std::string& out) {
  // Columns: the keys, the labels of keys that have one, then the sums; texts left-aligned,
  // numbers right-aligned.
  std::vector<std::string> titles;
  // Runs in step with titles: each column pushed there needs its entry here, because line reads
  // both by the same index.
  std::vector<bool> right;
  for (int k = 0; k < totals.KeyCount(); ++k) {
    titles.push_back(TotalsKeyName(totals.Key(k)));
    right.push_back(false);
    if (HasLabel(totals.Key(k))) {
      titles.push_back("label");
      right.push_back(false);
    }
  }
  // Taken before the sums' titles are added, so it counts just the key and label columns.
  const size_t keyColumns = titles.size();
  for (int i = 0; i < kSumCount; ++i) {
    titles.push_back(i == kSumCount - 1 ? "duration" : kSumNames[i]);
    right.push_back(true);
  }
  std::vector<std::vector<std::string>> rows;
  for (const TotalsGroup& group : groups) {
    std::vector<std::string> row;
    for (int k = 0; k < totals.KeyCount(); ++k) {
      row.push_back(CKTotals::KeyText(totals.Key(k), group.key[k]));
      // The same test as for the titles decides whether there is a label cell; if the two
      // differed, later cells would slide under the wrong heading.
      if (HasLabel(totals.Key(k))) row.emplace_back(decode(group.label[k]));
    }
    for (std::string& text : SumTexts(group.sums, true)) row.push_back(std::move(text));
    rows.push_back(std::move(row));
  }
  // The key and label cells stay blank except the first, so that the sums land under their own
  // headings.
  std::vector<std::string> total(keyColumns);
  total[0] = "total";
  for (std::string& text : SumTexts(totals.Total(), true)) total.push_back(std::move(text));

  // The widths have to be complete before the first line is written. As they are the maximum over
  // titles, rows and total, the padding worked out in line cannot go below zero.
  std::vector<size_t> widths(titles.size());
  for (const auto* row : {&titles, &total})
    for (size_t c = 0; c < row->size(); ++c)
      widths[c] = std::max(widths[c], DisplayWidth((*row)[c]));
  for (const auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) widths[c] = std::max(widths[c], DisplayWidth(row[c]));

  const auto line = [&](const std::vector<std::string>& row) {
    std::string text;
    for (size_t c = 0; c < row.size(); ++c) {
      const std::string padding(widths[c] - DisplayWidth(row[c]), ' ');
      if (c > 0) text += "  ";
      text += right[c] ? padding + row[c] : row[c] + padding;
    }
    // No blanks at the end of a line.
    text.erase(text.find_last_not_of(' ') + 1);
    out += text;
    out += '\n';
  };
  line(titles);
  for (const auto& row : rows) line(row);
  size_t rule = 0;
  for (size_t width : widths) rule += width;
  // Two blanks stand between columns, one gap fewer than there are columns: widths 5, 7 and 4 give
  // 16 + 2 * 2 = 20 dashes.
  out += std::string(rule + 2 * (widths.size() - 1), '-');
  out += '\n';
  line(total);
}

}  // namespace

void WriteTotals(const CKTotals& totals, TotalsFormat format, const CKCodePage& codePage,
                 std::string& out, char delimiter) {
  // A sorted copy, so the order of the output does not depend on the order in which groups first
  // appeared.
  const std::vector<TotalsGroup> groups = totals.Groups();
  CKUtf8Decoder decode(codePage);
  switch (format) {
    case TotalsFormat::kCsv:
    case TotalsFormat::kTsv:
      WriteDelimited(totals, groups, format, decode, out, delimiter);
      break;
    case TotalsFormat::kJsonLines:
      WriteJsonLines(totals, groups, decode, out);
      break;
    case TotalsFormat::kTable:
      WriteTable(totals, groups, decode, out);
      break;
  }
}
