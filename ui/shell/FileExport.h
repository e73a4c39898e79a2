#pragma once

#include <QObject>
#include <QString>
#include <vector>

#include "LogExporter.h"

class CLedraDoc;
class CLedraView;
class CMainFrame;
class CTotalsBar;
class QTimer;

// File > Export...: asks for a file and a format and writes the rows the list shows (after its
// filter and sort), or the Totals table, there. The status bar shows the progress and Esc cancels.
// Enabled while a log is open. The only file the program writes besides its settings, and never
// the log itself.
class CFileExport : public QObject {
  Q_OBJECT

 public:
  CFileExport(CMainFrame* frame, CLedraDoc* document, CLedraView* view, CTotalsBar* totals);
  ~CFileExport() override;

  /// The choices of the dialog, in its order, with the format each stands for.
  struct Choice {
    const char* filter;  // "CSV, column texts as shown (*.csv)"
    ExportFormat format;
  };
  static const std::vector<Choice>& Choices();

  /// Exports to `target` without the dialog; false (a warning shown) when the target is refused
  /// or an export runs.
  bool Export(const QString& target, ExportFormat format);
  void Cancel();
  bool IsRunning() const { return m_exporter.IsRunning(); }

 signals:
  /// An export ended; `result` is a CLogExporter::Result.
  void exportFinished(int result);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void OnFileExport();
  void OnDocumentUpdated(int hint);
  void OnFinished(int result, const QString& problem);
  void ShowProgress();
  std::vector<int> ShownRecords() const;

  CMainFrame* m_frame;
  CLedraDoc* m_document;
  CLedraView* m_view;
  CTotalsBar* m_totals;
  CLogExporter m_exporter;
  QTimer* m_progressTimer = nullptr;
  QString m_exportedPartial;  // the running export is of part of a file
};
