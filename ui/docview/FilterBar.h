#pragma once

#include <QWidget>

#include "FilterSpec.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QTimer;

// The filter bar above the log list: line status, a text condition on one column or any, with
// "Exclude matches", and a range of start dates. Every change applies at once; typed text after
// a short pause.
class CFilterBar : public QWidget {
  Q_OBJECT

 public:
  explicit CFilterBar(QWidget* parent = nullptr);

  FilterSpec Spec() const;
  /// Shows `spec` without emitting specChanged.
  void SetSpec(const FilterSpec& spec);
  /// Shows the bar with the focus on its first control.
  void Activate();

 signals:
  void specChanged();
  void closeRequested();

 private:
  void UpdateDateEdits();

  QComboBox* m_status;
  QComboBox* m_column;
  QComboBox* m_match;
  QLineEdit* m_text;
  QCheckBox* m_exclude;
  QCheckBox* m_useFrom;
  QDateEdit* m_from;
  QCheckBox* m_useTo;
  QDateEdit* m_to;
  QTimer* m_typingPause;
};
