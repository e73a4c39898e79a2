#include "LedraDoc.h"

#include <QFileInfo>
#include <cerrno>
#include <utility>

#include "FileName.h"
#include "LineChanges.h"
#include "LogEvidence.h"

namespace {

// A file larger than this opens in two steps: this much of it shows at once (about 17,000 rows,
// read in a few milliseconds), and the rest follows.
constexpr uint64_t kFirstPartBytes = uint64_t{4} << 20;

}  // namespace

CLedraDoc::CLedraDoc(QObject* parent)
    : CDocument(parent), m_evidence(nullptr), m_firstPartBytes(kFirstPartBytes) {
  InitFollowing();
  m_evidence = new CLogEvidence(this);
}

CLedraDoc::~CLedraDoc() {
  if (m_loader) std::exchange(m_loader, nullptr)->Cancel();
  CancelTail();
  JoinRescan();
}

bool CLedraDoc::OnNewDocument() {
  CancelOpen();
  if (!CDocument::OnNewDocument()) return false;
  CKRLog empty;
  ReplaceLog(empty);
  m_followStopped = false;
  m_partial = false;
  UpdateWatching();
  return true;
}

bool CLedraDoc::OnOpenDocument(const QString& path) {
  uint64_t size = 0;
  if (!CheckReadable(path, &size)) return false;
  int error = 0;
  LoadOptions options;
  options.beforeRead = m_readHook;
  const bool twoSteps = size > m_firstPartBytes;
  if (twoSteps) options.maxBytes = m_firstPartBytes;
  CLogLoader* loader = CLogLoader::Start(
      FileNameToBytes(path), size, options, m_bounds,
      [this, twoSteps](const CLogLoader::Result& result, CKRLog& log,
                       CKIntegrityReport& integrity) {
        OnLoadDone(result, log, integrity, twoSteps);
      },
      error);
  if (loader == nullptr) {
    ShowFileError(CannotOpenText(path, QString::fromStdString(LoadErrorText(error))));
    return false;
  }
  // Only now that the new open runs does the one before it give way, and following with it.
  CancelOpen();
  CancelTail();
  m_loader = loader;
  m_openingPath = path;
  m_openSize = size;
  return true;
}

void CLedraDoc::CancelOpen() {
  if (m_loader) {
    std::exchange(m_loader, nullptr)->Cancel();
    emit openCancelled(std::exchange(m_openingPath, QString()));
    return;
  }
  if (m_readingRest) {
    // The rows of the first part stay; following would read the rest after all, so it stops.
    CancelTail();
    StopFollowing();
    MarkPartial();
    emit openStopped(std::exchange(m_openingPath, QString()));
  }
}

QString CLedraDoc::LoadFailureText(const QString& path, int error) {
  return error == ENOMEM ? tr("Not enough memory to open %1").arg(PrintableFileName(path))
                         : CannotOpenText(path, QString::fromStdString(LoadErrorText(error)));
}

uint64_t CLedraDoc::OpenBytesDone() const {
  if (m_loader) return m_loader->BytesDone();
  if (m_readingRest && m_tailLoader) return m_restFrom + m_tailLoader->BytesDone();
  return 0;
}

uint64_t CLedraDoc::OpenBytesTotal() const {
  return IsOpening() ? m_openSize : 0;
}

void CLedraDoc::MarkPartial() {
  // Until the file is opened whole again, the title says the rows are not all of it.
  m_partial = true;
  SetTitle(tr("%1 (partial)").arg(QFileInfo(GetPathName()).fileName()));
}

bool CLedraDoc::OnSaveDocument(const QString&) {
  return false;
}

void CLedraDoc::ReplaceLog(CKRLog& log, CKIntegrityReport* integrity) {
  // A tail of the records going away would not fit the new ones; a scan of them must end.
  CancelTail();
  JoinRescan();
  ResetScan();
  m_heldTail.Clear();
  m_hasHeldTail = false;
  m_heldRestPath.clear();
  UpdateAllViews(kHintReleasing);
  m_log.Swap(log);
  auto next = std::make_shared<CKIntegrityReport>();
  if (integrity != nullptr) next->Swap(*integrity);
  m_integrity = std::move(next);
  m_lineChanges.reset();
}

void CLedraDoc::SetLineChanges(std::shared_ptr<const CLineChanges> changes) {
  m_lineChanges = std::move(changes);
  UpdateAllViews(kHintIntegrityChanged);
}

void CLedraDoc::OnLoadDone(const CLogLoader::Result& result, CKRLog& log,
                           CKIntegrityReport& integrity, bool firstPart) {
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
      ShowFileError(LoadFailureText(path, error));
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
  m_followStopped = false;
  m_partial = false;
  UpdateWatching();
  // The rest of a big file is read like lines appended to it; the open lasts until it is in.
  if (firstPart && result.code == kLoadOk) {
    m_restFrom = m_log.GetSource().size;
    m_openingPath = path;
    if (!StartTail(true)) m_openingPath.clear();
  }
  emit opened(path);
  if (!m_readingRest) emit loaded(path);
}
