#pragma once

// The Qt tests' counterpart of tests/data/ScratchFolder.h: a fresh folder under $TMPDIR named
// after the test program, its process id, the test function and its data row, so that test
// programs run side by side never touch each other's files. Made when the test function makes
// it (in init() or in the function), removed with it unless the function failed: then it is
// kept and named.
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTest>
#include <filesystem>
#include <system_error>

class CScratchFolder {
 public:
  CScratchFolder()
      : m_dir(QDir::tempPath() + QLatin1Char('/') + Name() + QStringLiteral("-XXXXXX")) {
    m_dir.setAutoRemove(false);  // removed by its bytes: a name may be no UTF-8
  }
  ~CScratchFolder() {
    if (!m_dir.isValid()) return;
    if (QTest::currentTestFailed()) {
      qInfo().noquote() << "Files of the failed test kept in" << m_dir.path();
      return;
    }
    std::error_code ignored;
    std::filesystem::remove_all(QFile::encodeName(m_dir.path()).toStdString(), ignored);
  }
  CScratchFolder(const CScratchFolder&) = delete;
  CScratchFolder& operator=(const CScratchFolder&) = delete;

  bool isValid() const { return m_dir.isValid(); }
  QString path() const { return m_dir.path(); }
  QString filePath(const QString& name) const { return m_dir.filePath(name); }

 private:
  // Letters, digits, '-', '_' and '.' as they are, anything else (the blanks of a row's name)
  // as '_'; cut short enough that a socket's path in the folder fits its address.
  static QString Name() {
    QString name = QStringLiteral("ledra-%1-%2")
                       .arg(QCoreApplication::applicationPid())
                       .arg(QCoreApplication::applicationName());
    if (const char* function = QTest::currentTestFunction())
      name += QLatin1Char('-') + QString::fromUtf8(function);
    if (const char* row = QTest::currentDataTag())
      name += QLatin1Char('-') + QString::fromUtf8(row);
    for (QChar& c : name) {
      const bool plain = (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') ||
                         (c >= u'0' && c <= u'9') || c == u'-' || c == u'_' || c == u'.';
      if (!plain) c = u'_';
    }
    return name.left(64);
  }

  QTemporaryDir m_dir;
};
