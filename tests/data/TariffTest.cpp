/*
 * Tests inferring a tariff from billed sessions, its text form, and the findings for amounts that
 * do not follow it. The inference cases bill made-up sessions by a known price list and expect the
 * rules behind it to come back. The log tests go through TariffFixture::Check, which writes bytes
 * to a file, loads them, takes a given tariff or infers one, scans, and returns the amount and
 * checksum findings as text. The log, tariff and report stay in the fixture, so a test may look at
 * them only after Check has filled them. The last tests read hand-written tariffs, broken and
 * valid.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "IntegrityScan.h"
#include "KRecordset.h"
#include "LineBuilder.h"
#include "LogGenerator.h"
#include "Money.h"
#include "ScratchFolder.h"
#include "Tariff.h"

namespace fs = std::filesystem;

namespace {

// A fixed random sequence (splitmix64), so that every case sees the same sessions.
class CRandom {
 public:
  // The state moves on by a constant and a mixed copy of it is returned; overflow is harmless
  // because unsigned arithmetic wraps. Each object starts from the same state, so adding, dropping
  // or reordering a call changes the values that later calls get.
  uint64_t Next() {
    uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  // Gives 0 to bound - 1; bound must not be zero, as it divides.
  uint64_t Below(uint64_t bound) { return Next() % bound; }

 private:
  uint64_t m_state = 7;
};

// A service's rules as text without the counts: "per 1800 7.50 hours 22-06 type 2 unl 1".
std::vector<std::string> RuleTexts(const TariffService& service) {
  // Conditions that do not restrict a rule are left out, so a rule for everyone at all hours is
  // just "per 1800 7.50". Hours come without a leading zero: a band from 22 to 6 reads "22-6", and
  // the expected texts must be written that way.
  std::vector<std::string> texts;
  for (const TariffRule& rule : service.rules) {
    // A unit of zero seconds marks a price that does not depend on time.
    std::string text =
        rule.unitSeconds == 0 ? std::string("fixed") : "per " + std::to_string(rule.unitSeconds);
    text += " " + MoneyText(rule.priceMicros);
    if (!rule.AllDay())
      text += " hours " + std::to_string(rule.fromHour) + "-" + std::to_string(rule.toHour);
    // A negative type or unl means that the rule does not ask for it; zero is a real value and is
    // printed.
    if (rule.type >= 0) text += " type " + std::to_string(rule.type);
    if (rule.unl >= 0) text += " unl " + std::to_string(rule.unl);
    texts.push_back(text);
  }
  return texts;
}

// What a price list bills a session, in cents.
using PriceList = std::function<int64_t(const TariffSession&, CRandom&)>;

// Bills each unit that has begun, and a full unit already begins the next: with a unit of 1800,
// 1799 seconds cost one unit, 1800 cost two, and 0 still costs one. The expected amounts in the
// log tests follow the same count.
int64_t Started(const TariffSession& s, uint32_t unit, int64_t cents) {
  return (s.seconds / unit + 1) * cents;
}

// One price list with the verdict and rules expected from sessions billed by it. The rules are
// compared as text and in order, and are not compared when the verdict is kNoSingle.
struct InferenceCase {
  const char* name;
  int sessions;
  int editedPercent;  // amounts set to something else
  PriceList price;
  TariffVerdict verdict;
  std::vector<std::string> rules;
};

// GoogleTest finds this overload through the type's namespace and prints the name in place of the
// object's raw bytes when a case fails.
void PrintTo(const InferenceCase& c, std::ostream* out) {
  *out << c.name;
}

// Expected rules run from narrow to broad. "per 3600 20.00" also covers type 2, so the list gives
// the billed prices only if the type 2 rule at 18.00 is tried before it.
const InferenceCase kInferenceCases[] = {
    {"per_started_half_hour",
     400,
     0,
     [](const TariffSession& s, CRandom&) { return Started(s, 1800, 750); },
     TariffVerdict::kSingle,
     {"per 1800 7.50"}},
    {"per_started_quarter_hour",
     400,
     0,
     [](const TariffSession& s, CRandom&) { return Started(s, 900, 300); },
     TariffVerdict::kSingle,
     {"per 900 3.00"}},
    {"fixed_price_items",
     400,
     0,
     [](const TariffSession&, CRandom&) { return int64_t{200}; },
     TariffVerdict::kSingle,
     {"fixed 2.00"}},
    {"night_band",
     2000,
     0,
     [](const TariffSession& s, CRandom&) {
       // The band crosses midnight, so its two ends are joined by "or": hours 22, 23 and 0 to 5
       // are night. Hour 6 is already day, which is why the expected bands meet as 6-22 and 22-6.
       return Started(s, 1800, s.hour >= 22 || s.hour < 6 ? 500 : 750);
     },
     TariffVerdict::kSingle,
     {"per 1800 7.50 hours 6-22", "per 1800 5.00 hours 22-6"}},
    {"member_discount",
     1000,
     0,
     [](const TariffSession& s, CRandom&) { return Started(s, 3600, s.type == 2 ? 1800 : 2000); },
     TariffVerdict::kSingle,
     {"per 3600 18.00 type 2", "per 3600 20.00"}},
    {"unlimited_members_free",
     1000,
     0,
     [](const TariffSession& s, CRandom&) { return s.unl == 1 ? 0 : Started(s, 1800, 750); },
     TariffVerdict::kSingle,
     {"per 1800 0.00 unl 1", "per 1800 7.50"}},
    {"discount_night_and_free_mixed",
     6000,
     0,
     [](const TariffSession& s, CRandom&) -> int64_t {
       // Free sessions are settled before the discount, so a type 2 session with unl 1 costs
       // nothing. This is why the expected list has the unl rule first and no rule that combines
       // type and unl.
       if (s.unl == 1) return 0;
       // The discount is taken from the unit price, not from the total: 750 becomes 675 and 500
       // becomes 450, whole cents in both cases, which gives the 6.75 and 4.50 rules.
       const int64_t unit = s.hour >= 22 || s.hour < 6 ? 500 : 750;
       return Started(s, 1800, s.type == 2 ? unit * 90 / 100 : unit);
     },
     TariffVerdict::kSingle,
     {"per 1800 0.00 unl 1", "per 1800 6.75 hours 6-22 type 2", "per 1800 4.50 hours 22-6 type 2",
      "per 1800 7.50 hours 6-22", "per 1800 5.00 hours 22-6"}},
    {"three_percent_edited",
     1000,
     3,
     [](const TariffSession& s, CRandom&) { return Started(s, 1800, 750); },
     TariffVerdict::kSingle,
     {"per 1800 7.50"}},
    {"too_few_sessions",
     12,
     0,
     [](const TariffSession& s, CRandom&) { return Started(s, 1800, 750); },
     TariffVerdict::kTooFew,
     {}},
    // Pages that the log does not hold: no rule explains the amounts.
    {"per_page_of_unknown_count",
     400,
     0,
     [](const TariffSession&, CRandom& random) {
       // Gives 50 to 2000 cents in steps of 50, drawn without regard to the session's time, hour
       // or type. The extra draw also shifts the random values of the sessions that follow.
       return static_cast<int64_t>(1 + random.Below(40)) * 50;
     },
     TariffVerdict::kNoSingle,
     {}},
};

class InferenceTest : public testing::TestWithParam<InferenceCase> {};

TEST_P(InferenceTest, FindsTheKnownTariff) {
  const InferenceCase& c = GetParam();
  CRandom random;
  CKTariffInference inference;
  for (int k = 0; k < c.sessions; ++k) {
    TariffSession session;
    session.service = "Internet";
    // Lengths run from 60 to 14459 seconds, so half-hour prices see from one to nine started
    // units. The draws for length, type, unl, price and edit share one sequence, and their order
    // decides which sessions a case gets.
    session.seconds = static_cast<uint32_t>(60 + random.Below(4 * 3600));
    // Hours rise with k instead of being drawn, which spreads them evenly: 2000 sessions put 83 or
    // 84 into each hour. With only 12 sessions every second hour is used.
    session.hour = static_cast<uint8_t>(k * 24 / c.sessions);  // every hour of a day
    session.type = static_cast<uint8_t>(random.Below(4));
    session.unl = random.Below(5) == 0;
    int64_t cents = c.price(session, random);
    // The percentage is drawn even when no edits are wanted, so the cases with and without edits
    // stay on the same sequence. An edit adds 0.10 to 9.99 and never lowers the amount.
    if (static_cast<int>(random.Below(100)) < c.editedPercent) cents += 10 + random.Below(990);
    // Amounts are handed over in millionths, 10000 to the cent: 750 cents become 7500000, which
    // reads back as 7.50.
    inference.Add(session, cents * 10000);
  }
  // With 3 percent of the amounts edited, about 97 percent still follow the price list, which
  // stays above the 0.95 given here.
  const CKTariff tariff = inference.Finish(0.95);
  ASSERT_EQ(tariff.services.size(), 1u);
  const TariffService& service = tariff.services[0];
  EXPECT_EQ(service.verdict, c.verdict);
  EXPECT_EQ(service.sessions, static_cast<uint64_t>(c.sessions));
  // An empty rule list is still checked for kTooFew, so twelve sessions must not yield even a
  // tentative rule.
  if (c.verdict != TariffVerdict::kNoSingle) {
    EXPECT_EQ(RuleTexts(service), c.rules);
  }
  if (c.verdict == TariffVerdict::kSingle) {
    // Leaves three points of slack beyond the edits: 1000 sessions with 3 percent edited need at
    // least 940 explained, and 1000 without edits need 970. Both sides are multiplied by 100 to
    // stay in whole numbers.
    EXPECT_GE(service.explained * 100, static_cast<uint64_t>(c.sessions * (97 - c.editedPercent)));
    // The text form gives back the same tariff.
    CKTariff read;
    std::string error;
    ASSERT_TRUE(CKTariff::Read(tariff.Write(), read, error)) << error;
    EXPECT_EQ(read, tariff);
  }
}

INSTANTIATE_TEST_SUITE_P(Tariffs, InferenceTest, testing::ValuesIn(kInferenceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A log that bills by End - Start, whose Duration differs now and then (a notice of its own):
// the tariff is still the log's, as the check takes either.
TEST(TariffInference, BillingByTheStampsWhereTheDurationDiffers) {
  // Every tenth session has a Duration 2000 seconds too long. That is more than one half hour, so
  // billing by Duration would always give at least one unit more, and only 900 of the 1000 amounts
  // would fit, below the 0.95 asked for. Expecting all 1000 explained proves that the elapsed time
  // is used as well.
  CRandom random;
  CKTariffInference inference;
  for (int k = 0; k < 1000; ++k) {
    TariffSession session;
    session.service = "Games";
    session.elapsed = static_cast<int64_t>(60 + random.Below(4 * 3600));
    session.seconds = static_cast<uint32_t>(session.elapsed) + (k % 10 == 0 ? 2000 : 0);
    session.hour = static_cast<uint8_t>(k % 24);
    inference.Add(session, (session.elapsed / 1800 + 1) * 750 * 10000);
  }
  const CKTariff tariff = inference.Finish(0.95);
  ASSERT_EQ(tariff.services.size(), 1u);
  EXPECT_EQ(tariff.services[0].verdict, TariffVerdict::kSingle);
  EXPECT_EQ(tariff.services[0].explained, 1000u);
  EXPECT_EQ(RuleTexts(tariff.services[0]), std::vector<std::string>{"per 1800 7.50"});
}

// A folder of the test's own, unique per process.
class TariffFixture : public testing::Test {
 protected:
  // m_path is built from m_dir, so m_dir must stay declared before it: members are initialised in
  // the order of their declaration.
  TariffFixture() : m_dir(ScratchFolder()), m_path((m_dir / "test.log").string()) {}

  // Loads the bytes from a real file; the tariff is inferred from them unless one is given.
  // Returns the findings against it: "line N: code: detail (evidence|notice)".
  std::vector<std::string> Check(const std::string& bytes, const CKTariff* given = nullptr) {
    // The stream is a temporary that is destroyed at the end of this statement, so the file is
    // flushed and closed before Load opens it. Binary mode keeps the line ends as given, and a
    // second call replaces the earlier contents.
    std::ofstream(m_path, std::ios::binary) << bytes;
    // EXPECT and not ASSERT, because GoogleTest's ASSERT macros return without a value and cannot
    // be used in a function that returns one.
    EXPECT_EQ(m_log.Load(m_path.c_str()), kLoadOk);
    if (given != nullptr) {
      m_tariff = *given;
    } else {
      // The log is judged by a tariff drawn from its own amounts, edited ones included, so edits
      // must be few enough not to change the rules.
      CKTariffInference inference;
      inference.Add(m_log);
      m_tariff = inference.Finish(0.95);
    }
    CKIntegrityScan scan;
    // The scan gets the tariff as a pointer. It points to the member, which outlives the local
    // scan, and is set before Snapshot does the checking.
    scan.SetTariff(&m_tariff);
    scan.Snapshot(m_report, m_log, {});
    std::vector<std::string> texts;
    for (const Finding& finding : m_report.GetFindings()) {
      // Other kinds are dropped here but remain in m_report. The sample log has bad lines of its
      // own, and they would otherwise appear in the expected lists.
      if (finding.kind != FindingKind::kAmountOffTariff &&
          finding.kind != FindingKind::kChecksumRestored)
        continue;
      texts.push_back("line " + std::to_string(finding.line) + ": " + FindingCode(finding.kind) +
                      ": " + FindingDetail(finding) +
                      (IsEvidence(finding) ? " (evidence)" : " (notice)"));
    }
    return texts;
  }

  fs::path m_dir;
  std::string m_path;
  CKRLog m_log;
  CKTariff m_tariff;
  CKIntegrityReport m_report;
};

// Each line gets back the newline that getline removes, so joining the lines restores the file,
// except that a last line without a newline gains one. A file that cannot be opened gives an empty
// list, which the caller has to check.
std::vector<std::string> ReadLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line + "\n");
  return lines;
}

TEST_F(TariffFixture, DigitSumEditOfTheSampleIsEvidence) {
  std::vector<std::string> lines = ReadLines(std::string(LEDRA_SOURCE_DIR) + "/samples/shop.log");
  ASSERT_GE(lines.size(), 6u);
  const size_t at = lines[5].find("|67.50|");
  // The edit only reorders digits: 67.50 and 57.60 have the same length and the same sum of
  // characters, so the line's checksum still fits. The tariff shows it: 4:00:17 is 14417 seconds,
  // 8 full half hours and one begun, and 9 x 7.50 is 67.50.
  ASSERT_NE(at, std::string::npos);
  lines[5].replace(at, 7, "|57.60|");
  std::string bytes;
  for (const std::string& line : lines) bytes += line;
  EXPECT_EQ(Check(bytes),
            std::vector<std::string>{
                "line 6: amount-off-tariff: written 57.60, tariff 67.50: Office 4:00:17 = 9 "
                "started half hours x 7.50; keeps the checksum: the line check cannot see this "
                "edit (evidence)"});
  EXPECT_TRUE(m_report.HasEvidence());
  EXPECT_EQ(m_report.GetBadCount(), 13u);  // as without the edit: the line check passes it
}

TEST_F(TariffFixture, SampleWithoutEditsIsOnTariff) {
  std::ifstream in(std::string(LEDRA_SOURCE_DIR) + "/samples/shop.log", std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  EXPECT_EQ(Check(bytes.str()), std::vector<std::string>{});
}

// A line of the plain layout billed by `tariff` below, with Duration `duration`, its stamps
// `elapsed` apart, and its amount written as `amount` after the line was summed with `summed`.
std::string EditedLine(int index, const char* duration, const char* end, const char* summed,
                       const char* amount, const char* nameAfter = nullptr) {
  // Indexes are written as the field's number, counted from one, minus one. The line is summed
  // first and changed afterwards, so its checksum and length still describe the line before the
  // edit.
  std::vector<std::string> values = PlainValues();
  values[0] = std::to_string(index);
  values[6 - 1] = "2010/05/03 08:00:00";
  values[7 - 1] = end;
  values[8 - 1] = duration;
  values[14 - 1] = "0";  // type
  values[15 - 1] = "0";  // unlimited
  values[31 - 1] = summed;
  values[37 - 1] = "Internet";
  std::string line = MakeLine(values);
  // The first field that equals `summed` is the one edited, so the same text must not stand in an
  // earlier field. The bars keep the search from matching part of a longer value, and at + 1
  // leaves them in place. The new amount may have another length.
  const size_t at = line.find(std::string("|") + summed + "|");
  line.replace(at + 1, std::string(summed).size(), amount);
  if (nameAfter != nullptr) {
    // The name put in must have three characters if the length is to stay right. "Bob" does, but
    // its characters add up to 275 against 200 for "f20", so the sum no longer fits even with the
    // original amount.
    const size_t name = line.find("|f20|");
    line.replace(name + 1, 3, nameAfter);
  }
  return line + "\n";
}

// One rule for every Internet session. The restoration cases need it given, since each log is a
// single line and even twelve sessions are too few to infer from.
CKTariff HalfHours() {
  CKTariff tariff;
  std::string error;
  EXPECT_TRUE(
      CKTariff::Read("ledra-tariff 1\nservice \"Internet\" single\n"
                     "rule per 1800 price 7.50\n",
                     tariff, error))
      << error;
  return tariff;
}

struct RestoreCase {
  const char* name;
  std::string line;
  std::vector<std::string> findings;
};

void PrintTo(const RestoreCase& c, std::ostream* out) {
  *out << c.name;
}

// TariffFixture already derives from testing::Test, so the parameter comes from
// WithParamInterface; TestWithParam would bring in a second Test base.
class RestoreTest : public TariffFixture, public testing::WithParamInterface<RestoreCase> {};

TEST_P(RestoreTest, SaysWhatTheLineSaidBefore) {
  const CKTariff tariff = HalfHours();
  EXPECT_EQ(Check(GetParam().line, &tariff), GetParam().findings);
}

// In most cases 2:49:46 is 10186 seconds, 5 full half hours and one begun, so 6 x 7.50 = 45.00.
// With two candidates, the Duration of 0:45:00 gives 2 x 7.50 = 15.00, while the stamps lie
// 3:45:00 apart and give 8 x 7.50 = 60.00. The digits of both add up to 6 and both have the same
// length, so the checksum cannot choose between them.
const RestoreCase kRestoreCases[] = {
    {"one_candidate_fits",
     EditedLine(1, "2:49:46", "2010/05/03 10:49:46", "45.00", "15.00"),
     {"line 1: amount-off-tariff: written 15.00, tariff 45.00: Internet 2:49:46 = 6 started half "
      "hours x 7.50 (evidence)",
      "line 1: checksum-restored: the checksum fits 45.00, the tariff's amount for 2:49:46: "
      "written 15.00 (evidence)"}},
    // 15.00 (by the Duration) and 60.00 (by End - Start) have the same bytes' sum.
    {"two_candidates_fit",
     EditedLine(1, "0:45:00", "2010/05/03 11:45:00", "15.00", "34.00"),
     {"line 1: amount-off-tariff: written 34.00, tariff 15.00: Internet 0:45:00 = 2 started half "
      "hours x 7.50 (evidence)",
      "line 1: checksum-restored: 2 candidates fit (15.00, 60.00): written 34.00; no restoration "
      "(evidence)"}},
    // The member's name was edited too: no amount makes the checksum fit.
    {"no_candidate_fits",
     EditedLine(1, "2:49:46", "2010/05/03 10:49:46", "45.00", "15.00", "Bob"),
     {"line 1: amount-off-tariff: written 15.00, tariff 45.00: Internet 2:49:46 = 6 started half "
      "hours x 7.50 (evidence)"}},
    // The length field tells too: an amount of another length fits only when it mends it.
    {"longer_amount_restored",
     EditedLine(1, "2:49:46", "2010/05/03 10:49:46", "45.00", "5.00"),
     {"line 1: amount-off-tariff: written 5.00, tariff 45.00: Internet 2:49:46 = 6 started half "
      "hours x 7.50 (evidence)",
      "line 1: checksum-restored: the checksum fits 45.00, the tariff's amount for 2:49:46: "
      "written 5.00 (evidence)"}},
    {"unedited_line_has_none",
     EditedLine(1, "2:49:46", "2010/05/03 10:49:46", "45.00", "45.00"),
     {}},
};

// The case's name becomes part of the test's name, so it must be unique in its table and use only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Restorations, RestoreTest, testing::ValuesIn(kRestoreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The generator's priced log with planted edits: every one found, every plain one restored, no
// amount-off-tariff elsewhere.
TEST_F(TariffFixture, PlantedEditsOfAPricedLogAreFound) {
  LogGenOptions options;
  options.records = 30000;
  options.seed = 11;
  options.priced = true;
  options.plantEvery = 1000;
  CLogGenerator generator(options);
  std::string bytes;
  // The edits are noted while lines are generated, so TakePlanted comes after the loop. One edit
  // per 1000 records gives the 30 expected.
  for (uint64_t i = 0; i < options.records; ++i) generator.AppendLine(bytes);
  const std::vector<PlantedEdit> planted = generator.TakePlanted();
  ASSERT_EQ(planted.size(), 30u);
  const std::vector<std::string> found = Check(bytes);
  const auto has = [&found](const std::string& start) {
    return std::any_of(found.begin(), found.end(),
                       [&](const std::string& text) { return text.starts_with(start); });
  };
  for (const PlantedEdit& edit : planted) {
    const std::string line = "line " + std::to_string(edit.line) + ": ";
    EXPECT_TRUE(has(line + "amount-off-tariff: written " + edit.written + ", tariff " +
                    edit.original + ":"))
        << line << PlantedKindCode(edit.kind);
    if (edit.kind == PlantedKind::kPlain) {
      EXPECT_TRUE(has(line + "checksum-restored: the checksum fits " + edit.original + ","))
          << line;
    }
  }
  // Every planted edit was found above, so an equal count leaves no room for a finding on an
  // unedited line.
  size_t offTariff = 0;
  for (const std::string& text : found)
    offTariff += text.find("amount-off-tariff") != std::string::npos;
  EXPECT_EQ(offTariff, planted.size());
}

// The viewer's scan (the tariff inferred from the loaded log, the amounts checked on threads)
// finds what the scan that checks each record itself finds.
TEST_F(TariffFixture, ViewerScanAgreesWithTheCheck) {
  LogGenOptions options;
  options.records = 30000;
  options.seed = 12;
  options.priced = true;
  options.plantEvery = 500;
  options.badEvery = 997;
  CLogGenerator generator(options);
  std::string bytes;
  for (uint64_t i = 0; i < options.records; ++i) generator.AppendLine(bytes);
  const std::vector<std::string> checked = Check(bytes);
  // Keeps the comparison below from passing on two empty or short lists: 30000 records with an
  // edit every 500 give 60 edits.
  ASSERT_GE(checked.size(), 60u);
  CKIntegrityReport viewer;
  // Works on the log that Check has loaded, so both scans see the same records. The lists are
  // compared element by element, so the threaded scan must also deliver its findings in the same
  // order.
  ScanIntegrityWithTariff(m_log, viewer);
  std::vector<std::string> viewed;
  for (const Finding& finding : viewer.GetFindings())
    if (finding.kind == FindingKind::kAmountOffTariff ||
        finding.kind == FindingKind::kChecksumRestored)
      viewed.push_back("line " + std::to_string(finding.line) + ": " + FindingCode(finding.kind) +
                       ": " + FindingDetail(finding) +
                       (IsEvidence(finding) ? " (evidence)" : " (notice)"));
  EXPECT_EQ(viewed, checked);
  EXPECT_EQ(InferTariff(m_log), m_tariff);
}

struct ReadErrorCase {
  const char* name;
  const char* text;
  const char* error;
};

void PrintTo(const ReadErrorCase& c, std::ostream* out) {
  *out << c.name;
}

class TariffReadTest : public testing::TestWithParam<ReadErrorCase> {};

// The whole message is compared, including the line number, which counts from one. Each text holds
// a single mistake, so it is clear which message must come.
TEST_P(TariffReadTest, NamesTheLine) {
  CKTariff tariff;
  std::string error;
  EXPECT_FALSE(CKTariff::Read(GetParam().text, tariff, error));
  EXPECT_EQ(error, GetParam().error);
}

const ReadErrorCase kReadErrors[] = {
    {"no_header", "service \"A\"\n",
     "line 1: not a tariff: the first line must be \"ledra-tariff 1\""},
    {"rule_before_service", "ledra-tariff 1\nrule fixed price 1.00\n",
     "line 2: a rule before the first service"},
    {"price_no_amount", "ledra-tariff 1\nservice \"A\"\nrule per 60 price abc\n",
     "line 3: price \"abc\" is no amount"},
    {"hours_out_of_range", "ledra-tariff 1\nservice \"A\"\nrule fixed price 1 hours 25-06\n",
     "line 3: hours must be FROM-TO, such as 22-06"},
    {"unclosed_quote", "ledra-tariff 1\nservice \"A\n", "line 2: a quote is not closed"},
};

INSTANTIATE_TEST_SUITE_P(Errors, TariffReadTest, testing::ValuesIn(kReadErrors),
                         [](const auto& info) { return std::string(info.param.name); });

// The header may follow comments and blank lines. The quoted name holds both a bar and escaped
// quotes, and reading the written form again shows that Write escapes them too.
TEST(TariffText, HandWrittenTariffWithCommentsAndQuotes) {
  CKTariff tariff;
  std::string error;
  ASSERT_TRUE(
      CKTariff::Read("# the shop's list\nledra-tariff 1\n\nshare 0.9\n"
                     "service \"Scan \\\"|\\\" Copy\" sessions 3 none\n"
                     "service \"Games\"\nrule per 3600 price 20 hours 22-06\n",
                     tariff, error))
      << error;
  ASSERT_EQ(tariff.services.size(), 2u);
  EXPECT_EQ(tariff.share, 0.9);
  EXPECT_EQ(tariff.services[0].name, "Scan \"|\" Copy");
  EXPECT_EQ(tariff.services[0].verdict, TariffVerdict::kNoSingle);
  EXPECT_EQ(RuleTexts(tariff.services[1]), std::vector<std::string>{"per 3600 20.00 hours 22-6"});
  CKTariff again;
  ASSERT_TRUE(CKTariff::Read(tariff.Write(), again, error)) << error;
  EXPECT_EQ(again, tariff);
  // A session at 23:00 is in the band across midnight, one at 12:00 in none.
  TariffSession session{"Games", 3000, 23, 0, 0};
  // 3000 seconds are less than one unit of 3600, so one started hour is billed: 20. The pointer is
  // checked first because Match gives null when no rule applies, as it does for the session at
  // noon.
  ASSERT_NE(tariff.Match(session), nullptr);
  EXPECT_EQ(tariff.Match(session)->Amount(3000), 20 * kMoneyUnit);
  session.hour = 12;
  EXPECT_EQ(tariff.Match(session), nullptr);
}

}  // namespace
