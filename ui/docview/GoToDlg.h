#pragma once

#include <QDialog>

class CLedraView;
class QLabel;
class QLineEdit;
class QRadioButton;

// Go To: selects the row of a record Index (the first record in file order with it) or of a
// physical line number. A number not found is said in the dialog, which stays open; the list's
// selection stays as it was.
class CGoToDlg : public QDialog {
  Q_OBJECT

 public:
  explicit CGoToDlg(CLedraView* view, QWidget* parent = nullptr);

  void SetNumber(const QString& text);
  void SetLineNumberChosen(bool line);
  /// The problem shown after the last try; empty when none.
  QString GetMessage() const;

  void accept() override;

 private:
  CLedraView* m_view;
  QRadioButton* m_byIndex;
  QRadioButton* m_byLine;
  QLineEdit* m_number;
  QLabel* m_message;
};
