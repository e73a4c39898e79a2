// Filters and sorts of whole logs against the plain way: every record rebuilt, its column texts
// made by ColumnText, then tested one by one or ordered by std::stable_sort.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "ColumnTexts.h"
#include "KCodePage.h"
#include "LineBuilder.h"
#include "LogGenerator.h"
#include "RecordFilter.h"
#include "RecordSort.h"
#include "ScratchFolder.h"

namespace {

namespace fs = std::filesystem;

// A generated log with lines of many equal and nearly equal texts: names and addresses that
// agree in their first 8, 16 or 24 bytes, and texts that are prefixes of others.
class FilterSortTest : public testing::Test {
 protected:
  // Runs once for a test suite, not for each test, as loading takes a while and the tests only
  // read the log. TextFilterTest inherits it and, being a suite of its own, loads the log again.
  static void SetUpTestSuite() {
    CLogGenerator generator({6000, 21, 13, 7});
    std::string bytes;
    for (int i = 0; i < 6000; ++i) generator.AppendLine(bytes);
    std::vector<std::string> values = PlainValues();
    // Opens the block of later fields; without 257 here, fields 43 and 44 set below would not
    // reach the record.
    values[38 - 1] = "257";
    const char* names[] = {"Somchai Jaidee", "Somchai Jaide", "Somchai", "Somchai Jaideeee",
                           "Somchai Jaidee ", "somchai jaidee", "Somchai\xe0 X", "",
                           // A first part longer than its member: the list cuts it.
                           "Aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa Bbbbb"};
    const char* addresses[] = {"12 Main Road Soi Five",
                               "12 Main Road Soi Fiv",
                               "12 Main Road Soi Five Extra Long Address To Cut It",
                               "12 Main Road",
                               "\xff\xfe",
                               ""};
    for (int i = 0; i < 400; ++i) {
      // The lists have different lengths, so names and addresses meet in changing pairs, and the
      // numbers repeat after 17 lines. Such ties are what shows whether a sort keeps the file
      // order.
      values[1 - 1] = std::to_string(i % 17);
      values[20 - 1] = names[i % std::size(names)];
      values[43 - 1] = addresses[i % std::size(addresses)];
      values[44 - 1] = i % 3 == 0 ? "" : "Bangkok";
      // Both line endings occur, so a carriage return must not become part of a text.
      bytes += MakeLine(values) + (i % 5 == 0 ? "\r\n" : "\n");
    }
    const std::string path = ScratchPath("filter-sort.log");
    // The stream is closed at the end of this statement, before Load opens the file.
    std::ofstream(path, std::ios::binary) << bytes;
    s_log = new CKRLog;
    ASSERT_EQ(s_log->Load(path.c_str()), kLoadOk);
    // The tests work on what Load has taken in and need no path any more.
    fs::remove(path);
  }
  static void TearDownTestSuite() {
    delete s_log;
    s_log = nullptr;
  }

  static CKRLog* s_log;
};

CKRLog* FilterSortTest::s_log = nullptr;

// The shown value of every record for the plain way: a number for a column of numbers (NaN
// amounts after all others), else the text, ordered byte by byte.
struct ShownValues {
  // One of the two vectors is filled for a column and the other stays empty; the position of a
  // record is its index in either.
  std::vector<double> numbers;
  std::vector<std::string> texts;

