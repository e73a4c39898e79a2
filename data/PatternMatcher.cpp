/*
 * Turns a pattern into tables that walk a text one byte at a time. The parser builds a tree of
 * nodes by recursive descent and puts a byte set for each character position into the matcher's
 * m_sets; the builder then lays the tree out as a list of states that refer to those sets by
 * index. BuildDfa comes last because it reads both lists, and it makes a table of state sets
 * unless that grows past its bounds. Matches walks the table, or simulates the states where there
 * is none.
 */
#include "PatternMatcher.h"

#include <algorithm>
#include <map>
#include <set>
#include <utility>

namespace {

// A pattern grows by its counted repeats; past this many states it is too large to compile.
constexpr size_t kMaxStates = 5000;
// Characters of a class's ranges looked at for their folded forms.
constexpr char32_t kFoldRangeEnd = 0x10000;

struct Range {
  char32_t low;
  char32_t high;
};

// What one character position may show: ranges of characters, or the characters outside them.
struct CharClass {
  std::vector<Range> ranges;
  std::vector<CharClass> negatedItems;  // \D \W \S inside a class
  bool negated = false;

  // An item of negatedItems holds the plain set, so a character outside it counts as in. For [\D5]
  // the ranges hold 5 and the item holds 0 to 9: x is in through the item, 5 through the ranges,
  // and 7 through neither. `negated` turns the result over last, so that it covers the items too.
  bool Contains(char32_t c) const {
    bool in = std::any_of(ranges.begin(), ranges.end(),
                          [c](const Range& r) { return r.low <= c && c <= r.high; });
    for (const CharClass& item : negatedItems) in = in || !item.Contains(c);
    return in != negated;
  }
};

// `set` has a meaning for kSet only, min and max for kRepeat only. A kRepeat has exactly one
// child, which Builder takes with front().
struct Node {
  enum Kind { kSet, kConcat, kAlternation, kRepeat, kBegin, kEnd, kEmpty } kind = kEmpty;
  std::vector<Node> children;
  int set = -1;
  int min = 0;
  int max = -1;  // -1: no bound
};

// Each parsing method starts at m_at and leaves it behind what it took. The calls nest as the
// syntax does: Alternation, Concatenation, Atom, and Alternation again for a group. The shown
// characters and the sets are held by reference, so the parser must not outlive them.
class Parser {
 public:
  Parser(std::u32string_view pattern, const std::array<char32_t, 256>& shown,
         CKPatternMatcher::FoldFn fold, std::vector<std::bitset<256>>& sets)
      : m_text(pattern), m_shown(shown), m_fold(fold), m_sets(sets) {}

  bool Parse(Node& root) {
    root = Alternation();
    // Alternation stops at a closing parenthesis without taking it, which is what a group needs.
    // Here no group is open, so text left over can only start with such a parenthesis.
    if (m_outcome == CKPatternMatcher::Outcome::kOk && m_at < m_text.size())
      Fail(CKPatternMatcher::Outcome::kInvalid, "unmatched closing parenthesis");
    return m_outcome == CKPatternMatcher::Outcome::kOk;
  }
  CKPatternMatcher::Outcome GetOutcome() const { return m_outcome; }
  const std::string& GetError() const { return m_error; }

 private:
  bool AtEnd() const { return m_at >= m_text.size(); }
  char32_t Peek() const { return m_text[m_at]; }
  bool Ok() const { return m_outcome == CKPatternMatcher::Outcome::kOk; }

  // The first failure wins: a caller further up may fail again while the recursion unwinds, and
  // that must not replace the real cause.
  void Fail(CKPatternMatcher::Outcome outcome, std::string why) {
    if (!Ok()) return;
    m_outcome = outcome;
    m_error = std::move(why);
  }
  void Unsupported(const std::string& what) {
    Fail(CKPatternMatcher::Outcome::kUnsupported, what + " is not supported");
  }

  Node Alternation() {
    Node first = Concatenation();
    if (AtEnd() || Peek() != '|') return first;
    Node alternation;
    alternation.kind = Node::kAlternation;
    alternation.children.push_back(std::move(first));
    while (Ok() && !AtEnd() && Peek() == '|') {
      ++m_at;
      alternation.children.push_back(Concatenation());
    }
    return alternation;
  }

