#include "LedraDoc.h"

#include <cerrno>
#include <utility>

#include "FileName.h"

CLedraDoc::CLedraDoc(QObject* parent) : CDocument(parent) {}

CLedraDoc::~CLedraDoc() {
  if (m_loader) std::exchange(m_loader, nullptr)->Cancel();
}

bool CLedraDoc::OnNewDocument() {
  CancelOpen();
  if (!CDocument::OnNewDocument()) return false;
  CKRLog empty;
  ReplaceLog(empty);
  return true;
}

bool CLedraDoc::OnOpenDocument(const QString& path) {
  uint64_t size = 0;
  if (!CheckReadable(path, &size)) return false;
  int error = 0;
  LoadOptions options;
  options.beforeRead = m_readHook;
  CLogLoader* loader = CLogLoader::Start(
      FileNameToBytes(path), size, options,
      [this](const CLogLoader::Result& result, CKRLog& log, CKIntegrityReport& integrity) {
        OnLoadDone(result, log, integrity);
      },
      error);
  if (loader == nullptr) {
    ShowFileError(CannotOpenText(path, QString::fromStdString(LoadErrorText(error))));
    return false;
  }
  // Only now that the new open runs does the one before it give way.
  CancelOpen();
  m_loader = loader;
  m_openingPath = path;
  return true;
}

void CLedraDoc::CancelOpen() {
  if (!m_loader) return;
  std::exchange(m_loader, nullptr)->Cancel();
  emit openCancelled(std::exchange(m_openingPath, QString()));
}

bool CLedraDoc::OnSaveDocument(const QString&) {
  return false;
}

void CLedraDoc::ReplaceLog(CKRLog& log, CKIntegrityReport* integrity) {
  UpdateAllViews(kHintReleasing);
  m_log.Swap(log);
  if (integrity != nullptr) {
    m_integrity.Swap(*integrity);
  } else {
    m_integrity.Clear();
  }
}

void CLedraDoc::OnLoadDone(const CLogLoader::Result& result, CKRLog& log,
                           CKIntegrityReport& integrity) {
  m_loader = nullptr;
  const QString path = std::exchange(m_openingPath, QString());
  const int error = result.outcome.error;
  switch (result.code) {
    case kLoadCancelled:
      emit openCancelled(path);
      return;
    case kLoadChanged:
      ShowFileError(tr("%1 changed while it was being read").arg(PrintableFileName(path)));
      emit openFailed(path);
      return;
    case kLoadFailed:
      ShowFileError(error == ENOMEM
                        ? tr("Not enough memory to open %1").arg(PrintableFileName(path))
                        : CannotOpenText(path, QString::fromStdString(LoadErrorText(error))));
      emit openFailed(path);
      return;
    case kLoadCannotOpen:
      // A name that has become a FIFO or a device since the check is refused as at the check.
      if (error == kErrorNotRegularFile) {
        ShowFileError(CannotOpenText(path, QString::fromStdString(LoadErrorText(error))));
        emit openFailed(path);
        return;
      }
      // A file gone since the check opens as an empty list, as the user asked for it.
      break;
    default:
      break;
  }
  ReplaceLog(log, &integrity);
  SetPathName(path);
  UpdateAllViews(kHintInitialUpdate);
  SetModifiedFlag(false);
  emit opened(path);
}
