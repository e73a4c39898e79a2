#pragma once

#include "Document.h"
#include "IntegrityReport.h"
#include "KRecordset.h"

// The log document: owns the records of the open file. It only reads: nothing it does writes,
// creates or removes a file.
class CLedraDoc : public CDocument {
  Q_OBJECT

 public:
  explicit CLedraDoc(QObject* parent = nullptr);

  // Empties m_log too: rows of the last file under "Untitled" would mislead.
  bool OnNewDocument() override;
  // Readability check (warning on failure, nothing changes), then a load on the calling thread.
  bool OnOpenDocument(const QString& path) override;
  bool OnSaveDocument(const QString& path) override;  // refuses: returns false, writes nothing

  /// Takes the records of a finished background load (CLogLoader) in place of the current ones;
  /// the views let go of the old rows first. `loaded` receives the old records.
  void AdoptLog(CKRLog& loaded);
  /// As AdoptLog, with the integrity report that the loader's thread made of the records.
  void AdoptLog(CKRLog& loaded, CKIntegrityReport& integrity);

  const CKRLog& GetLog() const { return m_log; }
  /// What the integrity scan found in m_log; made with it, never on the GUI thread for a
  /// background load.
  const CKIntegrityReport& GetIntegrity() const { return m_integrity; }

 private:
  CKRLog m_log;
  CKIntegrityReport m_integrity;
};