  // An empty run gives a kConcat without children, so that `a|` and `()` match the empty text at
  // that place.
  Node Concatenation() {
    Node concat;
    concat.kind = Node::kConcat;
    while (Ok() && !AtEnd() && Peek() != '|' && Peek() != ')') {
      Node atom = Atom();
      if (!Ok()) break;
      Quantified(atom);
      concat.children.push_back(std::move(atom));
    }
    return concat;
  }

  // {n}, {n,} or {n,m} at m_at; false (m_at unchanged) when the brace is a plain character.
  bool ReadBraces(int& min, int& max) {
    size_t at = m_at + 1;
    const auto number = [&](int& value) {
      const size_t begin = at;
      long long n = 0;
      while (at < m_text.size() && m_text[at] >= '0' && m_text[at] <= '9') {
        // The cap keeps a long run of digits from overflowing. It lies far above kMaxStates, so a
        // capped count is still refused as too large in Repeat.
        n = std::min<long long>(n * 10 + (m_text[at] - '0'), 1 << 20);
        ++at;
      }
      value = static_cast<int>(n);
      return at > begin;
    };
    // At least one digit must follow the brace, so {,5} is read as plain characters.
    if (!number(min)) return false;
    max = min;
    if (at < m_text.size() && m_text[at] == ',') {
      ++at;
      max = -1;
      if (at < m_text.size() && m_text[at] != '}' && !number(max)) return false;
    }
    if (at >= m_text.size() || m_text[at] != '}') return false;
    m_at = at + 1;
    return true;
  }

  // Wraps the atom in place. The loop lets one brace count apply to another: a{2}{3} becomes a
  // repeat of 3 around a repeat of 2, so six a's, while a{2}* is refused below.
  void Quantified(Node& atom) {
    while (Ok() && !AtEnd()) {
      int min = 0, max = -1;
      const char32_t c = Peek();
      if (c == '*') {
        ++m_at;
      } else if (c == '+') {
        min = 1;
        ++m_at;
      } else if (c == '?') {
        max = 1;
        ++m_at;
      } else if (c != '{' || !ReadBraces(min, max)) {
        return;
      }
      // A max of -1 stands for no bound and must not be compared with min, or {3,} would be
      // refused.
      if (max >= 0 && max < min)
        return Fail(CKPatternMatcher::Outcome::kInvalid, "numbers out of order in a {} quantifier");
      if (atom.kind == Node::kBegin || atom.kind == Node::kEnd)
        return Unsupported("a quantifier on an anchor");
      if (!AtEnd() && Peek() == '?') {
        ++m_at;  // lazy: whether a text matches does not change
      } else if (!AtEnd() && Peek() == '+') {
        return Unsupported("a possessive quantifier");
      }
      if (!AtEnd() && (Peek() == '*' || Peek() == '+' || Peek() == '?'))
        return Unsupported("a quantifier after a quantifier");
      Node repeat;
      repeat.kind = Node::kRepeat;
      repeat.min = min;
      repeat.max = max;
      repeat.children.push_back(std::move(atom));
      atom = std::move(repeat);
    }
  }

  // The node keeps an index, not a pointer, because m_sets may move its elements as it grows.
  Node SetNode(const CharClass& characters) {
    Node node;
    node.kind = Node::kSet;
    node.set = static_cast<int>(m_sets.size());
    m_sets.push_back(BytesOf(characters));
    return node;
  }

  // The bytes that show a character of `characters`, the case ignored with a folding.
  std::bitset<256> BytesOf(const CharClass& characters) const {
    CharClass positive = characters;
    // The negation waits until after the folding. For [^a] the folding finds both a and A, and the
    // complement leaves out both; with the negation first, A would be in the set and would bring a
    // back in.
    positive.negated = false;
    std::bitset<256> bytes;
    for (int b = 0; b < 256; ++b) bytes[b] = positive.Contains(m_shown[b]);
    if (m_fold != nullptr) {
      // Gathers the folded forms of what the class holds, from two sides. The bytes cover the
      // negated items, which do not appear in `ranges`; the ranges cover characters that no byte
      // shows but that fold like one that a byte does show.
      std::set<char32_t> folded;
      for (int b = 0; b < 256; ++b)
        if (bytes[b] || positive.Contains(m_fold(m_shown[b]))) folded.insert(m_fold(m_shown[b]));
      for (const Range& range : positive.ranges)
        for (char32_t c = range.low; c <= range.high && c < kFoldRangeEnd; ++c)
          folded.insert(m_fold(c));
      for (int b = 0; b < 256; ++b)
        if (folded.count(m_fold(m_shown[b])) != 0) bytes[b] = true;
    }
    return characters.negated ? ~bytes : bytes;
  }

