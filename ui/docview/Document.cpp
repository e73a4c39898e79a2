/*
 * Keeps the path, title and modified flag of a document and turns a file that cannot be opened
 * into a warning. Title changes go out as titleChanged, content changes as updated with a hint.
 * CheckReadable runs the file side: ReadProblem opens and closes the file and words the cause,
 * CannotOpenText builds the message, ShowFileError shows it.
 */
#include "Document.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QFileInfo>
#include <QMessageBox>
#include <QWidget>
#include <cerrno>

#include "FileName.h"
#include "KRecordset.h"
#include "OpenFile.h"

CDocument::CDocument(QObject* parent) : QObject(parent) {}

void CDocument::SetPathName(const QString& path) {
  // Stored before SetTitle, so an override of it or a slot on titleChanged already reads the new
  // path.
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

void CDocument::ShowFileError(const QString& text) const {
  QWidget* parent = m_messageParent;
  // The QPointer reads null once its widget is destroyed; a hidden parent is passed over too.
  if (parent == nullptr || !parent->isVisible()) parent = QApplication::activeWindow();
  QMessageBox::warning(parent, QApplication::applicationName(), text);
}

QString CDocument::ReadProblem(const QString& path, uint64_t* size) {
  const auto cause = [](int error) { return QString::fromStdString(LoadErrorText(error)); };
  struct stat info {};
  int error = 0;
  const int fd = OpenRegularFile(FileNameToBytes(path).constData(), error, &info);
  if (fd < 0) return cause(error);
  ::close(fd);
  if (size != nullptr) *size = static_cast<uint64_t>(info.st_size);
  return QString();
}

QString CDocument::CannotOpenText(const QString& path, const QString& cause) {
  QString sentence = cause;
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  // Both texts go into one arg() call, so a "%2" inside the file name is not replaced by the
  // cause.
  return tr("Cannot open the file \"%1\".\n%2.").arg(PrintableFileName(path), sentence);
}

bool CDocument::CheckReadable(const QString& path, uint64_t* size) const {
  const QString problem = ReadProblem(path, size);
  if (problem.isEmpty()) return true;
  ShowFileError(CannotOpenText(path, problem));
  return false;
}
