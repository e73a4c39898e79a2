// The main window as an auditor meets it on a small screen: the dockable windows share one area
// below the list and show their columns, the filter and find bars wrap instead of cutting their
// controls, the selected row stays in view as windows open and close, every window is listed in
// the bar menu, an access key leads to one place only, and every text of the docks and bars
// reads well under a dark palette too.
#include <QAbstractButton>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTreeView>
#include <QtTest>
#include <memory>

#include "AboutDlg.h"
#include "CommandLineInfo.h"
#include "CommandTable.h"
#include "ElidingLabel.h"
#include "FilterBar.h"
#include "FindBar.h"
#include "GoToDlg.h"
#include "LedraApp.h"
#include "LedraView.h"
#include "LineInspector.h"
#include "ListCommands.h"
#include "MainFrame.h"
#include "MenuBar.h"
#include "QtScratchFolder.h"
#include "SingleDocTemplate.h"
#include "SortDlg.h"
#include "StatusBar.h"
#include "TextContrast.h"
#include "TimelineBar.h"
#include "ToolBarsCustomizeDialog.h"
#include "TotalsBar.h"
#include "TotalsView.h"
#include "test_app_support.h"

namespace {

using C = CCommandTable;
constexpr int kWaitMs = 10000;
constexpr QSize kSmallScreen(1200, 750);

// A dark desktop palette: light text on dark backgrounds.
QPalette DarkPalette() {
  QPalette palette;
  for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
    palette.setColor(group, QPalette::Base, QColor(35, 38, 41));
    palette.setColor(group, QPalette::AlternateBase, QColor(42, 46, 50));
    palette.setColor(group, QPalette::Window, QColor(49, 54, 59));
    palette.setColor(group, QPalette::Button, QColor(49, 54, 59));
    palette.setColor(group, QPalette::Text, QColor(239, 240, 241));
    palette.setColor(group, QPalette::WindowText, QColor(239, 240, 241));
    palette.setColor(group, QPalette::ButtonText, QColor(252, 252, 252));
    palette.setColor(group, QPalette::Highlight, QColor(61, 174, 233));
    palette.setColor(group, QPalette::HighlightedText, QColor(20, 20, 20));
    palette.setColor(group, QPalette::Light, QColor(90, 96, 102));
    palette.setColor(group, QPalette::Dark, QColor(20, 22, 24));
  }
  return palette;
}

// The colour most pixels of `area` have: the background behind its text.
QColor Background(const QImage& image, const QRect& area) {
  QHash<QRgb, int> counts;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x) ++counts[image.pixel(x, y)];
  QRgb most = 0;
  int best = -1;
  for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
    if (it.value() > best) {
      best = it.value();
      most = it.key();
    }
  }
  return QColor(most);
}

// The best contrast any pixel of `area` has against `back`: that of the text's solid strokes.
double InkContrast(const QImage& image, const QRect& area, const QColor& back) {
  double best = 1.0;
  const QRect inside = area & image.rect();
  for (int y = inside.top(); y <= inside.bottom(); ++y)
    for (int x = inside.left(); x <= inside.right(); ++x)
      best = qMax(best, TextContrast::Ratio(QColor(image.pixel(x, y)), back));
  return best;
}

// The access key of a text ("&Find:" gives 'f'); none for a text without one.
QChar AccessKey(const QString& text) {
  for (qsizetype i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != QLatin1Char('&')) continue;
    if (text[i + 1] == QLatin1Char('&')) {
      ++i;
      continue;
    }
    return text[i + 1].toLower();
  }
  return {};
}

// The texts whose access key Alt+letter reaches, of the shown widgets of `root`'s window below
// `root`: labels with a buddy, buttons, check boxes, radio buttons, group boxes and tabs. Keyed by
// where they are, so that a widget met twice counts once.
QMap<QString, QString> AccessTexts(const QWidget* root) {
  QMap<QString, QString> texts;
  const auto add = [&texts](const QWidget* widget, int item, const QString& text) {
    if (!AccessKey(text).isNull())
      texts.insert(QString::number(quintptr(widget)) + QLatin1Char('/') + QString::number(item),
                   text);
  };
  for (const QWidget* widget : root->findChildren<QWidget*>()) {
    if (!widget->isVisible() || widget->window() != root->window()) continue;
    if (const auto* label = qobject_cast<const QLabel*>(widget); label && label->buddy())
      add(widget, 0, label->text());
    else if (const auto* button = qobject_cast<const QAbstractButton*>(widget))
      add(widget, 0, button->text());
    else if (const auto* group = qobject_cast<const QGroupBox*>(widget))
      add(widget, 0, group->title());
    else if (const auto* tabs = qobject_cast<const QTabBar*>(widget))
      for (int i = 0; i < tabs->count(); ++i) add(widget, i, tabs->tabText(i));
  }
  return texts;
}

