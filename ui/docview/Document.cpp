#include "Document.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <cerrno>
#include <cstring>

CDocument::CDocument(QObject* parent) : QObject(parent) {}

void CDocument::SetPathName(const QString& path) {
  m_pathName = path;
  SetTitle(QFileInfo(path).fileName());
}

void CDocument::SetTitle(const QString& title) {
  m_title = title;
  emit titleChanged(m_title);
}

bool CDocument::OnNewDocument() {
  m_pathName.clear();
  m_modified = false;
  SetTitle(QString());
  return true;
}

void CDocument::UpdateAllViews(int hint) {
  emit updated(hint);
}

QString CDocument::ReadProblem(const QString& path) {
  // Open it as the loader will, so that the cause is the system's own.
  const QByteArray name = QFile::encodeName(path);
  const int fd = ::open(name.constData(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  struct stat info {};
  const int statResult = ::fstat(fd, &info);
  const int statError = errno;
  ::close(fd);
  if (statResult != 0) return QString::fromLocal8Bit(std::strerror(statError));
  if (S_ISDIR(info.st_mode)) return QString::fromLocal8Bit(std::strerror(EISDIR));
  return QString();
}

bool CDocument::CheckReadable(const QString& path, QWidget* owner) {
  const QString problem = ReadProblem(path);
  if (problem.isEmpty()) return true;
  QMessageBox::warning(owner != nullptr ? owner : QApplication::activeWindow(),
                       QApplication::applicationName(),
                       tr("Cannot open the file \"%1\".\n%2.").arg(path, problem));
  return false;
}
