#pragma once

#include <QDate>
#include <QWidget>
#include <functional>
#include <utility>

#include "FilterSpec.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimer;
class QToolButton;

// The filter bar above the log list: line status, the text condition being typed (on one column
// or any, with "Exclude matches"), the conditions kept as chips under it, and a range of start
// dates. A row is shown when it meets every one. Every change applies at once; typed text after
// a short pause.
class CFilterBar : public QWidget {
  Q_OBJECT

 public:
  // The first and last day of the open log's records; null dates when it has none.
  using DayRange = std::pair<QDate, QDate>;

  explicit CFilterBar(QWidget* parent = nullptr);

  FilterSpec Spec() const;
  /// Shows `spec` without emitting specChanged.
  void SetSpec(const FilterSpec& spec);
  /// Shows the bar with the focus in its text, all of it selected.
  void Activate();
  /// Another log is shown: the days not chosen show its own.
  void LogChanged();
  /// Where the date range comes from until a day is chosen: asked when the bar shows and when
  /// a box is ticked, so that ticking one first keeps every row.
  void SetLogDays(std::function<DayRange()> logDays);

 signals:
  void specChanged();
  void closeRequested();

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void UpdateDateEdits();
  // The boxes not ticked, and `ticked` just now, show the log's first and last day.
  void ShowLogDays(const QCheckBox* ticked);
  void KeepTypedCondition();
  void UpdatePatternState();
  void RemoveCondition(int index);
  void UpdateChips();

  QComboBox* m_status;
  QComboBox* m_column;
  QComboBox* m_match;
  QLineEdit* m_text;
  QCheckBox* m_exclude;
  QToolButton* m_keep;
  QCheckBox* m_useFrom;
  QDateEdit* m_from;
  QCheckBox* m_useTo;
  QDateEdit* m_to;
  QTimer* m_typingPause;
  QWidget* m_chips;
  QList<FilterCondition> m_conditions;
  // A day was chosen (by hand or by SetSpec): the log's days no longer replace it.
  bool m_fromChosen = false;
  bool m_toChosen = false;
  std::function<DayRange()> m_logDays;
};
