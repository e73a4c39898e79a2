#pragma once

#include <QList>
#include <QPoint>
#include <QRegularExpression>
#include <QString>
#include <optional>
#include <string_view>
#include <vector>

#include "ColumnReader.h"
#include "KCodePage.h"
#include "PatternMatcher.h"
#include "RecordFilter.h"
#include "TextMatcher.h"
#include "UsageRecord.h"

// What the find bar looks for.
struct FindOptions {
  QString text;
  bool matchCase = false;
  bool regularExpression = false;
  int column = -1;  // -1: all columns

  bool operator==(const FindOptions&) const = default;
};

// A find bar's text, ready to test the shown column texts of records (decoded with a code page).
// A plain text, and a regular expression that the byte matcher takes, are matched on the bytes
// through the code page's table; another regular expression on the decoded text.
//
// Threads: testing is const and may run on several threads at once. The byte matchers hold no
// mutable state; a QRegularExpression does (its copies share one private part and its lock),
// so with HasSharedState each thread tests with a pattern of its own, made from Options() and
// CodePage().
class CFindPattern {
 public:
  CFindPattern(const FindOptions& options, const CKCodePage& codePage);

  /// False for an empty text or a regular expression that does not compile.
  bool IsValid() const;
  /// Why a regular expression does not compile; empty otherwise.
  QString ErrorText() const;
  const FindOptions& Options() const { return m_options; }
  const CKCodePage& CodePage() const { return m_codePage; }
  /// Whether testing goes through a QRegularExpression, whose state its copies share.
  bool HasSharedState() const { return m_options.regularExpression && !m_pattern; }

  /// Whether the shown texts of the record at `position` match, read through `reader` (one per
  /// thread).
  bool RecordMatches(CKColumnReader& reader, int position) const;
  bool CellMatches(std::string_view bytes) const;
  /// Start and length of each match in a shown cell text; none in a column not searched.
  QList<QPoint> Spans(int column, const QString& shown) const;

 private:
  QString Decode(std::string_view bytes) const;

  FindOptions m_options;
  CKCodePage m_codePage;
  std::optional<CKTextMatcher> m_matcher;
  std::shared_ptr<const CKPatternMatcher> m_pattern;  // a regular expression on the bytes
  QRegularExpression m_expression;  // for the highlights, and the patterns m_pattern cannot take
  std::vector<int> m_columns;       // the columns m_expression is tried on
  std::optional<CKTextSearch> m_search;  // a plain text's, or m_pattern's
};
