#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for: nothing (a new, untitled document), one log file to open (the
// first of several paths; the others are ignored), or one of the program's switches. Switches start
// with "-"; an argument that starts with "/" is a path. Qt's own options (-platform, -style, ...)
// are passed over: QApplication takes them.
class CCommandLineInfo {
 public:
  enum ShellCommand { FileNew, FileOpen, Help, Version, Report, Error };

  static constexpr int kExitUsage = 2;

  /// Takes every argument after the program's name (arguments[0]) in turn. Returns false when
  /// the command line is wrong; m_strError then says why.
  bool ParseCommandLine(const QStringList& arguments);

  /// What to tell the user about ignored paths; empty when there are none.
  QString IgnoredFilesNote() const;

  /// "--help" text.
  static QString Usage(const QString& programName);
  /// "--version" text.
  static QString VersionText();

  ShellCommand m_nShellCommand = FileNew;
  QString m_strFileName;
  QStringList m_ignoredFiles;  // paths after the first
  QString m_strEncoding;       // code page for display, empty for the default
  QString m_strReport;         // --report: the PDF to write of FILE, without a window
  QString m_strError;

 private:
  // `param` without its leading dashes when `flag`. False for a switch it does not know.
  bool ParseParam(const QString& param, bool flag);
  void Fail(const QString& error);

  QString m_pendingSwitch;  // a switch that waits for its value
};
