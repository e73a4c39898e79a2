#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QApplication;
class QWidget;
class CLedraApp;

// A record line of the plain layout with a correct length field and checksum; `memberName`
// becomes the Member Name column, byte for byte.
QByteArray MakeRecordLine(int index, const QByteArray& memberName = "Ann Lee");
// Writes `count` records (index 1 on) to `path`; returns false when the file cannot be written.
bool WriteLog(const QString& path, int count, const QByteArray& memberName = "Ann Lee");

// Answers the program's modal windows (message boxes, dialogs) as a person would, from a timer
// that runs inside their event loops. Each window seen is handed to `answer`, once.
class CModalAnswerer : public QObject {
  Q_OBJECT

 public:
  explicit CModalAnswerer(std::function<void(QWidget*)> answer = {});
  ~CModalAnswerer() override;

  // Texts of the message boxes seen, and class names of every modal window seen.
  QStringList m_messages;
  QStringList m_windowClasses;

 private:
  void Poll();

  std::function<void(QWidget*)> m_answer;
  QList<QWidget*> m_answered;
  int m_timerId = 0;

 protected:
  void timerEvent(QTimerEvent* event) override;
};

// Closes a modal window the way Esc does.
void RejectModal(QWidget* window);

// Points the settings at a fresh folder of their own and sets the program's identity. Call
// before the QApplication exists.
void IsolateSettings();

// The recent-file entries of the File menu as shown: texts of the visible items from the first
// recent entry on, up to the separator after them.
QStringList RecentFileMenuTexts(CLedraApp& app);
QAction* RecentFileAction(CLedraApp& app, int index);

// Runs `tests` with a QApplication whose settings live in a temporary folder.
#define LEDRA_APP_TEST_MAIN(TestClass)       \
  int main(int argc, char** argv) {          \
    IsolateSettings();                       \
    QApplication application(argc, argv);    \
    CLedraApp::SetApplicationIdentity();     \
    TestClass tests;                         \
    return QTest::qExec(&tests, argc, argv); \
  }
