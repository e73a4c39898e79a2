#include "test_app_support.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimerEvent>
#include <cstdio>

#include "CommandTable.h"
#include "LedraApp.h"
#include "LineFormat.h"
#include "MainFrame.h"

namespace {

constexpr int kPollMs = 20;

}  // namespace

QByteArray MakeRecordLine(int index, const QByteArray& memberName) {
  QList<QByteArray> values;
  for (int field = 1; field <= 50; ++field) values.append("f" + QByteArray::number(field));
  values[1 - 1] = QByteArray::number(index);
  values[3 - 1] = "7";  // client, not 0: the plain layout
  values[6 - 1] = "2010/05/03 14:07:09";
  values[7 - 1] = "2010/05/03 15:12:18";
  values[8 - 1] = "1:05:09";
  values[9 - 1] = "00-1A-2B-3C-4D-5E";
  values[10 - 1] = "192.168.1.7";
  values[20 - 1] = memberName;
  values[31 - 1] = "31.00";  // amount
  values[38 - 1] = "0";
  QByteArray line = "#000000|";
  for (const QByteArray& value : values) line += value + "|";
  char digits[8];
  std::snprintf(digits, sizeof digits, "%06d", int(line.size()));
  line.replace(1, 6, digits);
  const unsigned checksum = uint8_t(LineChecksum(line.constData(), size_t(line.size())));
  std::snprintf(digits, sizeof digits, "%03u", checksum);
  return line + digits + "|\r\n";
}

bool WriteLog(const QString& path, int count, const QByteArray& memberName) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return false;
  for (int i = 1; i <= count; ++i) file.write(MakeRecordLine(i, memberName));
  return file.error() == QFile::NoError;
}

CModalAnswerer::CModalAnswerer(std::function<void(QWidget*)> answer)
    : m_answer(answer ? std::move(answer) : RejectModal) {
  m_timerId = startTimer(kPollMs);
}

CModalAnswerer::~CModalAnswerer() {
  killTimer(m_timerId);
}

void CModalAnswerer::timerEvent(QTimerEvent* event) {
  if (event->timerId() == m_timerId) Poll();
}

void CModalAnswerer::Poll() {
  QWidget* window = QApplication::activeModalWidget();
  if (!window || m_answered.contains(window) || !window->isVisible()) return;
  m_answered.append(window);
  m_windowClasses.append(QString::fromLatin1(window->metaObject()->className()));
  if (auto* box = qobject_cast<QMessageBox*>(window)) {
    m_messages.append(box->text() + QLatin1Char('\n') + box->informativeText());
  }
  // Answered from the event loop, not from inside this timer: an answer that opens another
  // modal window (a confirmation) would otherwise stop the timer from seeing it.
  QMetaObject::invokeMethod(
      this,
      [this, window = QPointer<QWidget>(window)] {
        if (window) m_answer(window);
      },
      Qt::QueuedConnection);
}

void RejectModal(QWidget* window) {
  QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  QApplication::sendEvent(window, &press);
  // A box without a cancel button ignores Esc; close it through its window.
  if (window->isVisible()) window->close();
}

void IsolateSettings() {
  // Lives as long as the test program; removed at its end.
  static QTemporaryDir configHome;
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome.path()));
  // The fingerprints of the logs a test opens stay out of the person's data folder.
  static QTemporaryDir dataHome;
  qputenv("XDG_DATA_HOME", QFile::encodeName(dataHome.path()));
}

QAction* RecentFileAction(CLedraApp& app, int index) {
  QMenu* fileMenu = app.GetMainWnd()->GetFileMenu();
  const QList<QAction*> actions = fileMenu->actions();
  qsizetype at = actions.indexOf(app.GetMainWnd()->GetAction(CCommandTable::ID_FILE_MRU_FILE1));
  for (int seen = 0; at >= 0 && at < actions.size() && !actions[at]->isSeparator(); ++at) {
    if (!actions[at]->isVisible()) continue;
    if (seen++ == index) return actions[at];
  }
  return nullptr;
}

QStringList RecentFileMenuTexts(CLedraApp& app) {
  QStringList texts;
  for (int i = 0; QAction* action = RecentFileAction(app, i); ++i) texts.append(action->text());
  return texts;
}
