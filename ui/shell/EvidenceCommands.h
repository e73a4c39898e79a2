#pragma once

#include <QObject>

class CLedraDoc;
class CMainFrame;
class QLabel;

// The commands of evidence over time: File > Verify With Seal... and Compare With..., Edit >
// Forget This Log, View > Remember Logs Seen; and the status bar's pane that says what changed
// ("3 changed since 2026-12-10"). A child of the frame; the work is the document's
// (CLogEvidence).
class CEvidenceCommands : public QObject {
  Q_OBJECT

 public:
  CEvidenceCommands(CMainFrame* frame, CLedraDoc* document);

  /// What the commands do once a file is chosen.
  void VerifyWithSeal(const QString& sealPath);
  void CompareWith(const QString& copyPath);
  /// Adds the public key in `keyPath` to the trusted keys and keeps it in the settings
  /// (Audit/TrustedKeys); false after a message when it is no key.
  bool AddTrustedKey(const QString& keyPath);

  QLabel* GetChangesPane() const { return m_pane; }
  /// The seal or the older copy the open log was last compared with in this session; empty for
  /// none. The audit report compares again with it.
  QString SessionSeal() const;
  QString SessionCopy() const;

 private:
  QString ChooseFile(const QString& title, const QString& filter);
  void OnDocumentUpdated(int hint);

  CMainFrame* m_frame;
  CLedraDoc* m_document;
  QLabel* m_pane;
  QString m_sessionLog;
  QString m_sessionSeal;
  QString m_sessionCopy;
};
