#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>

#include "LogPlaces.h"

class CEvidenceCommands;
class CFileExport;
class CFileReport;
class CTimelineBar;
class CLedraDoc;
class CLedraView;
class CListCommands;
class CMainFrame;
class CTotalsBar;
class QTimer;

// Makes the one document, main frame and view of the program and reuses them for every file, and
// routes between them: the document opens files in the background (CLedraDoc), the template
// shows the progress in the frame's status bar, lets Esc cancel and passes the outcome on.
//
// Threads: GUI thread only.
class CSingleDocTemplate : public QObject {
  Q_OBJECT

 public:
  // Sub-strings of the document string, in their order.
  enum DocStringIndex {
    windowTitle,
    docName,
    fileNewName,
    filterName,
    filterExt,
    regFileTypeId,
    regFileTypeName,
  };

  /// `docString`: the seven sub-strings above, separated by "\n".
  explicit CSingleDocTemplate(const QString& docString, QObject* parent = nullptr);
  ~CSingleDocTemplate() override;

  QString GetDocString(DocStringIndex index) const;

  /// Creates the document, the frame (hidden, its saved workspace loaded) and the view, once.
  /// False when the frame cannot be built.
  bool CreateDocumentFrame();
  /// Destroys the frame and its view; the document stays.
  void DestroyFrame();
  CLedraDoc* GetDocument() const { return m_document.get(); }
  CMainFrame* GetFrame() const { return m_frame.get(); }
  CLedraView* GetView() const { return m_view; }
  CListCommands* GetListCommands() const { return m_listCommands; }
  CTotalsBar* GetTotalsBar() const { return m_totalsBar; }
  CFileExport* GetFileExport() const { return m_fileExport; }
  CFileReport* GetFileReport() const { return m_fileReport; }
  CTimelineBar* GetTimelineBar() const { return m_timelineBar; }
  CEvidenceCommands* GetEvidenceCommands() const { return m_evidenceCommands; }

  /// Resets the document under the default title ("Untitled") with an empty list. Cancels a
  /// running open. False when the frame cannot be built.
  bool NewDocument();
  /// Starts opening `path`; an open that is still running gives way once `path` has passed the
  /// readability check. Returns false, with the file-error warning shown and nothing changed,
  /// when the file cannot be read.
  bool OpenDocumentFile(const QString& path);
  bool IsOpening() const;
  /// Stops a running open; the document keeps what it showed.
  void CancelOpen();
  /// Decodes the view's texts with the single-byte code page `name` (an iconv name) and checks
  /// it in the View menu; false for a name that is not such a code page.
  bool SetCodePage(const QString& name);
  /// Selects the row of record `position` in the view and gives the list the keyboard, clearing
  /// a filter that hides the record.
  void SelectRecord(RecordPos position);
  /// Shows physical line `line`, which holds no record, among the records (All Lines); where a
  /// filter or a sort keeps it from showing, selects record `nearest` and says why.
  void SelectLine(FileLine line, RecordPos nearest);

 signals:
  /// The document has taken the records of `path` and the view shows them.
  void documentOpened(const QString& path);
  /// A running open of `path` was cancelled.
  void openCancelled(const QString& path);
  /// The open of `path` failed after it had started; the warning has been shown.
  void openFailed(const QString& path);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ShowProgress();
  void EndOpen();
  void SetDefaultTitle();
  void SetDefaultPlacement();

  QStringList m_docStrings;
  std::unique_ptr<CLedraDoc> m_document;
  std::unique_ptr<CMainFrame> m_frame;
  CLedraView* m_view = nullptr;                     // owned by the frame
  CListCommands* m_listCommands = nullptr;          // owned by the frame
  CTotalsBar* m_totalsBar = nullptr;                // owned by the frame
  CFileExport* m_fileExport = nullptr;              // owned by the frame
  CFileReport* m_fileReport = nullptr;              // owned by the frame
  CTimelineBar* m_timelineBar = nullptr;            // owned by the frame
  CEvidenceCommands* m_evidenceCommands = nullptr;  // owned by the frame
  QTimer* m_progressTimer = nullptr;
};
