#pragma once

#include <QLineEdit>
#include <QStandardItemModel>
#include <QWidget>

#include "ImageList.h"
#include "KListCtrl.h"
#include "WidgetTestSupport.h"

namespace WidgetTest {

// Colours that tell the palette's groups apart: the list must draw with the Active ones even
// while it has no focus or its window is inactive. Tests make it the application's palette
// before any widget exists, as a system palette would be.
inline QPalette TestPalette() {
  QPalette palette;
  palette.setColor(QPalette::Active, QPalette::Base, QColor(255, 255, 255));
  palette.setColor(QPalette::Inactive, QPalette::Base, QColor(250, 250, 225));
  palette.setColor(QPalette::Active, QPalette::Text, QColor(0, 0, 0));
  palette.setColor(QPalette::Inactive, QPalette::Text, QColor(60, 60, 60));
  palette.setColor(QPalette::Active, QPalette::Highlight, QColor(48, 140, 198));
  palette.setColor(QPalette::Inactive, QPalette::Highlight, QColor(200, 200, 200));
  palette.setColor(QPalette::Active, QPalette::HighlightedText, QColor(255, 255, 255));
  palette.setColor(QPalette::Inactive, QPalette::HighlightedText, QColor(0, 0, 0));
  return palette;
}

inline const std::vector<QColor>& ImageColors() {
  static const std::vector<QColor> colors = {QColor(0, 160, 0), QColor(128, 128, 128),
                                             QColor(200, 0, 0)};
  return colors;
}

// A list in a window whose line edit holds the focus; rows carry image index row % 3 and
// the text "r<row>c<column>" unless a test sets its own.
struct ListFixture {
  explicit ListFixture(int rows, const QList<int>& widths, QSize listSize = QSize(420, 300)) {
    model.setColumnCount(static_cast<int>(widths.size()));
    model.setRowCount(rows);
    for (int row = 0; row < rows; ++row) {
      for (int column = 0; column < widths.size(); ++column) {
        model.setData(model.index(row, column), QString("r%1c%2").arg(row).arg(column));
      }
      model.setData(model.index(row, 0), row % 3, Qt::DecorationRole);
    }
    images.Add(MakeStrip(ImageColors()), QColor(ListColors::kImageMask));
    list.setParent(&window);
    list.setModel(&model);
    list.SetImageList(&images);
    for (int column = 0; column < widths.size(); ++column) {
      list.SetColumnWidth(column, widths[column]);
    }
    list.setGeometry(QRect(QPoint(0, 0), listSize));
    focusHolder.setParent(&window);
    focusHolder.setGeometry(0, listSize.height(), 100, 20);
    window.resize(listSize.width(), listSize.height() + 20);
    window.show();
    focusHolder.setFocus();
  }

  QImage GrabRows() { return Grab(*list.viewport()); }
  int RowTop(int row) const { return (row - list.verticalScrollBar()->value()) * RowHeight(); }
  int RowHeight() const { return list.GetRowHeight(); }
  QColor Window() const { return TestPalette().color(QPalette::Active, QPalette::Base); }
  QColor Highlight() const { return TestPalette().color(QPalette::Active, QPalette::Highlight); }
  void Select(int row) {
    list.selectionModel()->select(model.index(row, 0),
                                  QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
  }

  QWidget window;
  QStandardItemModel model;
  CImageList images;
  CKListCtrl list;
  QLineEdit focusHolder;
};

}  // namespace WidgetTest
