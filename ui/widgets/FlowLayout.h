#pragma once

#include <QLayout>
#include <QList>

// Lays its items out left to right and starts a new line where the next one would not fit, so
// that a row of chips never widens its window: its height follows its width.
class CFlowLayout : public QLayout {
 public:
  explicit CFlowLayout(QWidget* parent = nullptr, int spacing = -1);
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
  // Places the items in `rect` (only measures when `place` is false); returns the height used.
  int DoLayout(const QRect& rect, bool place) const;
  int Gap() const;

  QList<QLayoutItem*> m_items;
  int m_spacing;
};
