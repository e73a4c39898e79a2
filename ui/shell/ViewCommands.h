#pragma once

#include <QObject>

class CLedraView;
class CMainFrame;
class QLabel;

// The commands that move about the log list and narrow it: next and previous problem, Go To,
// Find, Find Next and Previous, Filter and Clear Filter; and the status bar's count of the shown
// records with the amount of the shown good ones while a filter is on. A child of the frame.
class CViewCommands : public QObject {
  Q_OBJECT

 public:
  CViewCommands(CMainFrame* frame, CLedraView* view);

  /// "1,234 of 300,000 records": thousands grouped with commas whatever the locale.
  static QString CountText(int shown, int total);

 private:
  void OnGoTo();
  void UpdateFilterSummary();
  void ShowNote(const QString& note);

  CMainFrame* m_frame;
  CLedraView* m_view;
  QLabel* m_count;
  QLabel* m_amount;
  QString m_goToNumber;  // asked for last
  bool m_goToLine = false;
};
