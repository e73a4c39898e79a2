/*
 * Picks the way of matching once, in the constructor, and uses it for each record after that.
 * Plain text goes to a byte matcher, and an expression to a byte pattern matcher if that accepts
 * it; both run through m_search. Any other expression is matched by QRegularExpression on decoded
 * cells, column by column. Spans works on the shown text instead, to find the places to mark.
 * Check IsValid before matching records.
 */
#include "FindPattern.h"

#include "CaseFold.h"
#include "CaseFolding.h"
#include "ColumnTexts.h"

CFindPattern::CFindPattern(const FindOptions& options, const CKCodePage& codePage)
    : m_options(options), m_codePage(codePage) {
  if (m_options.regularExpression) {
    m_expression.setPattern(m_options.text);
    m_expression.setPatternOptions(m_options.matchCase ? QRegularExpression::NoPatternOption
                                                       : QRegularExpression::CaseInsensitiveOption);
    // What the byte matcher does not take (or reads otherwise) the regular expression decides.
    const std::u32string pattern = m_options.text.toStdU32String();
    CKPatternMatcher::Compiled compiled = CKPatternMatcher::Compile(
        pattern, ShownCharacters(codePage, true), m_options.matchCase ? nullptr : &FoldCase);
    // The Qt expression has to be valid too, even when the byte matcher does the searching,
    // because IsValid and Spans go by it.
    if (compiled.outcome == CKPatternMatcher::Outcome::kOk && m_expression.isValid()) {
      m_pattern = std::move(compiled.matcher);
      m_search.emplace(m_pattern, m_options.column);
      return;
    }
    m_expression.optimize();
  } else {
    m_matcher.emplace(MatcherNeedle(m_options.text, m_options.matchCase),
                      ShownCharacters(codePage, m_options.matchCase), CKTextMatcher::kContains);
  }
  if (m_matcher) {
    m_search.emplace(*m_matcher, m_options.column);
    return;
  }
  // Reached only by expressions left to Qt. Column -1 lists all columns, column 3 just that one.
  for (int column = 0; column < kColumnCount; ++column)
    if (m_options.column < 0 || column == m_options.column) m_columns.push_back(column);
}

bool CFindPattern::IsValid() const {
  // An empty text is invalid without being an error: ErrorText stays empty for it.
  if (m_options.text.isEmpty()) return false;
  return !m_options.regularExpression || m_expression.isValid();
}

QString CFindPattern::ErrorText() const {
  return m_options.regularExpression && !m_expression.isValid() ? m_expression.errorString()
                                                                : QString();
}

QString CFindPattern::Decode(std::string_view bytes) const {
  // Left uninitialized because the loop writes one character for each byte. A character past 16
  // bits becomes one replacement character, not a surrogate pair, which keeps positions equal to
  // byte offsets.
  QString decoded(static_cast<qsizetype>(bytes.size()), Qt::Uninitialized);
  QChar* out = decoded.data();
  for (const char c : bytes) {
    const char32_t u = m_codePage.Decode(static_cast<unsigned char>(c));
    *out++ = u <= 0xFFFF ? QChar(static_cast<char16_t>(u)) : QChar(QChar::ReplacementCharacter);
  }
  return decoded;
}

bool CFindPattern::CellMatches(std::string_view bytes) const {
  if (m_matcher) return m_matcher->Matches(bytes);
  if (m_pattern) return m_pattern->Matches(bytes);
  return m_expression.match(Decode(bytes)).hasMatch();
}

bool CFindPattern::RecordMatches(CKColumnReader& reader, int position) const {
  if (m_search) return m_search->Matches(reader, position);
  for (const int column : m_columns)
    if (CellMatches(reader.Text(position, column))) return true;
  return false;
}

QList<QPoint> CFindPattern::Spans(int column, const QString& shown) const {
  QList<QPoint> spans;
  // The validity check also keeps out an empty needle, with which the loop below would find the
  // same place forever.
  if (!IsValid() || (m_options.column >= 0 && m_options.column != column)) return spans;
  if (m_matcher) {
    // One shown character per byte: the byte matcher reads the characters' places alike.
    const QString folded = m_options.matchCase ? shown : FoldEach(shown);
    const QString needle = m_options.matchCase ? m_options.text : FoldEach(m_options.text);
    // Going on behind the match keeps spans from overlapping: "ana" in "banana" gives only (1, 3),
    // start and length, as the next search begins at 4.
    for (qsizetype at = folded.indexOf(needle); at >= 0;
         at = folded.indexOf(needle, at + needle.size()))
      spans.append(QPoint(static_cast<int>(at), static_cast<int>(needle.size())));
    return spans;
  }
  QRegularExpressionMatchIterator it = m_expression.globalMatch(shown);
  while (it.hasNext()) {
    const QRegularExpressionMatch match = it.next();
    // Empty matches have nothing to mark: "a*" on "baa" also matches at 0 and at 3 with no length,
    // and only (1, 2) is kept.
    if (match.capturedLength() > 0)
      spans.append(QPoint(static_cast<int>(match.capturedStart()),
                          static_cast<int>(match.capturedLength())));
  }
  return spans;
}