  static CharClass Single(char32_t c) { return {{{c, c}}, {}, false}; }

  // \d \w \s and their capitals as a class; false for another letter.
  static bool ShorthandClass(char32_t letter, CharClass& out) {
    switch (letter) {
      case 'd':
      case 'D':
        out = {{{'0', '9'}}, {}, false};
        break;
      case 'w':
      case 'W':
        out = {{{'0', '9'}, {'A', 'Z'}, {'_', '_'}, {'a', 'z'}}, {}, false};
        break;
      case 's':
      case 'S':
        out = {{{'\t', '\r'}, {' ', ' '}}, {}, false};
        break;
      default:
        return false;
    }
    out.negated = letter == 'D' || letter == 'W' || letter == 'S';
    return true;
  }

  // One escaped character after the backslash at m_at - 1; false when it is none.
  bool EscapedCharacter(char32_t& c) {
    if (AtEnd()) {
      Fail(CKPatternMatcher::Outcome::kInvalid, "a backslash at the end of the pattern");
      return false;
    }
    const char32_t letter = m_text[m_at++];
    switch (letter) {
      case 't':
        c = '\t';
        return true;
      case 'n':
        c = '\n';
        return true;
      case 'r':
        c = '\r';
        return true;
      case 'f':
        c = '\f';
        return true;
      case 'v':
        c = '\v';
        return true;
      case 'e':
        c = 0x1B;
        return true;
      case 'a':
        c = 0x07;
        return true;
      case 'x':
        return Hex(c);
      default:
        break;
    }
    if (letter < 0x80 && ((letter >= '0' && letter <= '9') || (letter >= 'A' && letter <= 'Z') ||
                          (letter >= 'a' && letter <= 'z'))) {
      // Steps back so that the caller can Peek at the letter for its message. It is ASCII at this
      // point, so the cast to char there keeps it.
      --m_at;
      return false;
    }
    c = letter;  // escaped punctuation or a character past ASCII stands for itself
    return true;
  }

  // Without braces at most two digits are taken: \x41B is the character 0x41 followed by a plain
  // B, and \x without a digit is character 0. With braces the limit of eight digits fits 32 bits,
  // so c cannot wrap before it is compared with 0x10FFFF.
  bool Hex(char32_t& c) {
    const auto digit = [](char32_t d) -> int {
      if (d >= '0' && d <= '9') return static_cast<int>(d - '0');
      if (d >= 'a' && d <= 'f') return static_cast<int>(d - 'a' + 10);
      if (d >= 'A' && d <= 'F') return static_cast<int>(d - 'A' + 10);
      return -1;
    };
    c = 0;
    if (!AtEnd() && Peek() == '{') {
      ++m_at;
      int digits = 0;
      while (!AtEnd() && digit(Peek()) >= 0 && digits < 8) {
        c = c * 16 + static_cast<char32_t>(digit(m_text[m_at++]));
        ++digits;
      }
      if (AtEnd() || Peek() != '}' || digits == 0 || c > 0x10FFFF) {
        Fail(CKPatternMatcher::Outcome::kInvalid, "a malformed \\x{...} escape");
        return false;
      }
      ++m_at;
      return true;
    }
    for (int i = 0; i < 2 && !AtEnd() && digit(Peek()) >= 0; ++i)
      c = c * 16 + static_cast<char32_t>(digit(m_text[m_at++]));
    return true;
  }

  Node Escape() {
    ++m_at;  // the backslash
    CharClass shorthand;
    if (!AtEnd() && ShorthandClass(Peek(), shorthand)) {
      ++m_at;
      return SetNode(shorthand);
    }
    if (!AtEnd() && (Peek() == 'A' || Peek() == 'z' || Peek() == 'Z')) {
      Node anchor;
      // \z, \Z and $ all become kEnd, which holds only where the whole text ends.
      anchor.kind = Peek() == 'A' ? Node::kBegin : Node::kEnd;
      ++m_at;
      return anchor;
    }
    char32_t c = 0;
    if (EscapedCharacter(c)) return SetNode(Single(c));
    if (Ok()) Unsupported(std::string("the escape \\") + static_cast<char>(Peek()));
    return {};
  }

