#include "LedraDoc.h"

#include <QFile>

CLedraDoc::CLedraDoc(QObject* parent) : CDocument(parent) {}

bool CLedraDoc::OnNewDocument() {
  if (!CDocument::OnNewDocument()) return false;
  UpdateAllViews(kHintReleasing);
  m_log.Clear();
  return true;
}

bool CLedraDoc::OnOpenDocument(const QString& path) {
  if (!CheckReadable(path)) return false;
  UpdateAllViews(kHintReleasing);
  // A file gone since the check loads as empty; the open still succeeds, as the user asked for it.
  m_log.Load(QFile::encodeName(path).constData());
  return true;
}

bool CLedraDoc::OnSaveDocument(const QString&) {
  return false;
}

void CLedraDoc::AdoptLog(CKRLog& loaded) {
  UpdateAllViews(kHintReleasing);
  m_log.Swap(loaded);
}