// "x: A and B" for every key that two of `texts` share.
QStringList SharedKeys(const QStringList& texts) {
  QMap<QChar, QStringList> owners;
  for (const QString& text : texts) owners[AccessKey(text)] << text;
  QStringList shared;
  for (auto it = owners.cbegin(); it != owners.cend(); ++it)
    if (it.value().size() > 1) shared << QString(it.key()) + ": " + it.value().join(" and ");
  return shared;
}

// The controls a person reads or clicks in a bar, leaves of the widget tree.
QList<QWidget*> Controls(QWidget* bar) {
  QList<QWidget*> controls;
  for (QWidget* widget : bar->findChildren<QWidget*>()) {
    if (!widget->isVisible()) continue;
    const bool control = qobject_cast<QLabel*>(widget) || qobject_cast<QComboBox*>(widget) ||
                         qobject_cast<QLineEdit*>(widget) ||
                         qobject_cast<QAbstractSpinBox*>(widget) ||
                         (qobject_cast<QAbstractButton*>(widget) &&
                          !qobject_cast<QLineEdit*>(widget->parentWidget()));
    const bool inner = qobject_cast<QAbstractSpinBox*>(widget->parentWidget()) ||
                       qobject_cast<QComboBox*>(widget->parentWidget());
    if (control && !inner) controls << widget;
  }
  return controls;
}

}  // namespace

class TestAppWindow : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void cleanup();

  void docks_share_one_area_below_the_list();
  void bars_wrap_without_cutting_a_control_data();
  void bars_wrap_without_cutting_a_control();
  void selected_row_stays_in_view_as_docks_change();
  void bar_list_names_every_dockable_window();
  void access_keys_of_the_window_lead_to_one_place();
  void access_keys_of_the_dialogs_lead_to_one_place();
  void texts_of_docks_and_bars_read_well_data();
  void texts_of_docks_and_bars_read_well();
  void status_panes_never_widen_the_window();

 private:
  CMainFrame& Frame() { return *m_app->GetDocTemplate()->GetFrame(); }
  CLedraView& View() { return *m_app->GetDocTemplate()->GetView(); }
  QList<QDockWidget*> Docks() {
    return Frame().findChildren<QDockWidget*>(Qt::FindDirectChildrenOnly);
  }
  QDockWidget* Inspector() {
    return m_app->GetDocTemplate()->GetListCommands()->GetInspectorDock();
  }
  // Shows every dockable window as its command does, and waits for the totals.
  void ShowEveryDock();
  void Settle() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }

  std::unique_ptr<CScratchFolder> m_folder;
  std::unique_ptr<CLedraApp> m_app;
};

void TestAppWindow::init() {
  QSettings().clear();
  m_folder = std::make_unique<CScratchFolder>();
  const QString log = m_folder->filePath("shop.log");
  QVERIFY(QFile::copy(QStringLiteral(LEDRA_SAMPLE_LOG), log));
  m_app = std::make_unique<CLedraApp>();
  QVERIFY(m_app->InitInstance(CCommandLineInfo()));
  Frame().showNormal();
  Frame().resize(kSmallScreen);
  QVERIFY(QTest::qWaitForWindowExposed(&Frame()));
  QSignalSpy opened(m_app->GetDocTemplate(), &CSingleDocTemplate::documentOpened);
  QVERIFY(m_app->OpenDocumentFile(log));
  QVERIFY(opened.wait(kWaitMs));
}

void TestAppWindow::cleanup() {
  QApplication::setPalette(QPalette());
  if (m_app->GetMainWnd()) m_app->GetMainWnd()->close();
  m_app->ExitInstance();
  m_app.reset();
  m_folder.reset();
}

