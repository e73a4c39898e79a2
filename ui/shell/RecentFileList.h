#pragma once

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class QSettings;

// The most recently opened files, most recent first, kept in the settings group `section` under
// the entries "File1", "File2", ... The same file (by canonical path) is never listed twice.
// Each entry's time of use is kept beside it, in the group "Recent File Times", so that two
// running instances merge their lists on saving instead of overwriting each other's.
class CRecentFileList {
 public:
  static constexpr int kDefaultSize = 4;
  static constexpr int kDefaultMaxDisplayLength = 30;

  CRecentFileList(const QString& section, const QString& entryFormat, int size,
                  int maxDisplayLength = kDefaultMaxDisplayLength);

  int GetSize() const { return int(m_arrNames.size()); }
  int GetMaxSize() const { return m_nSize; }
  const QString& operator[](int index) const { return m_arrNames[index]; }
  qint64 GetUseTime(int index) const { return m_arrUseTimes[index]; }

  /// Puts `path` (made absolute) at the top, used at `usedAt` (milliseconds since the epoch),
  /// dropping an earlier entry for the same file and the oldest entry when the list is full.
  void Add(const QString& path, qint64 usedAt = QDateTime::currentMSecsSinceEpoch());
  /// Drops the entry; a later save keeps it out unless another instance used it afterwards.
  void Remove(int index, qint64 removedAt = QDateTime::currentMSecsSinceEpoch());

  /// The entry as the File menu shows it: "&1 " and the path shortened to the display length,
  /// with ampersands of the path doubled.
  QString GetMenuText(int index) const;
  QString GetDisplayName(int index) const;

  void ReadList(QSettings& settings);
  /// Merges what the settings hold now (another instance may have saved since) into this list,
  /// most recently used first within the size limit, and writes the result.
  void WriteList(QSettings& settings);

  /// Shortens `path` to at most `maxLength` characters: the first folder, "..." and as many of
  /// the last folders as fit stand before the file name; a path that cannot be shortened that
  /// way becomes its file name alone.
  static QString AbbreviateName(const QString& path, int maxLength);

 private:
  QString EntryName(int index) const;
  /// Lists `path` by its time of use unless the same file is listed as used later.
  void Merge(const QString& path, qint64 usedAt);

  QStringList m_arrNames;
  QList<qint64> m_arrUseTimes;         // beside m_arrNames, never increasing
  QHash<QString, qint64> m_removedAt;  // canonical path -> when it was removed here
  QString m_strSectionName;
  QString m_strEntryFormat;  // "File%d"
  int m_nSize;
  int m_nMaxDisplayLength;
};
