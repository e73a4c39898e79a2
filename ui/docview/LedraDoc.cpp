#include "LedraDoc.h"

#include <QFile>

#include "IntegrityScan.h"

CLedraDoc::CLedraDoc(QObject* parent) : CDocument(parent) {}

bool CLedraDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  UpdateAllViews(kHintReleasing);
  m_log.Clear();
  m_integrity.Clear();
  return true;
}

bool CLedraDoc::OnOpenDocument(const QString& path) {
  if (!CheckReadable(path)) return false;
  UpdateAllViews(kHintReleasing);
  // A file gone since the check loads as empty; the open still succeeds, as the user asked for it.
  m_log.Load(QFile::encodeName(path).constData());
  ScanIntegrity(m_log, m_integrity);
  return true;
}

bool CLedraDoc::OnSaveDocument(const QString&) {
  return false;
}

void CLedraDoc::AdoptLog(CKRLog& loaded) {
  UpdateAllViews(kHintReleasing);
  m_log.Swap(loaded);
  m_integrity.Clear();
}

void CLedraDoc::AdoptLog(CKRLog& loaded, CKIntegrityReport& integrity) {
  AdoptLog(loaded);
  m_integrity.Swap(integrity);
}
