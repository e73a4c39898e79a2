#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>

namespace {

constexpr QLatin1Char kSeparator('/');
const QLatin1String kEllipsis("/...");

// Compares files, not spellings: a link and its target, or "a/../b" and "b", are the same file.
QString CanonicalOf(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QFileInfo(path).absoluteFilePath()) : canonical;
}

}  // namespace

CRecentFileList::CRecentFileList(const QString& section, const QString& entryFormat, int size,
                                 int maxDisplayLength)
    : m_strSectionName(section),
      m_strEntryFormat(entryFormat),
      m_nSize(size),
      m_nMaxDisplayLength(maxDisplayLength) {}

void CRecentFileList::Add(const QString& path) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString canonical = CanonicalOf(absolute);
  for (qsizetype i = m_arrNames.size() - 1; i >= 0; --i) {
    if (CanonicalOf(m_arrNames[i]) == canonical) m_arrNames.removeAt(i);
  }
  m_arrNames.prepend(absolute);
  while (m_arrNames.size() > m_nSize) m_arrNames.removeLast();
}

void CRecentFileList::Remove(int index) {
  if (index >= 0 && index < m_arrNames.size()) m_arrNames.removeAt(index);
}

QString CRecentFileList::GetDisplayName(int index) const {
  return AbbreviateName(m_arrNames[index], m_nMaxDisplayLength);
}

QString CRecentFileList::GetMenuText(int index) const {
  QString name = GetDisplayName(index);
  name.replace(QLatin1Char('&'), QLatin1String("&&"));
  return QStringLiteral("&%1 %2").arg(index + 1).arg(name);
}

QString CRecentFileList::EntryName(int index) const {
  QString name = m_strEntryFormat;
  return name.replace(QLatin1String("%d"), QString::number(index + 1));
}

void CRecentFileList::ReadList(QSettings& settings) {
  m_arrNames.clear();
  settings.beginGroup(m_strSectionName);
  for (int i = 0; i < m_nSize; ++i) {
    const QString name = settings.value(EntryName(i)).toString();
    // Keep the saved order; a gap or a repeated file in a hand-edited list is skipped.
    if (name.isEmpty()) continue;
    const QString canonical = CanonicalOf(name);
    bool listed = false;
    for (const QString& earlier : m_arrNames) listed = listed || CanonicalOf(earlier) == canonical;
    if (!listed) m_arrNames.append(name);
  }
  settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) const {
  settings.beginGroup(m_strSectionName);
  for (int i = 0; i < m_nSize; ++i) {
    if (i < m_arrNames.size()) {
      settings.setValue(EntryName(i), m_arrNames[i]);
    } else {
      settings.remove(EntryName(i));
    }
  }
  settings.endGroup();
}

QString CRecentFileList::AbbreviateName(const QString& path, int maxLength) {
  if (path.size() <= maxLength) return path;
  const qsizetype nameStart = path.lastIndexOf(kSeparator) + 1;
  const QString fileName = path.mid(nameStart);
  // The first folder stays: "/home/.../logs/shop.log". A path right under the root has none.
  const qsizetype firstFolderEnd = path.indexOf(kSeparator, 1);
  if (nameStart == 0 || firstFolderEnd < 0 || firstFolderEnd >= nameStart - 1) return fileName;
  const QString head = path.left(firstFolderEnd);
  // The tail is "/" followed by the last folders and the file name, as many folders as fit.
  for (qsizetype tail = path.indexOf(kSeparator, firstFolderEnd + 1); tail >= 0;
       tail = path.indexOf(kSeparator, tail + 1)) {
    if (head.size() + kEllipsis.size() + (path.size() - tail) <= maxLength) {
      return head + kEllipsis + path.mid(tail);
    }
  }
  return fileName;
}