  Node Class() {
    ++m_at;  // the [
    CharClass characters;
    if (!AtEnd() && Peek() == '^') {
      characters.negated = true;
      ++m_at;
    }
    // A ] directly after [ or [^ is a plain character: []a] holds ] and a. From the second item on
    // it closes the class.
    bool first = true;
    while (Ok()) {
      if (AtEnd()) {
        Fail(CKPatternMatcher::Outcome::kInvalid, "a missing terminating ] for a class");
        return {};
      }
      char32_t c = Peek();
      if (c == ']' && !first) {
        ++m_at;
        break;
      }
      first = false;
      if (c == '[' && m_at + 1 < m_text.size() &&
          (m_text[m_at + 1] == ':' || m_text[m_at + 1] == '.' || m_text[m_at + 1] == '=')) {
        Unsupported("a POSIX class");
        return {};
      }
      ++m_at;
      if (c == '\\') {
        CharClass shorthand;
        if (!AtEnd() && ShorthandClass(Peek(), shorthand)) {
          ++m_at;
          if (shorthand.negated) {
            // Stores the plain set with its negation cleared, since Contains turns each item over
            // itself.
            characters.negatedItems.push_back({shorthand.ranges, {}, false});
          } else {
            characters.ranges.insert(characters.ranges.end(), shorthand.ranges.begin(),
                                     shorthand.ranges.end());
          }
          // A shorthand cannot start a range: in [\d-z] the - comes next as a plain character, and
          // then z.
          continue;
        }
        if (!AtEnd() && Peek() == 'b') {
          ++m_at;
          c = '\b';
        } else if (!EscapedCharacter(c)) {
          if (Ok()) Unsupported(std::string("the escape \\") + static_cast<char>(Peek()));
          return {};
        }
      }
      char32_t high = c;
      // A - makes a range only when something other than ] follows it, so [a-] holds a and -.
      if (m_at + 1 < m_text.size() && Peek() == '-' && m_text[m_at + 1] != ']') {
        ++m_at;
        high = m_text[m_at++];
        if (high == '\\') {
          CharClass shorthand;
          if (!AtEnd() && ShorthandClass(Peek(), shorthand)) {
            Fail(CKPatternMatcher::Outcome::kInvalid, "a class escape as the end of a range");
            return {};
          }
          if (!EscapedCharacter(high)) {
            if (Ok()) Unsupported(std::string("the escape \\") + static_cast<char>(Peek()));
            return {};
          }
        } else if (high == '[' && !AtEnd() && Peek() == ':') {
          Unsupported("a POSIX class");
          return {};
        }
        if (high < c) {
          Fail(CKPatternMatcher::Outcome::kInvalid, "a range out of order in a class");
          return {};
        }
      }
      characters.ranges.push_back({c, high});
    }
    return SetNode(characters);
  }

  // Concatenation calls this with a character left that is neither | nor ), so Peek needs no check
  // and those two never reach the default case.
  Node Atom() {
    const char32_t c = Peek();
    switch (c) {
      case '(': {
        ++m_at;
        if (!AtEnd() && Peek() == '?') {
          if (m_at + 1 < m_text.size() && m_text[m_at + 1] == ':') {
            m_at += 2;
          } else {
            Unsupported("a group of the form (?...)");
            return {};
          }
        }
        Node inner = Alternation();
        if (!Ok()) return {};
        if (AtEnd() || Peek() != ')') {
          Fail(CKPatternMatcher::Outcome::kInvalid, "a missing closing parenthesis");
          return {};
        }
        ++m_at;
        // The parentheses leave no node of their own: nothing is captured, so (ab) and (?:ab) give
        // the same tree.
        return inner;
      }
      case '[':
        return Class();
      case '\\':
        return Escape();
      case '.': {
        ++m_at;
        CharClass notNewline = Single('\n');
        notNewline.negated = true;
        return SetNode(notNewline);
      }
      case '^':
      case '$': {
        ++m_at;
        Node anchor;
        anchor.kind = c == '^' ? Node::kBegin : Node::kEnd;
        return anchor;
      }
      case '*':
      case '+':
      case '?':
        Fail(CKPatternMatcher::Outcome::kInvalid, "a quantifier does not follow a repeatable item");
        return {};
      case '{': {
        int min = 0, max = 0;
        const size_t at = m_at;
        // A brace that reads as a count has nothing before it to repeat, so {2} alone is invalid.
        // Something like {x} does not read as one and falls through to a plain character.
        if (ReadBraces(min, max)) {
          m_at = at;
          Fail(CKPatternMatcher::Outcome::kInvalid,
               "a quantifier does not follow a repeatable item");
          return {};
        }
        break;
      }
      default:
        break;
    }
    ++m_at;
    return SetNode(Single(c));
  }