  // A strict order: for equal values it is false both ways, which leaves their order to the stable
  // sort. std::string compares bytes as unsigned, so \xff stands after the letters.
  bool Before(int32_t a, int32_t b) const {
    const auto i = static_cast<size_t>(a);
    const auto j = static_cast<size_t>(b);
    return numbers.empty() ? texts[i] < texts[j] : numbers[i] < numbers[j];
  }
};

ShownValues Values(const CKRecordset& log, int column) {
  // NAN is the sign that a column has no number and is compared by its text.
  const auto number = [column](const UsageRecord& r) -> double {
    switch (column) {
      case 0:
        return r.index;
      case 1:
        return static_cast<double>(StampValue(r.start));
      case 2:
        return static_cast<double>(StampValue(r.end));
      case 3:
        return r.client;
      case 5:
        return r.acc;
      case 6:
        // The duration in seconds, so that 1:05:09 counts as 3909 and the three parts need no
        // order of their own.
        return r.duration.hours * 3600.0 + r.duration.minutes * 60.0 + r.duration.seconds;
      case 7:
        // An amount that is NaN must not be returned as such, because it would be taken for the
        // sign of a text column. Infinity keeps it a number and puts it behind the finite amounts.
        return std::isnan(r.amount) ? INFINITY : r.amount;
      case 11:  // "Female" before "Male"
        return r.gender != 0 ? 0 : 1;
      case 12:
        return r.foreign != 0;
      case 13:
        return r.age;
      case 14:
        return r.type;
      case 15:
        return r.unl != 0;
      case 16:
        return r.timer != 0;
      case 23:
        return r.monthlyId;
      case 24:
        return r.shiftId;
      case 25:
        return r.empId;
      default:
        return NAN;
    }
  };
  ShownValues values;
  for (int p = 0; p < log.GetCount(); ++p) {
    UsageRecord record;
    log.GetRecord(p, record);
    const double value = number(record);
    if (!std::isnan(value)) {
      values.numbers.push_back(value);
    } else {
      char buffer[kColumnTextSize];
      // ColumnText may use the buffer for its answer, and the buffer lasts for one turn of the
      // loop, so the text is copied into a string of its own.
      values.texts.emplace_back(ColumnText(record, column, buffer));
    }
  }
  return values;
}

// Compares SortRecords with the plain way for each column, in both directions, over the full log
// and over a part of it. A difference names the column, the direction and the number of threads.
TEST_F(FilterSortTest, EveryColumnSortsAsAStableSortOfItsShownValues) {
  const CKRecordset& log = *s_log;
  std::vector<int32_t> all(static_cast<size_t>(log.GetCount()));
  std::iota(all.begin(), all.end(), 0);
  // Every other record, as a filter leaves them.
  std::vector<int32_t> some;
  for (int32_t p = 0; p < log.GetCount(); p += 2) some.push_back(p);
  for (int column = 0; column < kColumnCount; ++column) {
    const ShownValues values = Values(log, column);
    for (const SortOrder order : {SortOrder::kAscending, SortOrder::kDescending}) {
      for (const std::vector<int32_t>* rows : {&all, &some}) {
        std::vector<int32_t> expected = *rows;
        // Descending swaps the two records in the comparison instead of turning the result round.
        // Equal records thus stay in file order in both directions; a reversed list would turn
        // them round as well.
        std::stable_sort(expected.begin(), expected.end(), [&](int32_t a, int32_t b) {
          return order == SortOrder::kAscending ? values.Before(a, b) : values.Before(b, a);
        });
        // The work may be divided among threads, but the result must not depend on their number:
        // ties across two parts still have to keep the file order.
        for (const int threads : {1, 3}) {
          // SortRecords orders the vector it is given, so each run starts from an unsorted copy.
          std::vector<int32_t> sorted = *rows;
          SortRecords(log, sorted, column, order, threads);
          ASSERT_EQ(sorted, expected)
              << "column " << column
              << (order == SortOrder::kAscending ? " ascending" : " descending") << ", " << threads
              << " threads";
        }
      }
    }
  }
}

// Records added at the end and merged into the sorted ones stand where a sort of all of them
// puts them, also where some of the older ones are left out, as a filter leaves them.
TEST_F(FilterSortTest, MergingAddedRecordsEqualsSortingThemAll) {
  const CKRecordset& log = *s_log;
  // The last 700 records take in the 400 lines made by hand at the end of the log, so the added
  // part has many ties within itself.
  const int first = log.GetCount() - 700;
  for (int column = 0; column < kColumnCount; ++column) {
    for (const SortOrder order : {SortOrder::kAscending, SortOrder::kDescending}) {
      // A step of 3 leaves two of three records out on both sides, so the positions to merge have
      // gaps.
      for (const int step : {1, 3}) {
        std::vector<int32_t> before;
        std::vector<int32_t> added;
        for (int32_t p = 0; p < log.GetCount(); p += step)
          (p < first ? before : added).push_back(p);
        // The older records stand before the added ones here, both in file order, so the sort
        // below settles ties as it would for the log as a whole.
        std::vector<int32_t> expected = before;
        expected.insert(expected.end(), added.begin(), added.end());
        SortRecords(log, expected, column, order, 1);
        // The merge needs the older records sorted by the same column and direction. The added
        // ones are handed over in file order.
        SortRecords(log, before, column, order, 1);
        ASSERT_EQ(MergeSortedRecords(log, before, added, column, order, 2), expected)
            << "column " << column
            << (order == SortOrder::kAscending ? " ascending" : " descending") << ", every "
            << step;
      }
    }
  }
}

struct FilterCase {
  const char* name;
  const char* needle;
  // The column the text is looked for in; -1 stands for any of them.
  int column;
  bool matchCase;
  bool exact;
};

void PrintTo(const FilterCase& c, std::ostream* out) {
  *out << c.name;
}

// The log and its loading come from FilterSortTest, which is a testing::Test already, so the
// parameter is added by WithParamInterface.
class TextFilterTest : public FilterSortTest, public testing::WithParamInterface<FilterCase> {};

TEST_P(TextFilterTest, KeepsTheRecordsWhoseTextsMatch) {
  const CKRecordset& log = *s_log;
  const FilterCase& c = GetParam();
  // A copy, because the folding below must not reach the code page's own table. It gives the
  // character shown for each of the 256 byte values.
  std::array<char32_t, 256> shown = CKCodePage::Default().Table();
  // Case is ignored by folding the table, not the log: a byte J is then shown as j. The needle
  // passes through the same table, so "JAIDEE" is looked for as "jaidee". Just the letters A to Z
  // are folded.
  if (!c.matchCase) {
    for (char32_t& ch : shown)
      if (ch >= 'A' && ch <= 'Z') ch += 'a' - 'A';
  }
  std::u32string needle;
  // The cast keeps bytes above 127, such as \xe0, from becoming a negative index.
  for (const char* p = c.needle; *p != '\0'; ++p) needle += shown[static_cast<unsigned char>(*p)];
  for (const bool exclude : {false, true}) {
    RecordFilter filter;
    filter.texts.push_back(
        {CKTextMatcher(needle, shown, c.exact ? CKTextMatcher::kEquals : CKTextMatcher::kContains),
         c.column, exclude});
    // The plain way: rebuild each record and test its shown text. Walking the log from the start
    // also gives the file order that FilterRecords must keep.
    std::vector<int32_t> expected;
    for (int p = 0; p < log.GetCount(); ++p) {
      UsageRecord record;
      log.GetRecord(p, record);
      // Without exclude the matching records stay, with it the others do; one comparison covers
      // both.
      if (RecordTextMatches(record, filter.texts[0].matcher, c.column) != exclude)
        expected.push_back(p);
    }
    EXPECT_EQ(FilterRecords(log, filter, 3), expected) << (exclude ? "excluded" : "included");
  }
}

// The cases aim at places where a search over the raw line and one over the shown text could
// differ: a needle across the blank between two name parts, a name cut to its member, a text that
// stands in another column, and values such as "Female" that are shown but not stored in that
// form. The exact cases compare the whole cell, also an empty one.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextFilterTest,
    testing::Values(FilterCase{"name_any_case", "JAIDEE", 10, false, false},
                    FilterCase{"name_across_the_blank", "chai Jai", 10, true, false},
                    FilterCase{"address_across_the_join", "Five Bang", 18, true, false},
                    FilterCase{"any_column_letters", "lee", -1, false, false},
                    FilterCase{"any_column_digits", "2010/05", -1, true, false},
                    FilterCase{"any_column_service", "t (", -1, true, false},
                    FilterCase{"any_column_gender", "emal", -1, true, false},
                    FilterCase{"any_column_flag", "Y", -1, true, false},
                    FilterCase{"any_column_amount", ".50", -1, true, false},
                    FilterCase{"byte_above_127", "\xe0", -1, true, false},
                    FilterCase{"text_elsewhere_in_the_line", "Jaidee", 9, false, false},
                    FilterCase{"service_name_letters", "nterne", 8, true, false},
                    FilterCase{"cut_name_second_part", "BBBBB", 10, false, false},
                    FilterCase{"cut_name_across_the_cut", "aaaa bbb", 10, false, false},
                    FilterCase{"any_column_one_letter", "a", -1, false, false},
                    FilterCase{"any_column_many_first_bytes", "0.", -1, true, false},
                    FilterCase{"exact_cell", "Somchai Jaidee", 10, true, true},
                    FilterCase{"exact_empty_cell", "", 18, true, true},
                    FilterCase{"exact_number", "3", 0, true, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Several text conditions keep the records that meet each of them: the filter of all of them
// keeps what each one alone keeps, and nothing else, in file order.
TEST_F(FilterSortTest, SeveralTextConditionsAllHold) {
  const CKRecordset& log = *s_log;
  const std::array<char32_t, 256>& shown = CKCodePage::Default().Table();
  // Builds a condition from a needle, a column, whether the whole cell must be equal, and whether
  // matching records are left out.
  const auto condition = [&shown](const char* needle, int column, bool exact, bool exclude) {
    return TextCondition{MakeTextCondition(needle, shown, exact), column, exclude};
  };
  struct Case {
    const char* name;
    std::vector<TextCondition> texts;
  };
  // The last case asks for one cell to be both 3 and 4. Each condition alone keeps records, but
  // together they keep none, which shows that conditions are joined by "and" even on the same
  // column.
  const std::vector<Case> cases = {
      {"two columns",
       {condition("Somchai", 10, false, false), condition("Bangkok", 19, true, true)}},
      {"same column twice",
       {condition("somchai", 10, false, false), condition("jaide", 10, false, false)}},
      {"kept and excluded",
       {condition("Male", 11, true, false), condition("lee", -1, false, true)}},
      {"two exclusions", {condition("0", 0, false, true), condition("Main", 18, false, true)}},
      {"three, one any column",
       {condition("Male", 11, true, false), condition("2010", -1, false, false),
        condition("", 18, true, true)}},
      {"two values of one cell", {condition("3", 0, true, false), condition("4", 0, true, false)}},
  };
  for (const Case& c : cases) {
    std::vector<int32_t> expected;
    bool first = true;
    for (const TextCondition& each : c.texts) {
      RecordFilter alone;
      // Each condition is run as a filter of its own first; the intersection of those results is
      // what the joined filter must give.
      alone.texts.push_back(each);
      const std::vector<int32_t> kept = FilterRecords(log, alone, 2);
      ASSERT_FALSE(kept.empty()) << c.name << ": a condition that keeps nothing proves little";
      // The first result is taken whole. A flag tells this turn apart, because an empty expected
      // list may also be the true result of an earlier intersection.
      if (first) {
        expected = kept;
      } else {
        // set_intersection needs both lists ascending, which they are as the filter keeps the file
        // order. The result goes into a new vector, since it must not overlap its inputs.
        std::vector<int32_t> both;
        std::set_intersection(expected.begin(), expected.end(), kept.begin(), kept.end(),
                              std::back_inserter(both));
        expected = std::move(both);
      }
      first = false;
    }
    RecordFilter filter;
    filter.texts = c.texts;
    for (const int threads : {1, 3})
      EXPECT_EQ(FilterRecords(log, filter, threads), expected) << c.name << ", " << threads;
    // The records it keeps meet each condition, the others fail one.
    for (int p = 0; p < log.GetCount(); ++p) {
      UsageRecord record;
      log.GetRecord(p, record);
      // Checks the result a second time without FilterRecords, so that a mistake shared by the
      // single and the joined filters is still found.
      bool all = true;
      for (const TextCondition& each : c.texts)
        all = all && RecordTextMatches(record, each.matcher, each.column) != each.exclude;
      // The search relies on expected being in ascending order. Both directions are tested: a
      // record that meets the conditions must be in the list, and one that fails must not.
      ASSERT_EQ(std::binary_search(expected.begin(), expected.end(), p), all)
          << c.name << ", record " << p;
    }
  }
}

// The day range the date filter starts from: the first and last real Start, whatever the order
// of the records; stamps that are no date are left out.
TEST(StartDayRangeTest, FirstAndLastRealStart) {
  struct Case {
    const char* name;
    std::vector<std::string> starts;
    bool found;
    std::string first;  // yyyy/mm/dd
    std::string last;
  };
  // The earliest and latest stamps stand in the middle, not at the ends, so taking the first and
  // last record would fail. Month 13 with day 40 and the all-zero stamp are no dates and must not
  // widen the range.
  const std::vector<Case> cases = {
      {"one record", {"2010/05/03 08:00:00"}, true, "2010/05/03", "2010/05/03"},
      {"out of order",
       {"2010/05/03 08:00:00", "2009/12/31 23:59:59", "2010/06/01 00:00:00", "2010/05/04 10:00:00"},
       true,
       "2009/12/31",
       "2010/06/01"},
      {"a stamp that is no date",
       {"2010/05/03 08:00:00", "0000/00/00 00:00:00", "2010/13/40 08:00:00", "2010/05/02 08:00:00"},
       true,
       "2010/05/02",
       "2010/05/03"},
      {"no real date", {"0000/00/00 00:00:00"}, false, "", ""},
  };
  for (const Case& c : cases) {
    std::string bytes;
    std::vector<std::string> values = PlainValues();
    for (size_t i = 0; i < c.starts.size(); ++i) {
      values[1 - 1] = std::to_string(i + 1);
      // Field 6 holds the Start stamp; the other fields keep their plain values, apart from the
      // number in field 1.
      values[6 - 1] = c.starts[i];
      bytes += MakeLine(values) + "\n";
    }
    const std::string path = ScratchPath("day-range.log");
    std::ofstream(path, std::ios::binary) << bytes;
    CKRLog log;
    ASSERT_EQ(log.Load(path.c_str()), kLoadOk);
    fs::remove(path);
    // A line whose stamp is no date is still a record. If Load dropped it, the range would be
    // right without StartDayRange having passed over anything.
    ASSERT_EQ(log.GetCount(), static_cast<int>(c.starts.size())) << c.name;
    // Three threads are more than some of these logs have records, so a thread may be left without
    // work and must not disturb the result.
    for (const int threads : {1, 3}) {
      LogDateTime first{};
      LogDateTime last{};
      ASSERT_EQ(StartDayRange(log, threads, first, last), c.found) << c.name;
      // Without a real date there is no range, and the two stamps are not looked at.
      if (!c.found) continue;
      // Compares the day alone, as the time of day is not part of what these cases check. The text
      // takes 10 characters and a closing zero, which fit into the 16. The members are widened to
      // unsigned to match %u.
      const auto day = [](const LogDateTime& stamp) {
        char text[16];
        std::snprintf(text, sizeof text, "%04u/%02u/%02u", unsigned{stamp.year},
                      unsigned{stamp.month}, unsigned{stamp.day});
        return std::string(text);
      };
      EXPECT_EQ(day(first), c.first) << c.name << ", " << threads;
      EXPECT_EQ(day(last), c.last) << c.name << ", " << threads;
    }
  }
}

}  // namespace
