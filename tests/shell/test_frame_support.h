#pragma once

#include <QApplication>
#include <QMenu>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "CommandTable.h"
#include "LedraVersion.h"
#include "MainFrame.h"

// Settings of the frame tests live in a folder of their own, never in the user's.
inline void IsolateFrameSettings() {
  static QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, configHome.path());
  QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, configHome.path());
}

// A frame as the application sets it up: created, with a view, and with handlers for the
// commands the application answers (New, Open, Save, Print Setup, Exit, About).
inline std::unique_ptr<CMainFrame> MakeFrame(QWidget* view = nullptr) {
  auto frame = std::make_unique<CMainFrame>();
  if (!frame->OnCreate()) return nullptr;
  frame->SetView(view ? view : new QWidget);
  using C = CCommandTable;
  for (int id : {C::ID_FILE_NEW, C::ID_FILE_OPEN, C::ID_FILE_SAVE, C::ID_FILE_PRINT_SETUP,
                 C::ID_APP_EXIT, C::ID_APP_ABOUT})
    frame->SetHandler(id, [] {});
  frame->resize(800, 600);
  return frame;
}

// An item's text as its menu shows it: the name, and after a tab the first key when the name
// carries none of its own.
inline QString ShownText(const QAction* action) {
  QString text = action->text();
  if (!text.contains(QLatin1Char('\t')) && !action->shortcut().isEmpty())
    text += QLatin1Char('\t') + action->shortcut().toString(QKeySequence::NativeText);
  return text;
}

// A menu as a person reads it: each item's text, "-" for a separator, a sub-menu's title
// followed by " >".
inline QStringList MenuTexts(const QMenu* menu) {
  QStringList texts;
  for (const QAction* action : menu->actions()) {
    if (!action->isVisible()) continue;
    if (action->isSeparator())
      texts << QStringLiteral("-");
    else if (action->menu())
      texts << action->menu()->title() + QStringLiteral(" >");
    else
      texts << ShownText(action);
  }
  return texts;
}

#define LEDRA_FRAME_TEST_MAIN(TestClass)                                               \
  int main(int argc, char** argv) {                                                    \
    IsolateFrameSettings();                                                            \
    QApplication app(argc, argv);                                                      \
    app.setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications")); \
    app.setApplicationName(QStringLiteral("Ledra " LEDRA_VERSION_SHORT));              \
    TestClass test;                                                                    \
    return QTest::qExec(&test, argc, argv);                                            \
  }