void TestAppWindow::ShowEveryDock() {
  CTotalsView& totals = m_app->GetDocTemplate()->GetTotalsBar()->GetTotalsView();
  QSignalSpy totalsShown(&totals, &CTotalsView::totalsShown);
  Frame().ShowProblems();
  for (const int id : {C::ID_VIEW_TOTALS, C::ID_VIEW_TIMELINE})
    if (!Frame().GetAction(id)->isChecked()) Frame().GetAction(id)->trigger();
  Frame().GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  QVERIFY(totalsShown.size() > 0 || totalsShown.wait(kWaitMs));
  Settle();
}

void TestAppWindow::docks_share_one_area_below_the_list() {
  ShowEveryDock();
  QDockWidget* problems = Frame().GetProblemsDock();
  const QList<QDockWidget*> docks = Docks();
  QCOMPARE(docks.size(), 4);
  for (QDockWidget* dock : docks) {
    QVERIFY2(!dock->isHidden(), qPrintable(dock->windowTitle()));
    QCOMPARE(Frame().dockWidgetArea(dock), Qt::BottomDockWidgetArea);
    if (dock != problems) QVERIFY(Frame().tabifiedDockWidgets(problems).contains(dock));
  }
  // The list keeps the whole width and a good part of the height.
  CKListCtrl& list = View().GetListCtrl();
  QCOMPARE(View().width(), Frame().width());
  QVERIFY2(list.viewport()->height() >= 10 * list.GetRowHeight(),
           qPrintable(QString::number(list.viewport()->height())));

  // Every column of Problems shows whole, the Detail column with room for its texts.
  problems->raise();
  Settle();
  auto* view = qobject_cast<QTreeView*>(problems->widget());
  QVERIFY(view);
  const QHeaderView* header = view->header();
  const int room = view->viewport()->width();
  for (int column = 0; column < header->count(); ++column) {
    const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
    const int left = header->sectionViewportPosition(column);
    const int width = header->sectionSize(column);
    QVERIFY2(left >= 0 && left + std::min(width, 300) <= room, qPrintable(caption));
    QVERIFY2(width > header->fontMetrics().horizontalAdvance(caption), qPrintable(caption));
  }
  QVERIFY(header->sectionSize(header->count() - 1) >= 400);
  QCOMPARE(view->model()->headerData(header->count() - 1, Qt::Horizontal).toString(),
           QStringLiteral("Detail"));
}

void TestAppWindow::bars_wrap_without_cutting_a_control_data() {
  QTest::addColumn<int>("width");
  QTest::addColumn<bool>("totalsAtTheSide");
  QTest::newRow("1024 pixels, the windows docked below") << 1024 << false;
  QTest::newRow("1024 pixels, Totals docked beside the list") << 1024 << true;
  QTest::newRow("800 pixels") << 800 << false;
}

void TestAppWindow::bars_wrap_without_cutting_a_control() {
  QFETCH(int, width);
  QFETCH(bool, totalsAtTheSide);
  Frame().resize(width, kSmallScreen.height());
  ShowEveryDock();
  if (totalsAtTheSide) {
    CTotalsBar* totals = m_app->GetDocTemplate()->GetTotalsBar();
    Frame().addDockWidget(Qt::RightDockWidgetArea, totals);
    totals->show();
    Frame().resizeDocks({totals}, {width / 2}, Qt::Horizontal);
  }
  View().ShowFilterBar();
  View().ShowFindBar();
  Settle();
  for (QWidget* bar :
       {static_cast<QWidget*>(View().GetFilterBar()), static_cast<QWidget*>(View().GetFindBar())}) {
    QVERIFY(bar->isVisible());
    const QList<QWidget*> controls = Controls(bar);
    QVERIFY(controls.size() >= 8);
    for (QWidget* control : controls) {
      const QRect place(control->mapTo(bar, QPoint(0, 0)), control->size());
      const QString name = control->metaObject()->className() + QStringLiteral(" ") +
                           control->property("text").toString();
      QVERIFY2(bar->rect().contains(place), qPrintable(name));
      // Not squeezed below what shows its text whole.
      const int needed = std::max(control->minimumSizeHint().width(), control->minimumWidth());
      QVERIFY2(control->width() >= needed, qPrintable(name + QStringLiteral(" is cut")));
      for (QWidget* other : controls) {
        if (other == control || other->isAncestorOf(control) || control->isAncestorOf(other))
          continue;
        const QRect otherPlace(other->mapTo(bar, QPoint(0, 0)), other->size());
        QVERIFY2(!place.intersects(otherPlace),
                 qPrintable(name + QStringLiteral(" overlaps ") + other->metaObject()->className() +
                            QStringLiteral(" ") + other->property("text").toString()));
      }
    }
  }
}

