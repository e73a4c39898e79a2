#include "SettingsFile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>

#include "FileName.h"
#include "OpenFile.h"

namespace {

// Settings are a few kilobytes; a file far larger is something else.
constexpr qint64 kLargestSettings = 4 << 20;

std::unique_ptr<QTemporaryDir>& SessionFolder() {
  static std::unique_ptr<QTemporaryDir> folder;
  return folder;
}

// Where the settings were to be, while the session's folder stands in.
QString& UserFolder() {
  static QString folder;
  return folder;
}

// What QSettings writes: group lines and key=value lines, nothing else (it writes no comments,
// and a usage log's lines begin with "#").
bool HoldsOnlySettings(const QByteArray& bytes) {
  static const QRegularExpression kGroup(QStringLiteral("^\\[[^\\]\\r\\n]*\\]\\r?$"));
  static const QRegularExpression kKey(QStringLiteral("^[A-Za-z0-9%_.\\\\/ -]+=.*$"));
  for (const QByteArray& line : bytes.split('\n')) {
    if (line.trimmed().isEmpty()) continue;
    const QString text = QString::fromLatin1(line);
    if (!kGroup.match(text).hasMatch() && !kKey.match(text).hasMatch()) return false;
  }
  return true;
}

}  // namespace

namespace {

QString SettingsFolder() {
  // A QSettings of a name nobody uses tells the folder without reading the real file.
  const QString probeOrganization =
      QStringLiteral("ledra-settings-probe-%1").arg(QCoreApplication::applicationPid());
  const QString probe = QSettings(QSettings::NativeFormat, QSettings::UserScope, probeOrganization,
                                  QStringLiteral("x"))
                            .fileName();
  return QFileInfo(QFileInfo(probe).absolutePath()).absolutePath();
}

}  // namespace

QString CSettingsFile::Path() {
  return SettingsFolder() + QLatin1Char('/') + QCoreApplication::organizationName() +
         QLatin1Char('/') + QCoreApplication::applicationName() + QStringLiteral(".conf");
}

QString CSettingsFile::Problem(const QString& path) {
  const QByteArray name = QFile::encodeName(path);
  struct stat info;
  int error = 0;
  const int fd = OpenRegularFile(name.constData(), error, &info);
  if (fd < 0) {
    // None yet is fine; a link to nowhere would make its target.
    struct stat link;
    if (error == ENOENT && ::lstat(name.constData(), &link) != 0) return {};
    return QString::fromStdString(LoadErrorText(error));
  }
  QByteArray bytes;
  if (info.st_size <= kLargestSettings) {
    bytes.resize(qsizetype(info.st_size));
    qsizetype done = 0;
    while (done < bytes.size()) {
      const ssize_t got = ::read(fd, bytes.data() + done, size_t(bytes.size() - done));
      if (got <= 0) break;
      done += got;
    }
    bytes.truncate(done);
  }
  ::close(fd);
  if (info.st_size > kLargestSettings || !HoldsOnlySettings(bytes))
    return QStringLiteral("not a settings file of this program");
  return {};
}

bool CSettingsFile::Check() {
  if (SessionFolder()) return false;
  const QString path = Path();
  const QString problem = Problem(path);
  if (problem.isEmpty()) return true;
  UserFolder() = SettingsFolder();
  auto folder = std::make_unique<QTemporaryDir>();
  // Without a folder of its own the session writes nowhere rather than over the file.
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                     folder->isValid() ? folder->path() : QStringLiteral("/dev/null/ledra"));
  std::fprintf(
      stderr, "ledra: %s: %s; it is left as it is, and the settings last only this session\n",
      PrintableFileName(path).toLocal8Bit().constData(), problem.toLocal8Bit().constData());
  SessionFolder() = std::move(folder);
  return false;
}

void CSettingsFile::Release() {
  if (!SessionFolder()) return;
  QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, UserFolder());
  SessionFolder().reset();
}
