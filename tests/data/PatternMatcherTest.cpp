/*
 * Compiles UTF-8 patterns for a code page through MakePatternCondition and checks either the
 * matcher's answers or the kind of refusal. A table of rows drives one parameterised test that
 * compiles a pattern and matches it against one text. Two further tests take patterns that must be
 * refused and a pattern too large for the deterministic form. In each of them the outcome is
 * looked at before the matcher, because a refused pattern has none.
 */
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "KCodePage.h"
#include "RecordFilter.h"

namespace {

// One row becomes one named gtest case, so a new row needs a name that stays unique once its
// punctuation and blanks have turned into underscores.
struct MatchCase {
  const char* name;
  // Pattern and text differ in encoding on purpose: "Иван" takes eight bytes here but four in the
  // text, so a match shows that the letters went through the code page's table.
  const char* pattern;  // UTF-8
  const char* text;     // bytes of the log, in CP1251
  bool matchCase;
  // The pattern may match anywhere in the text unless it is anchored: "mit" is found inside
  // "Smith", while "^oh" is not found in "John".
  bool matches;
};

// Cyrillic in CP1251: "\xC8\xE2\xE0\xED" shows "Иван", "\xE8\xE2\xE0\xED" shows "иван".
const MatchCase kCases[] = {
    {"plain text inside", "mit", "Smith", true, true},
    {"plain text absent", "mot", "Smith", true, false},
    {"case kept", "smith", "Smith", true, false},
    {"case ignored", "smith", "SMITH", false, true},
    {"end anchor", "Smith$", "John Smith", true, true},
    {"end anchor not at end", "Smith$", "Smithers", true, false},
    {"begin anchor", "^Jo", "John", true, true},
    {"begin anchor inside", "^oh", "John", true, false},
    {"both anchors whole text", "^M0+17$", "M00017", true, true},
    {"both anchors longer text", "^M0+17$", "M000170", true, false},
    {"empty text with anchors", "^$", "", true, true},
    {"empty text needs a character", "^.$", "", true, false},
    {"class range", "[0-9]{3}", "ab123", true, true},
    {"class range too few", "[0-9]{3}", "ab12c3", true, false},
    {"negated class", "^[^a-z]+$", "ABC-1", true, true},
    {"negated class meets a letter", "^[^a-z]+$", "ABc", true, false},
    {"negated class ignores case", "^[^a-z]+$", "ABC", false, false},
    {"range ignores case", "^[a-c]+$", "ABCab", false, true},
    {"digit shorthand", "\\d\\d:\\d\\d", "at 08:30", true, true},
    {"word shorthand negated", "\\W", "abc_09", true, false},
    {"space shorthand", "a\\sb", "a\tb", true, true},
    {"alternation", "cat|dog", "hotdog", true, true},
    {"alternation neither", "cat|dog", "bird", true, false},
    {"grouped alternation anchored", "^(ca|do)g$", "dog", true, true},
    {"grouped alternation longer", "^(ca|do)g$", "dogs", true, false},
    {"non-capturing group repeated", "^(?:ab){2,3}$", "ababab", true, true},
    {"counted repeat above its bound", "^(?:ab){2,3}$", "abababab", true, false},
    {"optional", "colou?r", "color", true, true},
    {"lazy star", "a.*?z", "a--z", true, true},
    {"escaped dot", "1\\.5", "1x5", true, false},
    {"dot", "1.5", "1x5", true, true},
    {"brace kept as a character", "a{x", "a{x", true, true},
    {"hex escape", "\\x41", "A", true, true},
    {"code page letters", "Иван", "\xC8\xE2\xE0\xED", true, true},
    {"code page letters in another case", "иван", "\xC8\xE2\xE0\xED", false, true},
    {"code page letters case kept", "иван", "\xC8\xE2\xE0\xED", true, false},
    {"code page class", "^[а-я]+$", "\xC8\xE2\xE0\xED", false, true},
    {"nested empty loop", "(a*)*b", "aaab", true, true},
    {"star of nothing matches anything", "x*", "abc", true, true},
    {"any case asked for in the pattern", "(?i)SMITH", "smith", true, true},
};

class PatternMatcherTest : public testing::TestWithParam<MatchCase> {};

TEST_P(PatternMatcherTest, MatchesAsTheSyntaxSays) {
  const MatchCase& c = GetParam();
  const auto page = CKCodePage::Find("CP1251");
  // Must stay an ASSERT, as the next statement dereferences the optional.
  ASSERT_TRUE(page.has_value());
  const CKPatternMatcher::Compiled compiled =
      MakePatternCondition(c.pattern, page->Table(), c.matchCase);
  // Stops the case here on a refusal, since the matcher would then be null; the compiler's own
  // message is printed with the failure.
  ASSERT_EQ(compiled.outcome, CKPatternMatcher::Outcome::kOk) << compiled.error;
  EXPECT_EQ(compiled.matcher->Matches(c.text), c.matches);
}

INSTANTIATE_TEST_SUITE_P(Cases, PatternMatcherTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<MatchCase>& info) {
                           // gtest takes only letters, digits and underscores in a case name, so
                           // "non-capturing group repeated" becomes non_capturing_group_repeated.
                           std::string name;
                           for (const char* p = info.param.name; *p != 0; ++p)
                             name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return name;
                         });