void TestAppWindow::selected_row_stays_in_view_as_docks_change() {
  CKListCtrl& list = View().GetListCtrl();
  Settle();
  // The last row the list shows whole, before any window opens below it.
  const int row = list.viewport()->height() / list.GetRowHeight() - 1;
  QVERIFY(row > 10);
  QVERIFY(View().SelectRecord(View().RecordOfRow(ShownRow(row))));
  const auto inView = [&list] {
    const QRect place = list.visualRect(list.currentIndex());
    return place.isValid() && list.viewport()->rect().contains(place);
  };
  QVERIFY(inView());
  QDockWidget* inspector = Inspector();
  Frame().GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  Settle();
  QVERIFY(inspector->isVisible());
  QVERIFY2(inView(), "opening a window below the list");
  Frame().resizeDocks({inspector}, {Frame().height() / 2}, Qt::Vertical);
  Settle();
  QVERIFY2(inView(), "making the window taller");
  inspector->close();
  Settle();
  QVERIFY2(inView(), "closing it");
  QCOMPARE(View().GetSelectedRow().value(), row);
}

void TestAppWindow::bar_list_names_every_dockable_window() {
  // Windows brought to the front in another order than they were made keep their place.
  ShowEveryDock();
  Frame().GetProblemsDock()->raise();
  Settle();
  QMenu* view = Frame().GetFrameMenus().at(2);
  QMenu* bars = view->actions().constFirst()->menu();
  QVERIFY(bars);
  emit bars->aboutToShow();
  QStringList texts;
  for (const QAction* action : bars->actions())
    texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
  QCOMPARE(texts, QStringList({"Standard", "Problems", "Line Inspector", "Totals", "Timeline", "-",
                               "Customize..."}));
  // Each entry shows its closed window in front of the others that share its area.
  m_app->GetDocTemplate()->GetTotalsBar()->close();
  m_app->GetDocTemplate()->GetTimelineBar()->close();
  Settle();
  for (QAction* action : bars->actions()) {
    if (action->text() != QStringLiteral("Totals") && action->text() != QStringLiteral("Timeline"))
      continue;
    action->trigger();
    Settle();
    QDockWidget* dock = nullptr;
    for (QDockWidget* candidate : Docks())
      if (candidate->windowTitle() == action->text()) dock = candidate;
    QVERIFY(dock);
    QVERIFY2(!dock->widget()->visibleRegion().isEmpty(), qPrintable(action->text()));
  }
}

void TestAppWindow::access_keys_of_the_window_lead_to_one_place() {
  ShowEveryDock();
  View().ShowFilterBar();
  View().ShowFindBar();
  Settle();
  // The menu bar's titles, then the shown widgets; docks that share an area show one at a time,
  // so each is looked at in front.
  QMap<QString, QString> texts;
  const QList<QAction*> menus = Frame().GetMenuBar()->GetMenuBar()->actions();
  for (qsizetype i = 0; i < menus.size(); ++i)
    texts.insert(QStringLiteral("menu/") + QString::number(i), menus[i]->text());
  for (QDockWidget* dock : Docks()) {
    dock->raise();
    Settle();
    texts.insert(AccessTexts(&Frame()));
  }
  QVERIFY(texts.size() >= 4 + 10);
  const QStringList shared = SharedKeys(texts.values());
  QVERIFY2(shared.isEmpty(), qPrintable(shared.join("; ")));

  // With the keyboard in the find bar, Alt+F still opens the File menu.
  QLineEdit* find = View().GetFindBar()->GetTextEdit();
  find->setFocus();
  QTRY_VERIFY(find->hasFocus());
  QTest::keyClick(find, Qt::Key_F, Qt::AltModifier);
  QTRY_COMPARE(QApplication::activePopupWidget(),
               static_cast<QWidget*>(Frame().GetFrameMenus().at(0)));
  QApplication::activePopupWidget()->close();
}

