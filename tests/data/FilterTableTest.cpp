// The viewer's filter (FilterRecords over a loaded log) on every row of the filter table that
// ledra-cli is tested with as well: both front ends keep the same records. The filter bar offers
// one line status and text conditions that must all hold; the rows that give one field several
// values are held to the same RecordFilter that the bar's conditions are made into.

#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "ColumnTexts.h"
#include "IntegrityScan.h"
#include "KCodePage.h"
#include "KRecordset.h"
#include "RecordFilter.h"

namespace {

// One line of the table: the case name, the Index values that must be kept, in the order the
// filter gives them, and the options that set the filter.
struct FilterRow {
  std::string name;
  std::vector<uint32_t> indexes;
  std::vector<std::string> options;  // "--name=value" or "--flag"
};

// CTest lists each case by its name, not by its bytes.
void PrintTo(const FilterRow& row, std::ostream* out) {
  *out << row.name;
}

std::vector<FilterRow> ReadTable() {
  std::ifstream in(LEDRA_CLI_TESTS "/filter_table.tsv");
  std::vector<FilterRow> rows;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> cells;
    std::stringstream split(line);
    // Empty cells between two tabs stay as empty strings, and the option loop of the test fails on
    // one of those, since it names no option.
    for (std::string cell; std::getline(split, cell, '\t');) cells.push_back(cell);
    // Cell 0 is the name, cell 1 the indexes, and the rest are options: "a", "4 9", "--station=5"
    // gives a row with one option.
    FilterRow row{cells.at(0), {}, {cells.begin() + 2, cells.end()}};
    std::stringstream indexes(cells.at(1));
    // The word "none" stands for an empty result, so the cell of a row that keeps nothing is still
    // filled.
    for (std::string index; indexes >> index;)
      if (index != "none") row.indexes.push_back(static_cast<uint32_t>(std::stoul(index)));
    rows.push_back(row);
  }
  return rows;
}

// A column by its title or its number from 1, as ledra-cli --column reads it.
int ColumnOf(const std::string& name) {
  // The number counts from 1 and the result from 0, so "3" gives 2. A name that starts with a
  // digit is never compared with the titles.
  if (std::isdigit(static_cast<unsigned char>(name[0]))) return std::stoi(name) - 1;
  for (int c = 0; c < kColumnCount; ++c)
    if (name == ColumnTitle(c)) return c;
  // Any negative result fails the check at --column; -1 is what textColumn holds when no column
  // was given.
  return -2;
}

class FilterTableTest : public testing::TestWithParam<FilterRow> {};

TEST_P(FilterTableTest, TheViewersFilterKeepsTheRecordsOfTheTable) {
  const FilterRow& row = GetParam();
  CKRecordset log;
  ASSERT_EQ(log.Load(LEDRA_CLI_TESTS "/cases/filters.log"), kLoadOk);
  CKIntegrityReport report;
  ScanIntegrity(log, report);
  RecordFilter filter;
  filter.hasFindings = [&report](int position) { return report.HasFindings(position); };
  filter.hasEvidence = [&report](int position) { return report.HasEvidence(position); };
  std::vector<std::string> texts;
  int textColumn = -1;
  bool excludeText = false;
  // A value given again is one more the field may hold; every text must hold.
  for (const std::string& option : row.options) {
    const size_t equals = option.find('=');
    const std::string name = option.substr(0, equals);
    const std::string value = equals == std::string::npos ? "" : option.substr(equals + 1);
    if (name == "--since" || name == "--until") {
      ASSERT_TRUE(ReadStartBound(value, name == "--until",
                                 name == "--since" ? filter.startMin : filter.startMax));
    } else if (name == "--status") {
      const auto choice = FindStatusChoice(value);
      ASSERT_TRUE(choice);
      filter.statuses.push_back(*choice);
    } else if (name == "--member") {
      filter.memberIds.push_back(value);
    } else if (name == "--station") {
      filter.clients.push_back(static_cast<uint8_t>(std::stoi(value)));
    } else if (name == "--employee") {
      filter.empIds.push_back(static_cast<uint32_t>(std::stoul(value)));
    } else if (name == "--shift") {
      filter.shiftIds.push_back(static_cast<uint32_t>(std::stoul(value)));
    } else if (name == "--service") {
      filter.serviceNos.push_back(static_cast<uint8_t>(std::stoi(value)));
    } else if (name == "--text") {
      texts.push_back(value);
    } else if (name == "--column") {
      textColumn = ColumnOf(value);
      ASSERT_GE(textColumn, 0) << value;
    } else if (name == "--exclude") {
      excludeText = true;
    } else {
      FAIL() << "an option the table should not hold: " << option;
    }
  }
  for (const std::string& text : texts)
    filter.texts.push_back(
        {MakeTextCondition(text, CKCodePage::Default().Table(), false), textColumn, excludeText});
  std::vector<uint32_t> kept;
  for (const int32_t position : FilterRecords(log, filter, 2))
    kept.push_back(log.GetIndex(position));
  EXPECT_EQ(kept, row.indexes);
}

INSTANTIATE_TEST_SUITE_P(FilterTable, FilterTableTest, testing::ValuesIn(ReadTable()),
                         [](const testing::TestParamInfo<FilterRow>& info) {
                           // GoogleTest takes only letters, digits and underscores here and needs
                           // unique names, so two rows must differ in more than their punctuation.
                           std::string name;
                           for (const char c : info.param.name)
                             name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

}  // namespace
