#pragma once

#include <QDialog>
#include <cstdint>

#include "LedraView.h"

class QLabel;
class QLineEdit;
class QRadioButton;

// Go To: selects the row of a record Index (the first record in file order with it) or of a
// physical line number. A number not found is said in the dialog, which stays open; the list's
// selection stays as it was. An Index that several shown rows carry is said in a note, and asked
// for again while one of them is selected it goes on to the next of them. Digits typed anywhere
// in the dialog go to the number.
class CGoToDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CGoToDlg(CLedraView* view, QWidget* parent = nullptr);

  void SetNumber(const QString& text);
  void SetLineNumberChosen(bool line);
  /// The problem shown after the last try; empty when none.
  QString GetMessage() const;
  /// After a move, what the status bar should say ("2 rows carry Index 150; ..."); else empty.
  QString GetNote() const { return m_note; }
  QString GetNumber() const;
  bool IsLineNumberChosen() const;

  void accept() override;

 protected:
  void keyPressEvent(QKeyEvent* event) override;

 private:
  // Index `index`, the next of its rows when one of them is selected.
  CLedraView::GoToResult GoToIndex(uint64_t index);

  CLedraView* m_view;
  QRadioButton* m_byIndex;
  QRadioButton* m_byLine;
  QLineEdit* m_number;
  QLabel* m_message;
  QString m_note;
  bool m_numberTyped = false;  // since SetNumber
};