void TestAppWindow::access_keys_of_the_dialogs_lead_to_one_place() {
  QList<std::shared_ptr<QDialog>> dialogs;
  dialogs << std::make_shared<CGoToDlg>(&View(), &Frame());
  dialogs << std::make_shared<CSortDlg>(&View(), 0, &Frame());
  dialogs << std::make_shared<CAboutDlg>(&Frame());
  for (const auto& dialog : dialogs) {
    dialog->show();
    QVERIFY(QTest::qWaitForWindowExposed(dialog.get()));
    const QStringList shared = SharedKeys(AccessTexts(dialog.get()).values());
    QVERIFY2(shared.isEmpty(), qPrintable(dialog->windowTitle() + ": " + shared.join("; ")));
    dialog->close();
  }
  // The Customize dialog, page by page: only the page shown takes keys.
  Frame().GetAction(C::ID_VIEW_CUSTOMIZE)->trigger();
  CToolBarsCustomizeDialog* customize = Frame().GetCustomizeDialog();
  QVERIFY(customize);
  QVERIFY(QTest::qWaitForWindowExposed(customize));
  auto* pages = customize->findChild<QTabWidget*>();
  QVERIFY(pages);
  for (int page = 0; page < pages->count(); ++page) {
    pages->setCurrentIndex(page);
    Settle();
    const QStringList shared = SharedKeys(AccessTexts(customize).values());
    QVERIFY2(shared.isEmpty(), qPrintable(pages->tabText(page) + ": " + shared.join("; ")));
  }
  customize->close();
}

void TestAppWindow::texts_of_docks_and_bars_read_well_data() {
  QTest::addColumn<bool>("dark");
  QTest::newRow("dark palette") << true;
  QTest::newRow("light palette") << false;
}

void TestAppWindow::texts_of_docks_and_bars_read_well() {
  QFETCH(bool, dark);
  if (dark) QApplication::setPalette(DarkPalette());
  ShowEveryDock();
  // A bad line: the inspector shows its mismatch in colour.
  QVERIFY(View().SelectNextProblem(true));
  Frame().GetAction(C::ID_VIEW_INSPECT_LINE)->trigger();
  Settle();

  QStringList unreadable;
  const auto check = [&unreadable](const QImage& image, const QRect& area, const QString& what) {
    const QColor back = Background(image, area);
    const double contrast = InkContrast(image, area, back);
    if (contrast < TextContrast::kMinimumRatio)
      unreadable << QStringLiteral("%1 (%2 on %3: %4)")
                        .arg(what, QString::number(contrast, 'f', 2), back.name())
                        .arg(area.width());
  };
  const auto checkTexts = [&](const QImage& image, QWidget* within) {
    for (QWidget* widget : within->findChildren<QWidget*>()) {
      if (!widget->isVisible() || widget->visibleRegion().isEmpty()) continue;
      QString text;
      if (const auto* label = qobject_cast<QLabel*>(widget))
        text = label->text();
      else if (const auto* box = qobject_cast<QCheckBox*>(widget))
        text = box->text();
      else if (const auto* radio = qobject_cast<QRadioButton*>(widget))
        text = radio->text();
      if (text.isEmpty()) continue;
      const QRect area(widget->mapTo(&Frame(), QPoint(0, 0)), widget->size());
      check(image, area.adjusted(1, 1, -1, -1), text.left(30));
    }
  };

  for (QDockWidget* dock : Docks()) {
    dock->raise();
    Settle();
    const QImage image = Frame().grab().toImage().convertToFormat(QImage::Format_RGB32);
    // The title above the window's contents.
    const QPoint topLeft = dock->mapTo(&Frame(), QPoint(0, 0));
    check(image, QRect(topLeft, QSize(dock->width(), dock->widget()->y())).adjusted(2, 1, -40, -1),
          dock->windowTitle() + QStringLiteral(" title"));
    checkTexts(image, dock);
    // The tabs of the windows that share the area.
    for (QTabBar* tabs : Frame().findChildren<QTabBar*>(Qt::FindDirectChildrenOnly)) {
      if (!tabs->isVisible()) continue;
      for (int i = 0; i < tabs->count(); ++i)
        check(image,
              QRect(tabs->mapTo(&Frame(), tabs->tabRect(i).topLeft()), tabs->tabRect(i).size())
                  .adjusted(3, 3, -3, -3),
              tabs->tabText(i) + QStringLiteral(" tab"));
    }
  }

  // The amount of the largest group on its full-length bar.
  m_app->GetDocTemplate()->GetTotalsBar()->raise();
  Settle();
  QTableView& table = m_app->GetDocTemplate()->GetTotalsBar()->GetTotalsView().GetTable();
  const QImage image = Frame().grab().toImage().convertToFormat(QImage::Format_RGB32);
  int checkedBars = 0;
  for (int row = 0; row < table.model()->rowCount(); ++row) {
    const QModelIndex amount = table.model()->index(row, CTotalsModel::kAmount);
    if (amount.data(CTotalsModel::kBarRole).toDouble() < 1.0) continue;
    QRect cell = table.visualRect(amount);
    cell.moveTopLeft(table.viewport()->mapTo(&Frame(), cell.topLeft()));
    check(image, cell.adjusted(4, 4, -4, -4), QStringLiteral("largest amount on its bar"));
    ++checkedBars;
  }
  QVERIFY(checkedBars >= 1);

  // The bars: the menu titles and the status bar's panes.
  QMenuBar* menus = Frame().GetMenuBar()->GetMenuBar();
  for (QAction* menu : menus->actions()) {
    const QRect place = menus->actionGeometry(menu);
    check(image, QRect(menus->mapTo(&Frame(), place.topLeft()), place.size()), menu->text());
  }
  checkTexts(image, Frame().GetStatusBar());
  QVERIFY2(unreadable.isEmpty(), qPrintable(unreadable.join("\n")));
}

