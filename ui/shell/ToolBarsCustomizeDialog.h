#pragma once

#include <QDialog>
#include <QList>
#include <QString>

class CMainFrame;
class QTabWidget;

// The modeless Customize dialog: pages Commands, Toolbars, Keyboard and Menu. It changes the
// frame directly; the frame saves the changes with its workspace. While it is open, toolbar
// buttons can be dragged without the Alt key.
class CToolBarsCustomizeDialog : public QDialog {
  Q_OBJECT

 public:
  struct Category {
    QString name;    // a menu's title without "&", or "All Commands"
    QList<int> ids;  // command ids in menu order
  };

  explicit CToolBarsCustomizeDialog(CMainFrame* frame);

  /// The command categories: one per menu of the frame, then all commands.
  static QList<Category> Categories(const CMainFrame* frame);

  QTabWidget* GetPages() const { return m_pages; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  CMainFrame* m_frame;
  QTabWidget* m_pages;
};