  std::u32string_view m_text;
  size_t m_at = 0;
  const std::array<char32_t, 256>& m_shown;
  CKPatternMatcher::FoldFn m_fold;
  std::vector<std::bitset<256>>& m_sets;
  CKPatternMatcher::Outcome m_outcome = CKPatternMatcher::Outcome::kOk;
  std::string m_error;
};

// Thompson's construction: each piece is a start state and the loose ends to join to what
// follows.
class Builder {
 public:
  explicit Builder(std::vector<CKPatternMatcher::State>& states) : m_states(states) {}

  // Loose ends as (state, which way): pointers would move when the vector grows.
  struct Loose {
    int state;
    bool other;
  };
  struct Fragment {
    int start;
    std::vector<Loose> ends;
  };

  // The match state goes in last and takes all ends that are still loose. The limit is checked
  // again afterwards because this state counts too.
  bool Build(const Node& root, int& start) {
    Fragment whole = Compile(root);
    if (m_tooLarge) return false;
    const int match = Add({CKPatternMatcher::State::kMatch, -1, -1, -1});
    Patch(whole.ends, match);
    start = whole.start;
    return !m_tooLarge;
  }

 private:
  // Adds the state even past the limit, so that the index it returns is valid for a following
  // Patch; the flag is what makes the callers stop.
  int Add(CKPatternMatcher::State state) {
    if (m_states.size() >= kMaxStates) m_tooLarge = true;
    m_states.push_back(state);
    return static_cast<int>(m_states.size()) - 1;
  }
  void Patch(const std::vector<Loose>& ends, int to) {
    for (const Loose& end : ends)
      (end.other ? m_states[end.state].other : m_states[end.state].next) = to;
  }
  Fragment Empty() {
    const int split = Add({CKPatternMatcher::State::kSplit, -1, -1, -1});
    // A split whose two ways lead to the same place is a plain step.
    return {split, {{split, false}, {split, true}}};
  }

  Fragment Compile(const Node& node) {
    // Once the limit is passed, a call adds a single state and goes no deeper, so the recursion
    // unwinds quickly.
    if (m_tooLarge) return Empty();
    switch (node.kind) {
      case Node::kSet: {
        const int s = Add({CKPatternMatcher::State::kBytes, -1, -1, node.set});
        return {s, {{s, false}}};
      }
      case Node::kBegin:
      case Node::kEnd: {
        const int s = Add({node.kind == Node::kBegin ? CKPatternMatcher::State::kBegin
                                                     : CKPatternMatcher::State::kEnd,
                           -1, -1, -1});
        return {s, {{s, false}}};
      }
      case Node::kEmpty:
        return Empty();
      case Node::kConcat: {
        if (node.children.empty()) return Empty();
        Fragment whole = Compile(node.children.front());
        for (size_t i = 1; i < node.children.size() && !m_tooLarge; ++i) {
          Fragment next = Compile(node.children[i]);
          Patch(whole.ends, next.start);
          // The earlier ends are joined by now; only those of the newest piece are still loose.
          whole.ends = std::move(next.ends);
        }
        return whole;
      }
      case Node::kAlternation: {
        Fragment whole = Compile(node.children.front());
        for (size_t i = 1; i < node.children.size() && !m_tooLarge; ++i) {
          Fragment next = Compile(node.children[i]);
          // Each further branch gets a new split in front: for a|b|c the last split leads to c and
          // to the earlier split, which leads to a and b. The ends of all branches stay loose
          // together.
          const int split = Add({CKPatternMatcher::State::kSplit, whole.start, next.start, -1});
          whole.start = split;
          whole.ends.insert(whole.ends.end(), next.ends.begin(), next.ends.end());
        }
        return whole;
      }
      case Node::kRepeat:
        return Repeat(node.children.front(), node.min, node.max);
    }
    return Empty();
  }

