#pragma once

#include <QDate>
#include <QString>

#include "RecordFilter.h"

// The filter as the user sets it in the filter bar; the view turns it into a RecordFilter with
// the current code page.
struct FilterSpec {
  StatusChoice status = StatusChoice::kAll;
  QString text;        // empty: no text condition
  int column = -1;     // -1: any column
  bool exact = false;  // the whole shown text, case and all; otherwise a part of it, any case
  bool exclude = false;
  QDate startFrom;  // null: no lower bound
  QDate startTo;    // null: no upper bound

  bool IsEmpty() const {
    return status == StatusChoice::kAll && text.isEmpty() && startFrom.isNull() && startTo.isNull();
  }
  bool operator==(const FilterSpec&) const = default;
};
