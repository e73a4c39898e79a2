#pragma once

#include <QObject>
#include <QString>

class QWidget;

// The document half of the document/view shell: path, title, modified flag and the entry points
// that the application's open, new and save commands call. Views hear from their document only
// through updated().
class CDocument : public QObject {
  Q_OBJECT

 public:
  enum UpdateHint : int {
    kHintInitialUpdate = 0,  // rebuild everything from the document
    kHintReleasing = 1,      // the document is about to free what the views show: let go of it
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

  /// Checks that `path` names a file that can be opened for reading (not a directory). When it
  /// cannot, shows the file-error warning naming the file and the cause (parent: `owner`, or the
  /// active window) and returns false.
  static bool CheckReadable(const QString& path, QWidget* owner = nullptr);
  /// The cause as a sentence, empty when the file can be read.
  static QString ReadProblem(const QString& path);

 signals:
  void titleChanged(const QString& title);
  void updated(int hint);

 private:
  QString m_pathName;
  QString m_title;
  bool m_modified = false;
};
