#pragma once

#include <QString>
#include <QStringList>

class QSettings;

// The most recently opened files, most recent first, kept in the settings group `section` under
// the entries "File1", "File2", ... The same file (by canonical path) is never listed twice.
class CRecentFileList {
 public:
  static constexpr int kDefaultSize = 4;
  static constexpr int kDefaultMaxDisplayLength = 30;

  CRecentFileList(const QString& section, const QString& entryFormat, int size,
                  int maxDisplayLength = kDefaultMaxDisplayLength);

  int GetSize() const { return int(m_arrNames.size()); }
  int GetMaxSize() const { return m_nSize; }
  const QString& operator[](int index) const { return m_arrNames[index]; }

  /// Puts `path` (made absolute) at the top, dropping an earlier entry for the same file and the
  /// oldest entry when the list is full.
  void Add(const QString& path);
  void Remove(int index);

  /// The entry as the File menu shows it: "&1 " and the path shortened to the display length,
  /// with ampersands of the path doubled.
  QString GetMenuText(int index) const;
  QString GetDisplayName(int index) const;

  void ReadList(QSettings& settings);
  void WriteList(QSettings& settings) const;

  /// Shortens `path` to at most `maxLength` characters: the first folder, "..." and as many of
  /// the last folders as fit stand before the file name; a path that cannot be shortened that
  /// way becomes its file name alone.
  static QString AbbreviateName(const QString& path, int maxLength);

 private:
  QString EntryName(int index) const;

  QStringList m_arrNames;
  QString m_strSectionName;
  QString m_strEntryFormat;  // "File%d"
  int m_nSize;
  int m_nMaxDisplayLength;
};