  // The states have no counters, so each counted round is a copy of the child's states of its own.
  Fragment Repeat(const Node& child, int min, int max) {
    // Refused before any copying, as a copy takes at least one state. min is not negative, so the
    // larger of the two is not either, even with a max of -1, and the cast keeps its value.
    if (static_cast<size_t>(std::max(min, max)) > kMaxStates) {
      m_tooLarge = true;
      return Empty();
    }
    // Gives the first copy something to be joined to, and is all that remains of x{0}.
    Fragment whole = Empty();
    for (int i = 0; i < min && !m_tooLarge; ++i) {
      Fragment copy = Compile(child);
      Patch(whole.ends, copy.start);
      whole.ends = std::move(copy.ends);
    }
    // x{2,} takes three copies of x: two that must match and a third inside the loop. A child that
    // can match nothing lets the loop go round without reading a byte; the marks in Closure and
    // AcceptsAtEnd end that.
    if (max < 0) {
      // A loop: split into the child or on; the child's ends go back to the split.
      Fragment body = Compile(child);
      const int split = Add({CKPatternMatcher::State::kSplit, body.start, -1, -1});
      Patch(body.ends, split);
      Patch(whole.ends, split);
      whole.ends = {{split, true}};
      return whole;
    }
    // Nested optional copies: x{2,4} is x x (x (x)?)?.
    std::vector<Loose> skips;
    // For x{2,4} this runs with i at 2 and 3. Each split is joined to the copy before it, so the
    // fourth x is reached only through the third, and the `other` ways kept in skips allow leaving
    // after two or three.
    for (int i = min; i < max && !m_tooLarge; ++i) {
      Fragment copy = Compile(child);
      const int split = Add({CKPatternMatcher::State::kSplit, copy.start, -1, -1});
      Patch(whole.ends, split);
      skips.push_back({split, true});
      whole.ends = std::move(copy.ends);
    }
    whole.ends.insert(whole.ends.end(), skips.begin(), skips.end());
    return whole;
  }

  std::vector<CKPatternMatcher::State>& m_states;
  bool m_tooLarge = false;
};

}  // namespace

CKPatternMatcher::Compiled CKPatternMatcher::Compile(std::u32string_view pattern,
                                                     const std::array<char32_t, 256>& shown,
                                                     FoldFn fold) {
  // The constructor is private, so std::make_shared could not call it. On a failure below the
  // half-filled matcher is dropped and the caller gets a null one with the reason.
  std::shared_ptr<CKPatternMatcher> matcher(new CKPatternMatcher());
  Parser parser(pattern, shown, fold, matcher->m_sets);
  Node root;
  if (!parser.Parse(root)) return {parser.GetOutcome(), parser.GetError(), nullptr};
  Builder builder(matcher->m_states);
  if (!builder.Build(root, matcher->m_start))
    return {Outcome::kUnsupported, "a pattern this large is not supported", nullptr};
  matcher->BuildDfa();
  return {Outcome::kOk, {}, std::move(matcher)};
}

// Replaces `states` with those reached from them without reading a byte; splits and begins are
// passed through and not kept. `mark` needs one entry per state, all zero, and is zero again on
// return. With atBegin false a ^ leads nowhere, since a byte has already been read.
void CKPatternMatcher::Closure(std::vector<int>& states, bool atBegin,
                               std::vector<uint8_t>& mark) const {
  std::vector<int> stack(states.begin(), states.end());
  std::vector<int> kept;
  std::vector<int> visited;  // to clear `mark` for the next call without a pass over all of it
  while (!stack.empty()) {
    const int s = stack.back();
    stack.pop_back();
    // The mark also ends loops of splits, such as (a*)* makes; a negative index is a way that was
    // never set.
    if (s < 0 || mark[static_cast<size_t>(s)] != 0) continue;
    mark[static_cast<size_t>(s)] = 1;
    visited.push_back(s);
    const State& state = m_states[static_cast<size_t>(s)];
    switch (state.kind) {
      case State::kSplit:
        stack.push_back(state.other);
        stack.push_back(state.next);
        break;
      case State::kBegin:
        if (atBegin) stack.push_back(state.next);
        break;
      default:  // bytes, the end and the match wait for what follows
        kept.push_back(s);
        break;
    }
  }
  for (const int s : visited) mark[static_cast<size_t>(s)] = 0;
  // Sorted so that equal sets compare equal as keys in BuildDfa, whatever order they were reached
  // in.
  std::sort(kept.begin(), kept.end());
  states = std::move(kept);
}