// The window's minimum width never depends on a text: with a filter on and every pane of the
// status bar at its longest, the window narrows as far as with the panes empty, and the panes
// shorten their texts instead.
void TestAppWindow::status_panes_never_widen_the_window() {
  CStatusBar* statusBar = Frame().GetStatusBar();
  QList<QLabel*> panes;
  for (QLabel* label : statusBar->findChildren<QLabel*>())
    if (label->objectName() != QStringLiteral("indicator")) panes << label;
  QVERIFY(panes.size() >= 6);  // message, counts, amount, state, changes, integrity
  // Every pane shown, as empty: the least width, which a text must not change.
  const auto showAll = [&panes](const QString& text) {
    for (QLabel* pane : panes) {
      pane->setText(text);
      pane->show();
    }
  };
  showAll(QString());
  Settle();
  const int least = Frame().minimumSizeHint().width();
  QVERIFY(least <= 640);

  // A filter's count and amount as the window shows them (the others as the log has them), then
  // every pane at its longest.
  FilterSpec spec;
  spec.text = QStringLiteral("Lee");
  View().SetFilterSpec(spec);
  auto* count = statusBar->findChild<QLabel*>(QStringLiteral("FilterCount"));
  QVERIFY(count != nullptr);
  QTRY_VERIFY_WITH_TIMEOUT(count->text().contains(QStringLiteral(" of ")), kWaitMs);
  QVERIFY(Frame().minimumSizeHint().width() <= least);
  const QString longest =
      QStringLiteral("a-very-long-log-file-name-of-a-billing-station.log: ").repeated(6);
  showAll(longest);
  statusBar->SetIdleText(longest);
  Settle();
  QCOMPARE(Frame().minimumSizeHint().width(), least);
  QCOMPARE(statusBar->minimumSizeHint().width() <= least, true);
  Frame().resize(least, kSmallScreen.height());
  Settle();
  QCOMPARE(Frame().width(), least);
  // Nor does the find bar's status.
  View().ShowFindBar();
  View().GetFindBar()->SetStatus(QString());
  Settle();
  const int withFindBar = Frame().minimumSizeHint().width();
  View().GetFindBar()->SetStatus(longest);
  Settle();
  QCOMPARE(Frame().minimumSizeHint().width(), withFindBar);
  View().GetFindBar()->hide();
  Settle();
  // Each pane shows the start of its text, shortened, inside the bar.
  for (QLabel* pane : panes) {
    const QRect place(pane->mapTo(statusBar, QPoint(0, 0)), pane->size());
    QVERIFY2(statusBar->rect().contains(place), qPrintable(pane->objectName()));
    const auto* eliding = qobject_cast<CElidingLabel*>(pane);
    QVERIFY2(eliding != nullptr, qPrintable(pane->objectName()));
    QVERIFY(eliding->ShownText().size() < longest.size());
    QVERIFY(eliding->ShownText().endsWith(QChar(0x2026)));
  }
}

LEDRA_APP_TEST_MAIN(TestAppWindow)
#include "test_app_window.moc"
