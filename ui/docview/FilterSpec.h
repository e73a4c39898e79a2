#pragma once

#include <QDate>
#include <QList>
#include <QString>

#include "RecordFilter.h"

// One text condition: a column's text (or any column's) holds `text`, or with `exact` is it, or
// with `regex` matches it; with `exclude` the rows where that is so go instead.
struct FilterCondition {
  QString text;
  int column = -1;     // -1: any column
  bool exact = false;  // the whole shown text, case and all; otherwise a part of it, any case
  bool exclude = false;
  bool regex = false;  // `text` is a regular expression, matched case and all

  bool operator==(const FilterCondition&) const = default;
};

/// How the filter bar names a condition: "Service is Games (2)", "Gender is not Male",
/// "Member Name contains bob", "Member Name matches ^Bo"; values longer than `maxValue` characters
/// are cut with an ellipsis.
QString DescribeCondition(const FilterCondition& condition, int maxValue = -1);
/// `value` cut to `maxValue` characters with an ellipsis (whole for -1).
QString ElideValue(const QString& value, int maxValue);

// The filter as the user sets it in the filter bar; the view turns it into a RecordFilter with
// the current code page. A row is shown when it meets every condition.
struct FilterSpec {
  StatusChoice status = StatusChoice::kAll;
  QList<FilterCondition> conditions;  // kept in the bar, each shown as a chip
  // The condition being typed; empty text: none.
  QString text;
  int column = -1;
  bool exact = false;
  bool exclude = false;
  bool regex = false;
  QDate startFrom;  // null: no lower bound
  QDate startTo;    // null: no upper bound

  /// The kept conditions, then the typed one if there is one.
  QList<FilterCondition> TextConditions() const {
    QList<FilterCondition> all = conditions;
    if (!text.isEmpty()) all.append({text, column, exact, exclude, regex});
    return all;
  }
  bool HasText() const { return !conditions.isEmpty() || !text.isEmpty(); }
  bool IsEmpty() const {
    return status == StatusChoice::kAll && !HasText() && startFrom.isNull() && startTo.isNull();
  }
  bool operator==(const FilterSpec&) const = default;
};
