#include "RecentFileList.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <algorithm>
#include <limits>

#include "FileName.h"

namespace {

constexpr QLatin1Char kSeparator('/');
const QLatin1String kEllipsis("/...");
// Entries "File1", ... as in the list's own group, each "MILLISECONDS PATH".
const QString kTimesSection = QStringLiteral("Recent File Times");
// Entries "File1", ... for names that are not UTF-8, which the settings cannot keep as text:
// the name's bytes, percent-encoded. The text entry stays for programs that know no bytes.
const QString kBytesSection = QStringLiteral("Recent File Bytes");

// A name as text with what a lossy save may have replaced left out, to tell whether the bytes
// saved beside an entry still belong to it.
QString Skeleton(const QString& name) {
  QString kept;
  for (const QChar c : name) {
    const char16_t unit = c.unicode();
    if (unit != QChar::ReplacementCharacter && unit != u'?' && !QChar::isSurrogate(unit))
      kept.append(c);
  }
  return kept;
}

// The bytes of a name that is not UTF-8; empty for one that is.
QByteArray BytesToKeep(const QString& name) {
  const QByteArray bytes = FileNameToBytes(name);
  return bytes == name.toUtf8() ? QByteArray() : bytes;
}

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

void CRecentFileList::Add(const QString& path, qint64 usedAt) {
  const QString absolute = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
  const QString canonical = CanonicalOf(absolute);
  for (qsizetype i = m_arrNames.size() - 1; i >= 0; --i) {
    if (CanonicalOf(m_arrNames[i]) == canonical) {
      m_arrNames.removeAt(i);
      m_arrUseTimes.removeAt(i);
    }
  }
  // The top entry is the latest used, even when the clock has been set back.
  if (!m_arrUseTimes.isEmpty()) usedAt = std::max(usedAt, m_arrUseTimes.constFirst());
  m_arrNames.prepend(absolute);
  m_arrUseTimes.prepend(usedAt);
  m_removedAt.remove(canonical);
  while (m_arrNames.size() > m_nSize) {
    m_arrNames.removeLast();
    m_arrUseTimes.removeLast();
  }
}

void CRecentFileList::Remove(int index, qint64 removedAt) {
  if (index < 0 || index >= m_arrNames.size()) return;
  m_removedAt.insert(CanonicalOf(m_arrNames[index]), removedAt);
  m_arrNames.removeAt(index);
  m_arrUseTimes.removeAt(index);
}

void CRecentFileList::Merge(const QString& path, qint64 usedAt) {
  const QString canonical = CanonicalOf(path);
  const auto removed = m_removedAt.constFind(canonical);
  if (removed != m_removedAt.constEnd() && *removed >= usedAt) return;
  for (qsizetype i = 0; i < m_arrNames.size(); ++i) {
    if (CanonicalOf(m_arrNames[i]) != canonical) continue;
    if (m_arrUseTimes[i] >= usedAt) return;
    m_arrNames.removeAt(i);
    m_arrUseTimes.removeAt(i);
    break;
  }
  // After the entries used at the same time or later: on a tie this list's own order wins.
  qsizetype at = 0;
  while (at < m_arrUseTimes.size() && m_arrUseTimes[at] >= usedAt) ++at;
  m_arrNames.insert(at, path);
  m_arrUseTimes.insert(at, usedAt);
  while (m_arrNames.size() > m_nSize) {
    m_arrNames.removeLast();
    m_arrUseTimes.removeLast();
  }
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
  m_arrUseTimes.clear();
  // Times saved beside the entries, by file; an entry without one (saved by a program that keeps
  // no times) counts as used when the entry above it was, which keeps the saved order.
  QHash<QString, qint64> timeOf;
  settings.beginGroup(kTimesSection);
  for (int i = 0; i < m_nSize; ++i) {
    const QString value = settings.value(EntryName(i)).toString();
    const qsizetype space = value.indexOf(QLatin1Char(' '));
    bool isNumber = false;
    const qint64 usedAt = value.left(space).toLongLong(&isNumber);
    if (space > 0 && isNumber) timeOf.insert(CanonicalOf(value.mid(space + 1)), usedAt);
  }
  settings.endGroup();

  QStringList bytesOf;
  settings.beginGroup(kBytesSection);
  for (int i = 0; i < m_nSize; ++i) bytesOf.append(settings.value(EntryName(i)).toString());
  settings.endGroup();

  settings.beginGroup(m_strSectionName);
  for (int i = 0; i < m_nSize; ++i) {
    const QString saved = settings.value(EntryName(i)).toString();
    // Keep the saved order; a gap or a repeated file in a hand-edited list is skipped.
    if (saved.isEmpty()) continue;
    // The time was saved under the same lossy text as the entry.
    const auto time = timeOf.constFind(CanonicalOf(saved));
    QString name = saved;
    if (!bytesOf[i].isEmpty()) {
      const QString exact =
          FileNameFromBytes(QByteArray::fromPercentEncoding(bytesOf[i].toLatin1()));
      if (Skeleton(exact) == Skeleton(saved)) name = exact;
    }
    const QString canonical = CanonicalOf(name);
    bool listed = false;
    for (const QString& earlier : m_arrNames) listed = listed || CanonicalOf(earlier) == canonical;
    if (listed) continue;
    const qint64 above =
        m_arrUseTimes.isEmpty() ? std::numeric_limits<qint64>::max() : m_arrUseTimes.constLast();
    const qint64 usedAt = time != timeOf.constEnd() ? *time : m_arrUseTimes.isEmpty() ? 0 : above;
    m_arrNames.append(name);
    m_arrUseTimes.append(std::min(usedAt, above));
  }
  settings.endGroup();
}

void CRecentFileList::WriteList(QSettings& settings) {
  // What another instance saved since this one read the list.
  settings.sync();
  CRecentFileList saved(m_strSectionName, m_strEntryFormat, m_nSize, m_nMaxDisplayLength);
  saved.ReadList(settings);
  for (int i = 0; i < saved.GetSize(); ++i) Merge(saved.m_arrNames[i], saved.m_arrUseTimes[i]);

  for (const QString& section : {m_strSectionName, kTimesSection, kBytesSection}) {
    settings.beginGroup(section);
    for (int i = 0; i < m_nSize; ++i) {
      const QByteArray bytes = i < m_arrNames.size() ? BytesToKeep(m_arrNames[i]) : QByteArray();
      if (i >= m_arrNames.size() || (section == kBytesSection && bytes.isEmpty())) {
        settings.remove(EntryName(i));
      } else if (section == kBytesSection) {
        settings.setValue(EntryName(i), QString::fromLatin1(bytes.toPercentEncoding()));
      } else if (section == m_strSectionName) {
        settings.setValue(EntryName(i), m_arrNames[i]);
      } else {
        settings.setValue(EntryName(i),
                          QString::number(m_arrUseTimes[i]) + QLatin1Char(' ') + m_arrNames[i]);
      }
    }
    settings.endGroup();
  }
  settings.sync();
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
