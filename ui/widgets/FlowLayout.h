#pragma once

#include <QLayout>
#include <QList>
#include <initializer_list>

// Lays its items out left to right and wraps to a new line where the next item would not fit:
// a bar of controls stays whole at any width instead of squeezing its controls until their texts
// are cut. An item keeps its size hint; the last item of a line may take the room left when it
// stretches horizontally (a status text).
class CFlowLayout : public QLayout {
 public:
  explicit CFlowLayout(QWidget* parent = nullptr, int spacing = 6);
  /// A widget of `parent` holding `widgets` side by side: controls that belong together (a label
  /// and its field) stay on one line.
  static QWidget* Group(QWidget* parent, std::initializer_list<QWidget*> widgets);
  ~CFlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override;
  QLayoutItem* itemAt(int index) const override;
  QLayoutItem* takeAt(int index) override;
  Qt::Orientations expandingDirections() const override;
  bool hasHeightForWidth() const override;
  int heightForWidth(int width) const override;
  QSize minimumSize() const override;
  QSize sizeHint() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in rect (when `apply`) and returns the height they take.
  int DoLayout(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> m_items;
  int m_spacing;
};