// Follows the end anchors that Closure keeps, and the splits that may come after them. atBegin is
// true for the empty text only, where ^ and $ hold at the same place.
bool CKPatternMatcher::AcceptsAtEnd(const std::vector<int>& states, bool atBegin) const {
  std::vector<uint8_t> mark(m_states.size(), 0);
  std::vector<int> stack(states.begin(), states.end());
  while (!stack.empty()) {
    const int s = stack.back();
    stack.pop_back();
    if (s < 0 || mark[static_cast<size_t>(s)] != 0) continue;
    mark[static_cast<size_t>(s)] = 1;
    const State& state = m_states[static_cast<size_t>(s)];
    if (state.kind == State::kMatch) return true;
    if (state.kind == State::kSplit) {
      stack.push_back(state.other);
      stack.push_back(state.next);
    } else if (state.kind == State::kEnd || (state.kind == State::kBegin && atBegin)) {
      stack.push_back(state.next);
    }
  }
  return false;
}

// Makes each distinct set of waiting states one table state. A state's id is its index in `sets`
// and its row in `next`; the start must get id 0, since Matches and CanMatchWithin begin there.
void CKPatternMatcher::BuildDfa() {
  std::vector<uint8_t> mark(m_states.size(), 0);
  std::vector<int> start{m_start};
  Closure(start, true, mark);
  // Kept apart from m_acceptAtEnd, which is worked out for an end after at least one byte, where ^
  // no longer holds.
  m_emptyMatches = AcceptsAtEnd(start, true);

  // Bytes that every set takes or leaves alike are one class.
  std::map<std::vector<bool>, int> classes;
  std::vector<int> representative;
  for (int b = 0; b < 256; ++b) {
    std::vector<bool> key(m_sets.size());
    for (size_t i = 0; i < m_sets.size(); ++i) key[i] = m_sets[i][static_cast<size_t>(b)];
    const auto [it, added] = classes.emplace(std::move(key), static_cast<int>(classes.size()));
    if (added) representative.push_back(b);
    // There are at most 256 classes, one per byte, so the number fits.
    m_classOf[static_cast<size_t>(b)] = static_cast<uint8_t>(it->second);
  }
  m_classes = static_cast<int>(classes.size());

  std::map<std::vector<int>, int> known;
  std::vector<std::vector<int>> sets;
  const auto idOf = [&](std::vector<int> set) {
    const auto found = known.find(set);
    if (found != known.end()) return found->second;
    const int id = static_cast<int>(sets.size());
    known.emplace(set, id);
    sets.push_back(std::move(set));
    return id;
  };
  idOf(start);
  std::vector<int32_t> next;
  // `sets` grows while this runs, and the loop ends when the last row brought no new set. With 128
  // classes the cell bound allows 1024 states and is reached before the bound of 2048.
  for (size_t id = 0; id < sets.size(); ++id) {
    // Past its bounds the table would cost more to make than it saves: the states are then
    // simulated as they come instead.
    if (sets.size() > kMaxDfaStates || sets.size() * static_cast<size_t>(m_classes) > kMaxDfaCells)
      return;
    for (int c = 0; c < m_classes; ++c) {
      const size_t byte = static_cast<size_t>(representative[static_cast<size_t>(c)]);
      // Starting anew at every byte is what lets a match begin anywhere in the text. A pattern
      // that begins with ^ gains nothing from it, because Closure drops that state.
      std::vector<int> after{m_start};
      for (const int s : sets[id]) {
        const State& state = m_states[static_cast<size_t>(s)];
        if (state.kind == State::kBytes && m_sets[static_cast<size_t>(state.set)][byte])
          after.push_back(state.next);
      }
      Closure(after, false, mark);
      // Rows are appended in the order of the ids and cells in the order of the classes, which
      // puts the cell for c at id * m_classes + c.
      next.push_back(idOf(std::move(after)));
    }
  }
  const size_t count = sets.size();
  std::vector<uint8_t> acceptNow(count);
  m_acceptAtEnd.resize(count);
  for (size_t id = 0; id < count; ++id) {
    // True when a match is complete whatever follows. For `a$` the state after a is not such a
    // one; it accepts only at the end, through AcceptsAtEnd.
    acceptNow[id] = std::any_of(sets[id].begin(), sets[id].end(), [this](int s) {
      return m_states[static_cast<size_t>(s)].kind == State::kMatch;
    });
    m_acceptAtEnd[id] = acceptNow[id] || AcceptsAtEnd(sets[id], false);
  }
  // A state from which no accepting state can be reached ends the search.
  std::vector<uint8_t> live(m_acceptAtEnd);
  // Carries liveness backwards, pass by pass, until nothing changes. For `^ab` an x at the start
  // leads to the empty set, whose row leads only to itself, so it stays dead.
  for (bool changed = true; changed;) {
    changed = false;
    for (size_t id = 0; id < count; ++id) {
      if (live[id] != 0) continue;
      for (int c = 0; c < m_classes; ++c) {
        if (live[static_cast<size_t>(next[id * static_cast<size_t>(m_classes) + c])] != 0) {
          live[id] = 1;
          changed = true;
          break;
        }
      }
    }
  }
  m_stop.resize(count);
  for (size_t id = 0; id < count; ++id)
    m_stop[id] = acceptNow[id] != 0 ? kStopMatch : live[id] == 0 ? kStopDead : 0;
  m_next = std::move(next);
  // Set last: after the early return above, Matches must not use the table.
  m_hasDfa = true;
}

