#pragma once

#include <QWidget>

#include "FindPattern.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

// The find bar under the log list: text, Match case, Regular expression and the column to search.
// Enter finds the next match, Shift+Enter the previous one, Esc closes the bar.
class CFindBar : public QWidget {
  Q_OBJECT

 public:
  explicit CFindBar(QWidget* parent = nullptr);

  FindOptions Options() const;
  /// Shows the bar with the focus in its text, all of it selected.
  void Activate();
  /// "match 3 of 41", "Not found" and the like, right of the controls.
  void SetStatus(const QString& text);
  QString GetStatus() const;
  QLineEdit* GetTextEdit() const { return m_text; }

 signals:
  void findRequested(bool forward);
  void optionsChanged();
  void closeRequested();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QLineEdit* m_text;
  QComboBox* m_column;
  QCheckBox* m_matchCase;
  QCheckBox* m_regularExpression;
  QLabel* m_status;
};
