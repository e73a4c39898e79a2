#pragma once

#include <QObject>
#include <QString>

class CLedraDoc;
class QLabel;
class CMainFrame;
class CSingleDocTemplate;

// File > Reload and View > Follow Log, and the status bar's word when following has stopped:
// "NAME changed on disk: press F5 to reload". The state of the log (changed on disk, partial,
// unreadable) also stays in a pane of its own until it ends, whatever the message area says
// meanwhile. A child of the frame.
class CFollowCommands : public QObject {
  Q_OBJECT

 public:
  CFollowCommands(CMainFrame* frame, CSingleDocTemplate* docTemplate, CLedraDoc* document);

  /// "NAME changed on disk: press F5 to reload", NAME as the window title names the file.
  static QString ChangedOnDiskText(const QString& path);

 private:
  void OnDocumentUpdated(int hint);
  void ShowNote(const QString& text);
  void UpdateStatePane();

  CMainFrame* m_frame;
  CSingleDocTemplate* m_template;
  CLedraDoc* m_document;
  QLabel* m_statePane;
  bool m_showingNote = false;
  QString m_note;
};