// kInvalid is for patterns broken in themselves, such as an open group or a range that runs
// backwards. kUnsupported is for constructs known from other regex dialects that this matcher does
// not take. The position can decide: "(?i)SMITH" compiles in the table above, but "a(?i)b" is
// refused.
TEST(PatternMatcherRefusals, TellsInvalidFromUnsupported) {
  struct {
    const char* pattern;
    CKPatternMatcher::Outcome outcome;
  } const cases[] = {
      {"(ab", CKPatternMatcher::Outcome::kInvalid},
      {"ab)", CKPatternMatcher::Outcome::kInvalid},
      {"[ab", CKPatternMatcher::Outcome::kInvalid},
      {"*a", CKPatternMatcher::Outcome::kInvalid},
      {"[z-a]", CKPatternMatcher::Outcome::kInvalid},
      {"a{3,2}", CKPatternMatcher::Outcome::kInvalid},
      {"ab\\", CKPatternMatcher::Outcome::kInvalid},
      {"(a)\\1", CKPatternMatcher::Outcome::kUnsupported},
      {"a(?=b)", CKPatternMatcher::Outcome::kUnsupported},
      {"\\bword", CKPatternMatcher::Outcome::kUnsupported},
      {"a(?i)b", CKPatternMatcher::Outcome::kUnsupported},
      {"a++", CKPatternMatcher::Outcome::kUnsupported},
      {"[[:alpha:]]", CKPatternMatcher::Outcome::kUnsupported},
      {"\\p{L}", CKPatternMatcher::Outcome::kUnsupported},
  };
  for (const auto& c : cases) {
    const CKPatternMatcher::Compiled compiled =
        MakePatternCondition(c.pattern, CKCodePage::Default().Table(), true);
    // The checks are EXPECTs, so one wrong row does not hide the rows after it.
    EXPECT_EQ(compiled.outcome, c.outcome) << c.pattern;
    EXPECT_FALSE(compiled.error.empty()) << c.pattern;
    EXPECT_EQ(compiled.matcher, nullptr) << c.pattern;
  }
}

// A pattern whose deterministic form would be too large is matched state by state, alike.
TEST(PatternMatcherRefusals, LargePatternsMatchWithoutTheTable) {
  // A deterministic automaton has to remember which of the last 13 letters were an "a", which
  // makes about 2^13 = 8192 states for this short pattern.
  const CKPatternMatcher::Compiled compiled =
      MakePatternCondition("[ab]*a[ab]{12}c", CKCodePage::Default().Table(), true);
  ASSERT_EQ(compiled.outcome, CKPatternMatcher::Outcome::kOk);
  // Twelve letters stand between the "a" and the "c" here and one fewer in the next text, so a
  // repeat miscounted by one fails one of the two checks.
  EXPECT_TRUE(compiled.matcher->Matches("bbbbabbbbbbbbbbbbc"));
  EXPECT_FALSE(compiled.matcher->Matches("bbbbabbbbbbbbbbbc"));
}

}  // namespace
