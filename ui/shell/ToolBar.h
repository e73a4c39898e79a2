#pragma once

#include <QList>
#include <QPoint>
#include <QToolBar>
#include <functional>

class CToolTipCtrl;
class QMenu;
class QToolButton;

// A toolbar of command buttons that the user can change: the buttons are a list of command ids
// (0 for a separator), followed by the customise drop-down button. Buttons move or leave the bar
// by Alt+drag (or by a plain drag while the Customize dialog is open), and commands dragged from
// the Customize dialog are dropped in.
class CToolBar : public QToolBar {
  Q_OBJECT

 public:
  static constexpr int kSeparator = 0;
  /// MIME type of a dragged command: the id as decimal text.
  static const char* const kCommandMimeType;

  explicit CToolBar(QWidget* parent = nullptr);

  /// Where the toolbar's buttons get their actions from; must be set before the buttons.
  void SetActionSource(std::function<QAction*(int id)> source);
  /// The customise drop-down button at the bar's end, offering "Add or Remove Buttons" and
  /// `customizeAction`.
  void EnableCustomizeButton(QAction* customizeAction);

  /// The default buttons; Reset returns to them.
  void LoadToolBar(const QList<int>& defaultButtons);
  const QList<int>& GetDefaultButtons() const { return m_defaultButtons; }
  const QList<int>& GetButtons() const { return m_buttons; }
  /// Ids the action source does not know are left out; false if any was.
  bool SetButtons(const QList<int>& buttons);
  void ResetButtons();
  /// Inserts command `id` before position `index` (-1: at the end); a command already on the
  /// bar moves there instead.
  void InsertButton(int index, int id);
  void RemoveButton(int index);
  void MoveButton(int from, int to);
  /// Adds the command where the default layout has it, or removes it.
  void ToggleButton(int id);

  /// The button position a drop at `pos` inserts before.
  int DropIndexAt(const QPoint& pos) const;
  /// The position of the button at `pos`, or -1.
  int ButtonIndexAt(const QPoint& pos) const;
  QWidget* ButtonWidget(int index) const;
  QToolButton* GetCustomizeButton() const { return m_customizeButton; }

  /// While the Customize dialog is open, buttons are dragged without the Alt key.
  void SetCustomizeMode(bool on) { m_customizeMode = on; }

 signals:
  void buttonsChanged();
  /// Floating, the bar asks to dock again (a double-click on its caption).
  void dockRequested();

 public:
  void setVisible(bool visible) override;

 protected:
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  void Rebuild();
  void ShapeCustomizeButton(Qt::Orientation orientation);
  void FillAddRemoveMenu(QMenu* menu);
  bool HandleButtonMouse(QEvent* event);
  void StartDrag(int index);
  void ShowToolTip(QWidget* button, const QPoint& globalPos);

  std::function<QAction*(int)> m_actionSource;
  QList<int> m_defaultButtons;
  QList<int> m_buttons;
  QList<QAction*> m_buttonActions;  // parallel to m_buttons
  QAction* m_customizeAction = nullptr;
  QToolButton* m_customizeButton = nullptr;
  QAction* m_customizeButtonAction = nullptr;
  CToolTipCtrl* m_toolTip = nullptr;
  bool m_customizeMode = false;
  int m_pressIndex = -1;  // the button pressed to start a drag
  QPoint m_pressPos;
  int m_dropIndex = -1;  // where the marker of a drag in progress stands
};