// Takes the same steps as the table, but works out each set anew for every byte, so the cost grows
// with the number of waiting states.
bool CKPatternMatcher::NfaMatches(std::string_view bytes) const {
  std::vector<uint8_t> mark(m_states.size(), 0);
  std::vector<int> current{m_start};
  Closure(current, true, mark);
  if (bytes.empty()) return AcceptsAtEnd(current, true);
  for (const char c : bytes) {
    const size_t byte = static_cast<unsigned char>(c);
    std::vector<int> after{m_start};
    for (const int s : current) {
      const State& state = m_states[static_cast<size_t>(s)];
      // Finds a match completed by earlier bytes; one completed by the last byte is left to
      // AcceptsAtEnd.
      if (state.kind == State::kMatch) return true;
      if (state.kind == State::kBytes && m_sets[static_cast<size_t>(state.set)][byte])
        after.push_back(state.next);
    }
    Closure(after, false, mark);
    current = std::move(after);
  }
  return AcceptsAtEnd(current, false);
}

// With `ab` on xab, each byte showing its ASCII character and no folding, x stays in state 0, a
// leads to 1 and b to 2, which accepts. The stop is looked at before each byte, so a decided text
// is not read to its end.
bool CKPatternMatcher::Matches(std::string_view bytes) const {
  if (!m_hasDfa) return NfaMatches(bytes);
  if (bytes.empty()) return m_emptyMatches;
  const int32_t* next = m_next.data();
  const size_t classes = static_cast<size_t>(m_classes);
  size_t state = 0;
  for (const char c : bytes) {
    if (m_stop[state] != 0) return m_stop[state] == kStopMatch;
    // The cast matters where char is signed: a byte from 0x80 up would otherwise be a negative
    // index.
    state = static_cast<size_t>(next[state * classes + m_classOf[static_cast<unsigned char>(c)]]);
  }
  return m_acceptAtEnd[state] != 0;
}

// True only means that a match cannot be ruled out, which is also the answer without a table.
// Otherwise it walks from state 0 along the classes of the given bytes, in any order and number,
// until an accepting state turns up. No set tells the bytes of a class apart, so one of them
// stands for the class.
bool CKPatternMatcher::CanMatchWithin(std::string_view bytes) const {
  if (!m_hasDfa || m_emptyMatches) return true;
  std::vector<uint8_t> classes(static_cast<size_t>(m_classes), 0);
  for (const char c : bytes) classes[m_classOf[static_cast<unsigned char>(c)]] = 1;
  std::vector<uint8_t> seen(m_stop.size(), 0);
  std::vector<size_t> stack{0};
  seen[0] = 1;
  while (!stack.empty()) {
    const size_t state = stack.back();
    stack.pop_back();
    if (m_acceptAtEnd[state] != 0) return true;
    for (size_t c = 0; c < classes.size(); ++c) {
      if (classes[c] == 0) continue;
      const size_t to = static_cast<size_t>(m_next[state * classes.size() + c]);
      if (seen[to] == 0) {
        seen[to] = 1;
        stack.push_back(to);
      }
    }
  }
  return false;
}
