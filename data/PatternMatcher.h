#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// A regular expression tried on single-byte log texts as the user reads them: compiled once into
// an automaton over the 256 bytes (each byte stands for the character the code page shows), so a
// text is matched byte by byte with no decoding and no text object per cell.
//
// The syntax is the common one: literals, `.`, classes with ranges and negation, \d \w \s and
// their negations, \t \n \r \f \v \e \xHH \x{H..}, escaped punctuation, groups `(...)` and
// `(?:...)`, alternation, the quantifiers * + ? {n} {n,} {n,m} (greedy or lazy: whether a text
// matches is the same), and the anchors ^ $ \A \z \Z. Anything else (back references,
// look-arounds, word boundaries, inline options, possessive quantifiers, Unicode properties) is
// reported as not supported, not guessed at.
//
// Threads: immutable once compiled; Matches may run on any number of threads at once.
class CKPatternMatcher {
 public:
  enum class Outcome { kOk, kInvalid, kUnsupported };
  using FoldFn = char32_t (*)(char32_t);

  struct Compiled {
    Outcome outcome = Outcome::kInvalid;
    std::string error;  // why, for kInvalid and kUnsupported
    std::shared_ptr<const CKPatternMatcher> matcher;
  };

  /// Compiles `pattern` (characters). `shown` maps each byte to the character it shows; with
  /// `fold` the case is ignored: two characters are the same when `fold` maps them alike.
  static Compiled Compile(std::u32string_view pattern, const std::array<char32_t, 256>& shown,
                          FoldFn fold);

  /// Whether the pattern matches somewhere in `bytes`.
  bool Matches(std::string_view bytes) const;
  /// False when no text made of `bytes` alone can match: a column that shows only those bytes
  /// need not be read.
  bool CanMatchWithin(std::string_view bytes) const;

  // The automaton's states; public for the compiler in the source file only.
  struct State {
    enum Kind : uint8_t { kBytes, kSplit, kBegin, kEnd, kMatch } kind = kMatch;
    int next = -1;
    int other = -1;  // kSplit's second way
    int set = -1;    // kBytes: index into m_sets
  };

 private:
  CKPatternMatcher() = default;
  void BuildDfa();
  void Closure(std::vector<int>& states, bool atBegin, std::vector<uint8_t>& mark) const;
  bool AcceptsAtEnd(const std::vector<int>& states, bool atBegin) const;
  bool NfaMatches(std::string_view bytes) const;

  std::vector<State> m_states;
  std::vector<std::bitset<256>> m_sets;
  int m_start = 0;

  // The deterministic form, when it stays small: each byte's class (bytes no set tells apart
  // share one), a row of next states per state and class, and what each state accepts.
  static constexpr size_t kMaxDfaStates = 2048;
  static constexpr size_t kMaxDfaCells = size_t{1} << 17;
  bool m_hasDfa = false;
  std::array<uint8_t, 256> m_classOf{};
  int m_classes = 0;
  std::vector<int32_t> m_next;  // state * m_classes + class
  std::vector<uint8_t> m_acceptAtEnd;
  // Where a search ends before the text does: at a match, or where no way leads on to one.
  static constexpr uint8_t kStopMatch = 1;
  static constexpr uint8_t kStopDead = 2;
  std::vector<uint8_t> m_stop;
  bool m_emptyMatches = false;  // an empty text matches
};
