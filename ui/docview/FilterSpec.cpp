/*
 * Puts a filter condition into words, as whole translatable sentences for each mix of regex, exact
 * and exclude. Regex is tested first and so outranks exact.
 */
#include "FilterSpec.h"

#include <QCoreApplication>
#include <algorithm>

#include "ColumnTexts.h"

namespace {

QString Tr(const char* text) {
  return QCoreApplication::translate("FilterSpec", text);
}

}  // namespace

QString ElideValue(const QString& value, int maxValue) {
  // A negative limit means no limit. With a limit of 40, a value of 41 characters becomes its
  // first 39 and the ellipsis, 40 in all.
  if (maxValue < 0 || value.size() <= maxValue) return value;
  return value.left(std::max(1, maxValue - 1)) + QChar(0x2026);
}

QString DescribeCondition(const FilterCondition& condition, int maxValue) {
  const bool anyColumn = condition.column < 0 || condition.column >= kColumnCount;
  const QString column =
      anyColumn ? Tr("Any column") : QString::fromLatin1(ColumnTitle(condition.column));
  // An empty cell has no text to show: it is named.
  const QString value =
      condition.text.isEmpty() ? Tr("(empty)") : ElideValue(condition.text, maxValue);
  if (condition.regex) {
    if (anyColumn && condition.exclude) return Tr("No column matches %1").arg(value);
    // Both values go in with one call of arg, so a "%2" inside a column title or value is not
    // replaced in turn.
    return (condition.exclude ? Tr("%1 does not match %2") : Tr("%1 matches %2"))
        .arg(column, value);
  }
  // Excluding on any column drops a row as soon as one cell matches, hence "No column" and not
  // "Any column does not".
  if (anyColumn && condition.exclude)
    return (condition.exact ? Tr("No column is %1") : Tr("No column contains %1")).arg(value);
  if (condition.exact)
    return (condition.exclude ? Tr("%1 is not %2") : Tr("%1 is %2")).arg(column, value);
  return (condition.exclude ? Tr("%1 does not contain %2") : Tr("%1 contains %2"))
      .arg(column, value);
}
