#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>
#include <cstdint>

// The document half of the document/view shell: path, title, modified flag and the entry points
// that the application's open, new and save commands call. Views hear from their document only
// through updated().
//
// Threads: GUI thread only.
class CDocument : public QObject {
  Q_OBJECT

 public:
  enum UpdateHint : int {
    // Rebuild everything from the document: another log, or none. What a view or a job holds of
    // the log before stays valid for as long as it holds it (a snapshot).
    kHintInitialUpdate = 0,
    kHintRowsAppended = 2,      // rows were added at the end (a newer snapshot sharing the older)
    kHintIntegrityChanged = 4,  // the integrity report was made anew for the same records
  };

  explicit CDocument(QObject* parent = nullptr);

  const QString& GetPathName() const { return m_pathName; }
  void SetPathName(const QString& path);  // also sets the title to the file's name
  const QString& GetTitle() const { return m_title; }
  virtual void SetTitle(const QString& title);
  bool IsModified() const { return m_modified; }
  void SetModifiedFlag(bool modified = true) { m_modified = modified; }

  // Defaults: clears the path, the title and the modified flag.
  virtual bool OnNewDocument();
  virtual bool OnOpenDocument(const QString& path) = 0;
  virtual bool OnSaveDocument(const QString& path) = 0;

  void UpdateAllViews(int hint = kHintInitialUpdate);

  /// The window that the document's messages belong to (none: the active window).
  void SetMessageParent(QWidget* parent) { m_messageParent = parent; }
  /// Shows the file-error warning `text`.
  void ShowFileError(const QString& text) const;

  /// Checks, without ever blocking, that `path` names a regular file that can be opened for
  /// reading. When it cannot, shows the file-error warning naming the file and the cause and
  /// returns false. `size` receives the file's size.
  bool CheckReadable(const QString& path, uint64_t* size = nullptr) const;
  /// The cause as a sentence (LoadErrorText of OpenRegularFile's error, the command line's text
  /// too), empty when the file can be read.
  static QString ReadProblem(const QString& path, uint64_t* size = nullptr);
  /// "Cannot open the file "NAME".\nCause." with the name's control characters escaped.
  static QString CannotOpenText(const QString& path, const QString& cause);

 signals:
  void titleChanged(const QString& title);
  void updated(int hint);

 private:
  QString m_pathName;
  QString m_title;
  bool m_modified = false;
  QPointer<QWidget> m_messageParent;
};
