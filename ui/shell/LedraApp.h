#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

#include "Money.h"
#include "RecentFileList.h"
#include "SealKeys.h"

class CCommandLineInfo;
class CMainFrame;
class CSingleDocTemplate;
class QAction;
class QFileDialog;
class QSettings;
class QPrinter;

// The application: starts the program from its command line, answers the application's commands
// (New, Open, Save, Print Setup, the recent files, Exit, About) and keeps the recent-file list.
class CLedraApp : public QObject {
  Q_OBJECT

 public:
  static const QString kRegistryKey;  // the settings' organisation; the profile is the app title
  static const QString kRecentFileSection;
  static const QString kRecentFileEntry;
  static const QString kVersion;
  static constexpr int kExitCannotOpen = 1;

  explicit CLedraApp(QObject* parent = nullptr);
  ~CLedraApp() override;

  /// Sets the names that the settings live under, the version and the window icon.
  static void SetApplicationIdentity();

  /// Creates the document, frame and view, processes the command line and shows the main window.
  /// False when the program is to end at once: a named file that cannot be read (the warning has
  /// then been shown and written to stderr), and no main window stays.
  bool InitInstance(const CCommandLineInfo& cmdInfo);
  /// Saves the recent-file list. Returns the exit status.
  int ExitInstance();

  CMainFrame* GetMainWnd() const;
  CSingleDocTemplate* GetDocTemplate() const { return m_pDocTemplate.get(); }
  const CRecentFileList& GetRecentFileList() const { return m_recentFileList; }

  /// Opens `path` as File Open does; false when the file cannot be read (warning shown).
  bool OpenDocumentFile(const QString& path);

  void OnFileNew();
  void OnFileOpen();
  void OnFileSave();
  void OnFilePrintSetup();
  void OnOpenRecentFile(int index);
  void OnAppExit();
  void OnAppAbout();

  /// Gives a file dialog the program's one filter, "All Files (*.*)", which lists every file,
  /// also files without a dot in their name.
  static void ConfigureFileDialog(QFileDialog& dialog, bool openFileDialog);

 protected:
  /// Asks for a file name with the Open or the Save As dialog; false when the user cancels.
  virtual bool DoPromptFileName(QString& fileName, const QString& title, bool openFileDialog);

 public:
  /// What the settings say an amount and a duration must stay within.
  static PlausibleBounds ReadBounds(QSettings& settings);
  /// The setting Audit/TrustedKeys: the public keys a seal's signer is trusted by.
  static std::vector<SealPublicKey> ReadTrustedKeys(QSettings& settings);

 private:
  void ConnectCommands();
  void UpdateRecentFileMenu();
  void SaveRecentFileList();
  void OnDocumentOpened(const QString& path);

  std::unique_ptr<CSingleDocTemplate> m_pDocTemplate;
  CRecentFileList m_recentFileList;
  QStringList m_savedRecentFiles;       // the list and its times as last saved or read
  QList<QAction*> m_recentFileActions;  // entries 2 and later; the first is the frame's item
  std::unique_ptr<QPrinter> m_printer;  // Print Setup's choice, for this run only
};
