#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <utility>

#include "KCodePage.h"
#include "Money.h"

class CLedraDoc;
class CLedraView;
class CMainFrame;

// File > Audit Report...: the audit report of the open log as a PDF, and the same for
// `ledra --report`. The report is made from the file as it is on disk, in one streamed pass of
// its own, so it needs nothing of the records the window shows while it runs.
//
// Threads: the report is built and written on a detached thread that shares nothing with the
// window but a cancel flag; its result comes back as a queued call, dropped when stale or when
// the window has gone. Nothing waits for it on the GUI thread.
class CFileReport : public QObject {
  Q_OBJECT

 public:
  CFileReport(CMainFrame* frame, CLedraDoc* document, CLedraView* view);
  ~CFileReport() override;

  /// Builds the audit report of `logPath` and writes it as a PDF to `pdfPath` (a new file beside
  /// it, renamed into place). False with the reason in `error`.
  /// With `sealPath` or `copyPath`, the report's last section compares the log with that seal
  /// or older copy, as Verify With Seal and Compare With do.
  static bool Write(const QString& logPath, const QString& pdfPath, const PlausibleBounds& bounds,
                    const CKCodePage& codePage, QString& error, const QString& sealPath = {},
                    const QString& copyPath = {});
  /// Where the seal or copy of the session's last comparison comes from; none by default.
  void SetComparisonSource(std::function<std::pair<QString, QString>()> source) {
    m_comparisonSource = std::move(source);
  }

  /// Writes the report of the open log to `pdfPath` without asking; false when it cannot start.
  bool Start(const QString& pdfPath);
  bool IsRunning() const { return m_running; }

 signals:
  /// The report was written (ok) or not (`problem` says why).
  void reportFinished(bool ok, const QString& problem);

 private:
  void OnAuditReport();
  void OnDocumentUpdated(int hint);
  void OnFinished(unsigned generation, bool ok, const QString& problem, const QString& pdfPath);

  CMainFrame* m_frame;
  CLedraDoc* m_document;
  CLedraView* m_view;
  std::function<std::pair<QString, QString>()> m_comparisonSource;
  unsigned m_generation = 0;
  bool m_running = false;
};
