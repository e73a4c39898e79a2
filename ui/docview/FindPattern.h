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
// A plain text is matched on the bytes through the code page's table; a regular expression on
// the decoded text. Testing is const and may run on several threads at once, each with its own
// copy.
class CFindPattern {
 public:
  CFindPattern(const FindOptions& options, const CKCodePage& codePage);

  /// False for an empty text or a regular expression that does not compile.
  bool IsValid() const;
  /// Why a regular expression does not compile; empty otherwise.
  QString ErrorText() const;
  const FindOptions& Options() const { return m_options; }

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
  QRegularExpression m_expression;
  std::vector<int> m_columns;            // the columns a regular expression is tried on
  std::optional<CKTextSearch> m_search;  // a plain text's
};
