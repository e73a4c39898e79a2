#pragma once

#include <QString>

// The settings file is the user's, and it may be anything by now: a link onto a log, a FIFO, a
// file of another program. Settings are read from it and written over it only when it is a
// regular file that holds nothing but settings; otherwise it stays untouched, a warning goes to
// stderr once, and the settings of this session live in a private folder that goes with it.
//
// Threads: GUI thread only. Check runs before the first QSettings is made (making one reads the
// file, and a FIFO would hold the start) and again before each save.
class CSettingsFile {
 public:
  /// The file QSettings() reads, found without reading it.
  static QString Path();
  /// Why `path` must not be read or written as settings; empty when it may.
  static QString Problem(const QString& path);
  /// Checks the file and turns to session-only settings when it may not be used. False then.
  static bool Check();
  /// Removes the private folder of session-only settings, if one was made.
  static void Release();
};
