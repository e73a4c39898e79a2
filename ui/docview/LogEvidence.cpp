/*
 * Keeps fingerprints of the open log's lines between runs, and compares the log with those, with a
 * seal or with another copy. Apart from the last write in the destructor, the work goes through a
 * queue of background jobs run one at a time: a job's first function works on captured copies, its
 * second takes the result into the members and the document. Loading leads to StartSince and
 * appended rows to StartExtend, while replacing the log raises m_generation so that late results
 * are dropped. While m_seenHeld is set a job has the fingerprints, and further requests wait in
 * m_extendAgain and m_writeAgain.
 */
#include "LogEvidence.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QFileInfo>
#include <QPointer>
#include <QStandardPaths>
#include <QTimer>
#include <ctime>
#include <string>
#include <vector>

#include "BackgroundJob.h"
#include "FileName.h"
#include "LedraDoc.h"
#include "LedraVersion.h"
#include "LineCursor.h"
#include "LineFormat.h"
#include "LogComparison.h"
#include "LogLoader.h"
#include "LogSeal.h"
#include "OpenFile.h"
#include "SeenLog.h"
#include "SeenLogStore.h"

namespace {

// The fingerprints of a followed log are written at most this often: a big log's are tens of MB.
// Lines appended since the last write and not edited later lose nothing when a run ends before.
constexpr int kStoreWriteIntervalMs = 30000;
// Old texts of a copy kept for the inspector and the details, each at most a read long.
constexpr size_t kMaxOldTexts = 10000;

QString DefaultStoreFolder() {
  return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
         QStringLiteral("/seen");
}

// The system calls and the store take file names as bytes, while the interface holds them as
// QString; paths are converted here before they are handed to a job.
std::string Bytes(const QString& path) {
  return FileNameToBytes(path).toStdString();
}

// For messages only: the folder is left off and the name is made printable, so the result cannot
// be used to open the file.
QString Name(const QString& path) {
  return PrintableFileName(QFileInfo(path).fileName());
}

// Compares device and inode, so a link or another spelling of the path is recognised as the same
// file. When either file cannot be examined the answer is false, and the caller goes on to the
// open, which reports the actual error.
bool SameFile(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  return ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 &&
         first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// A descriptor closed when the job ends.
struct OpenFile {
  explicit OpenFile(const std::string& path) : fd(OpenRegularFile(path.c_str(), error)) {}
  ~OpenFile() {
    if (fd >= 0) ::close(fd);
  }
  // A copy would close the same descriptor twice.
  OpenFile(const OpenFile&) = delete;
  OpenFile& operator=(const OpenFile&) = delete;
  int error = 0;  // before fd: the open sets it
  int fd;
};

QString SealProblem(SealStatus status, int error) {
  switch (status) {
    case SealStatus::kNotASeal:
      return QStringLiteral("it is not a seal");
    case SealStatus::kUnsupportedVersion:
      return QStringLiteral("it is a seal of a later format than this Ledra reads");
    case SealStatus::kDamaged:
      return QStringLiteral("the seal is damaged: its checksum or size does not match");
    case SealStatus::kInconsistent:
      return QStringLiteral("the seal is inconsistent: its header says what cannot be");
    default:
      // The remaining statuses are explained by the system error, so `error` matters only here;
      // callers that pass one of the statuses above can give 0.
      return QString::fromStdString(LoadErrorText(error));
  }
}

QString ReadProblem(int code, int error) {
  return code == kLoadChanged ? QStringLiteral("it changed while it was being read")
                              : QString::fromStdString(LoadErrorText(error));
}

// What a look at the open log found, on the job's thread.
struct SinceResult {
  // These defaults stand when no thread could be started and the job is finished without its work:
  // nothing compared, nothing stored and no error.
  int code = kLoadOk;
  int error = 0;
  bool compared = false;  // fingerprints were kept from an earlier open
  std::string sealedAt;
  std::vector<LineChange> changes;
  uint64_t oldLines = 0;
  uint64_t appended = 0;
  bool nothingInCommon = false;
  bool stored = false;
  int storeError = 0;  // the write of the seen log failed: errno
};

// Which seal, who signed it and whether the key is a trusted one, for the Problems window and
// the state pane; empty with `refusal` set when its signature does not hold.
QString SealIdentity(const CKLogSeal& seal, const std::vector<SealPublicKey>& trusted,
                     QString& refusal) {
  QString said = QStringLiteral("seal %1: ").arg(QString::fromStdString(seal.GetCode()));
  if (!seal.GetHeader().isSigned) {
    // A missing signature is told but is no refusal. Only a signature that is there and does not
    // hold makes the caller turn the seal down.
    said += QStringLiteral("not signed");
  } else if (!seal.SignatureHolds()) {
    refusal = QStringLiteral("its signature does not hold: it was changed after it was signed");
    return {};
  } else {
    const SealPublicKey& key = seal.GetSignature().key;
    const QString id = QString::fromStdString(KeyId(key.key));
    const SealPublicKey* found = nullptr;
    for (const SealPublicKey& candidate : trusted)
      if (candidate.key == key.key) found = &candidate;
    said += found != nullptr
                ? (found->comment.empty() ? QStringLiteral("signed by key %1").arg(id)
                                          : QStringLiteral("signed by %1, key %2")
                                                .arg(QString::fromStdString(found->comment), id))
                : QStringLiteral(
                      "signed by key %1 (it calls itself \"%2\"), which is not among "
                      "the trusted keys")
                      .arg(id, QString::fromStdString(key.comment));
  }
  const std::string after = seal.GetAfterCode();
  if (!after.empty())
    said +=
        QStringLiteral("; sealed after the seal of visit %1").arg(QString::fromStdString(after));
  return said;
}

// What a comparison with a seal or a copy found, on the job's thread.
struct ComparisonResult {
  QString problem;   // empty: compared
  QString identity;  // of a seal
  std::string sealedAt;
  ComparisonReport report;
  std::vector<std::pair<uint64_t, std::string>> oldTexts;
};

}  // namespace

CLogEvidence::CLogEvidence(CLedraDoc* document)
    : QObject(document),
      m_document(document),
      m_storeFolder(DefaultStoreFolder()),
      m_cancel(std::make_shared<std::atomic<bool>>(false)),
      m_writeTimer(new QTimer(this)),
      m_maxLogs(CKSeenLogStore::kMaxLogs),
      m_maxBytes(CKSeenLogStore::kMaxBytes) {
  m_writeTimer->setSingleShot(true);
  m_writeTimer->setInterval(kStoreWriteIntervalMs);
  // The timer's extension also writes, unlike the one started for each batch of rows, so the
  // folder gets the state as it is when the timer fires.
  connect(m_writeTimer, &QTimer::timeout, this, [this] { StartExtend(true); });
  // The three document signals drive the life of the fingerprints: drop them before another log
  // comes in, read them after a load, extend them as rows arrive.
  connect(document, &CLedraDoc::logReplacing, this, &CLogEvidence::OnReleasing);
  connect(document, &CLedraDoc::loaded, this, &CLogEvidence::OnLoaded);
  connect(document, &CLedraDoc::rowsAppended, this, &CLogEvidence::OnRowsAppended);
}

CLogEvidence::~CLogEvidence() {
  // Tells a first look that is still running to stop early; the job holds the flag through a
  // shared pointer, so it outlives this object.
  m_cancel->store(true);
  // What was seen since the last write goes to the folder on a thread of its own; the program
  // may end before it is written, and then lines appended lately are new at the next open.
  if (m_seen && !m_seenHeld && m_dirty && m_remembering) {
    int error = 0;
    CBackgroundJob::RunDetached(
        [seen = m_seen, folder = Bytes(m_storeFolder), path = m_seenPath] {
          int error = 0;
          CKSeenLogStore store(folder);
          if (store.MakeFolder(error))
            seen->Write(store.SealPath(path), LEDRA_VERSION, std::time(nullptr), error);
        },
        [] {}, error);
  }
}

QString CLogEvidence::SealPathOf(const QString& logPath) const {
  return FileNameFromBytes(
      QByteArray::fromStdString(CKSeenLogStore(Bytes(m_storeFolder)).SealPath(Bytes(logPath))));
}

// Jobs run in the order they were queued and never side by side, which lets a later job rely on
// the files an earlier one wrote.
void CLogEvidence::Enqueue(Job job) {
  m_queue.push_back(std::move(job));
  if (!m_running) StartNext();
}

void CLogEvidence::StartNext() {
  while (!m_running && !m_queue.empty()) {
    Job job = std::move(m_queue.front());
    m_queue.pop_front();
    int error = 0;
    // The job can end after this object is deleted; the guarded pointer is then null and the
    // result is dropped.
    QPointer<CLogEvidence> self(this);
    m_running = CBackgroundJob::RunDetached(
        std::move(job.work),
        [self, done = job.done] {
          if (!self) return;
          self->m_running = false;
          done();
          self->StartNext();
        },
        error);
    if (!m_running) {
      // No thread: the job is done without its work, as if it had found nothing.
      job.done();
    }
  }
  // Reached with nothing running and nothing waiting, also when the last jobs were finished
  // without a thread.
  if (!m_running && m_queue.empty()) emit idle();
}

void CLogEvidence::OnReleasing() {
  m_cancel->store(true);
  // Jobs already queued keep the old flag, now set, while those of the next log get a fresh one.
  // Clearing the same flag again could revive a cancelled job that had not yet looked at it.
  m_cancel = std::make_shared<std::atomic<bool>>(false);
  ++m_generation;
  m_writeTimer->stop();
  // Fingerprints held by a job are left out because that job may be changing them at this moment.
  // Dropping the reference below does not disturb it, as it has its own.
  if (m_seen && !m_seenHeld && m_dirty && m_remembering) {
    // Written before the next open reads it: jobs run in order.
    Enqueue({[seen = m_seen, folder = Bytes(m_storeFolder), path = m_seenPath] {
               int error = 0;
               CKSeenLogStore store(folder);
               if (store.MakeFolder(error))
                 seen->Write(store.SealPath(path), LEDRA_VERSION, std::time(nullptr), error);
             },
             [] {}});
  }
  m_seen.reset();
  m_seenHeld = false;
  m_seenPath.clear();
  m_dirty = false;
  m_forgotten = false;
  m_extendAgain = false;
  m_writeAgain = false;
}

void CLogEvidence::OnLoaded(const QString& path) {
  // A load of some other path, or a repeated signal while fingerprints exist or are being read,
  // starts nothing.
  if (m_remembering && path == m_document->GetPathName() && !m_seen && !m_seenHeld) StartSince();
}

void CLogEvidence::SetRemembering(bool remember) {
  if (m_remembering == remember) return;
  m_remembering = remember;
  m_writeTimer->stop();
  if (!remember) {
    // What was seen is dropped, not written: the folder is left alone from now on.
    m_seen.reset();
    m_dirty = false;
    return;
  }
  // Turning the feature on with a log already open catches up on the look that loading would have
  // started. A log the user had forgotten stays forgotten until it is replaced.
  if (!m_document->GetPathName().isEmpty() && !m_document->IsOpening() && !m_forgotten &&
      !m_seenHeld)
    StartSince();
}

// Fingerprints the log, compares it with the seal kept from an earlier open, and then replaces
// that seal. The comparison must come before the write, or the log would be compared with itself
// and each change would vanish unseen.
void CLogEvidence::StartSince() {
  const QString path = m_document->GetPathName();
  // Reading stops at the size the document has loaded, so the changes found refer to lines it
  // knows. What is appended afterwards is left to StartExtend.
  const uint64_t size = m_document->GetLog().GetSource().size;
  // The fingerprints wait beside the kept seals, on the disk that keeps them.
  auto seen = std::make_shared<CKSeenLog>(Bytes(m_storeFolder));
  auto result = std::make_shared<SinceResult>();
  const std::string logPath = Bytes(path);
  const unsigned generation = m_generation;
  m_seenHeld = true;
  Enqueue({[seen, result, logPath, size, folder = Bytes(m_storeFolder), cancel = m_cancel,
            maxLogs = m_maxLogs, maxBytes = m_maxBytes] {
             if (cancel->load()) {
               result->code = kLoadCancelled;
               return;
             }
             OpenFile log(logPath);
             if (log.fd < 0) {
               result->code = kLoadCannotOpen;
               result->error = log.error;
               return;
             }
             CKSeenLogStore store(folder);
             int error = 0;
             // The folder is made before the read because the fingerprints are buffered there; its
             // failure is not reported at this point but by the second attempt before the write.
             store.MakeFolder(error);
             store.RemoveLeftovers();
             // The raw flag pointer stays valid because the job's capture shares ownership of it.
             result->code = seen->Read(log.fd, size, cancel.get(), result->error);
             if (result->code != kLoadOk) return;
             const std::string sealPath = store.SealPath(logPath);
             CKLogSeal kept;
             std::vector<uint64_t> older;
             // A kept seal that is damaged or of another format is replaced, as if there were none.
             if (kept.Open(sealPath.c_str(), error) == SealStatus::kOk &&
                 kept.ReadFingerprints(older, error) == SealStatus::kOk) {
               CKLineComparison comparison;
               // On failure the job returns before the write, so the seal kept earlier remains for
               // a later open.
               if (!seen->Compare(log.fd, older, kept.GetHeader().size, comparison, result->changes,
                                  result->error)) {
                 result->code = kLoadFailed;
                 return;
               }
               result->compared = true;
               result->sealedAt = kept.GetHeader().sealedAt;
               result->oldLines = older.size();
               result->appended = comparison.GetAppended();
               result->nothingInCommon = comparison.NothingInCommon();
             }
             // Looked at again after the long read and comparison: a cancelled look leaves the
             // kept seal as it was, since its result will not be shown to anyone.
             if (cancel->load()) {
               result->code = kLoadCancelled;
               return;
             }
             if (store.MakeFolder(error) && seen->Write(sealPath, LEDRA_VERSION, std::time(nullptr),
                                                        error) == SealStatus::kOk) {
               result->stored = true;
               // Pruned only after a successful write, so a failed one does not cost other logs
               // their seals.
               store.Prune(maxLogs, maxBytes);
             } else {
               // The finishing function takes 0 for success, so a failure that left no error
               // number is given a general one.
               result->storeError = error != 0 ? error : EIO;
             }
           },
           [this, seen, result, path, logPath, generation] {
             // Comes before m_seenHeld is touched: once the log was replaced, the flag may already
             // belong to a job of the new log.
             if (generation != m_generation) return;
             m_seenHeld = false;
             if (result->code != kLoadOk || m_forgotten || !m_remembering) return;
             m_seen = seen;
             m_seenPath = logPath;
             // If the write failed, the fingerprints stay marked as unwritten and are tried again
             // with the next write or when the log is released.
             m_dirty = !result->stored;
             if (result->stored) emit stored(path);
             if (result->storeError != 0) StoreFailed(result->storeError);
             if (result->compared) {
               auto changes = std::make_shared<CLineChanges>(CLineChanges::kLastSeen,
                                                             result->sealedAt, Name(path));
               changes->Take(result->changes, result->oldLines, result->appended,
                             result->nothingInCommon);
               changes->Place(m_document->GetLog());
               m_document->SetLineChanges(std::move(changes));
               emit compared(CLineChanges::kLastSeen);
             }
             // Lines appended while it ran.
             if (m_extendAgain || m_document->GetLog().GetSource().size > seen->GetSize())
               StartExtend(std::exchange(m_writeAgain, false));
           }});
}

void CLogEvidence::OnRowsAppended() {
  if (!m_remembering || m_forgotten) return;
  if (m_seenHeld) {
    // A job has the fingerprints, so the request is only noted. Any number of notes leads to one
    // extension, which takes the size current at that time.
    m_extendAgain = true;
    return;
  }
  if (!m_seen) return;
  StartExtend(false);
  // A running timer is not restarted, or a log that grows every few seconds would keep putting the
  // write off and it would never happen.
  if (!m_writeTimer->isActive()) m_writeTimer->start();
}

// Adds the lines up to the size now loaded and, when `write` is set, stores the result. A request
// that comes while a job has the fingerprints is remembered, and a wanted write is not lost to a
// later request without one.
void CLogEvidence::StartExtend(bool write) {
  if (!m_remembering || m_forgotten) return;
  if (m_seenHeld) {
    m_extendAgain = true;
    m_writeAgain = m_writeAgain || write;
    return;
  }
  if (!m_seen) return;
  m_extendAgain = false;
  const uint64_t size = m_document->GetLog().GetSource().size;
  auto seen = m_seen;
  auto code = std::make_shared<int>(kLoadOk);
  auto written = std::make_shared<bool>(false);
  auto storeError = std::make_shared<int>(0);
  const QString path = m_document->GetPathName();
  const unsigned generation = m_generation;
  m_seenHeld = true;
  Enqueue({[seen, code, written, storeError, size, write, logPath = m_seenPath,
            folder = Bytes(m_storeFolder), maxLogs = m_maxLogs, maxBytes = m_maxBytes] {
             OpenFile log(logPath);
             int error = log.error;
             *code = log.fd < 0 ? kLoadCannotOpen : seen->Extend(log.fd, size, error);
             // An extension without a write ends here and leaves `written` false, so the finishing
             // function marks the fingerprints as unwritten.
             if (*code != kLoadOk || !write) return;
             CKSeenLogStore store(folder);
             *written = store.MakeFolder(error) &&
                        seen->Write(store.SealPath(logPath), LEDRA_VERSION, std::time(nullptr),
                                    error) == SealStatus::kOk;
             if (*written) store.Prune(maxLogs, maxBytes);
             // The error is kept apart from the read code: a failed write is reported but the
             // fingerprints stay usable, while a failed extension discards them.
             if (!*written) *storeError = error != 0 ? error : EIO;
           },
           [this, code, written, storeError, path, generation] {
             if (generation != m_generation) return;
             m_seenHeld = false;
             if (*code != kLoadOk) {
               // What was seen no longer fits the file: nothing more is kept of this open.
               m_seen.reset();
               m_dirty = false;
               return;
             }
             m_dirty = !*written;
             if (*written) emit stored(path);
             if (*storeError != 0) StoreFailed(*storeError);
             if (m_extendAgain) StartExtend(std::exchange(m_writeAgain, false));
           }});
}

void CLogEvidence::ForgetLog() {
  const QString path = m_document->GetPathName();
  if (path.isEmpty()) return;
  // Keeps running jobs from bringing the fingerprints back when they finish, and later rows from
  // starting new ones. OnReleasing clears it, so the log is remembered again at its next open.
  m_forgotten = true;
  m_seen.reset();
  m_dirty = false;
  m_writeTimer->stop();
  // Queued behind the earlier jobs on purpose: a write that is still under way finishes first and
  // its seal is then removed too.
  Enqueue({[logPath = Bytes(path), folder = Bytes(m_storeFolder)] {
             CKSeenLogStore(folder).Forget(logPath);
           },
           [this, path] { emit forgotten(path); }});
}

void CLogEvidence::StoreFailed(int error) {
  emit storeFailed(tr("What was seen of the log could not be kept in %1: %2")
                       .arg(m_storeFolder, QString::fromStdString(LoadErrorText(error))));
}

void CLogEvidence::Refuse(const QString& text) {
  m_document->ShowFileError(text);
  emit refused(text);
}

// Checks in an order that gives the most telling refusal: the log chosen as its own seal, a seal
// that cannot be opened, a signature that does not hold, a log that cannot be read, and last a
// seal of another log. Any of them leaves the changes shown so far in place, because the document
// is given new ones only after a comparison without a problem.
void CLogEvidence::VerifyWithSeal(const QString& sealPath) {
  const QString logPath = m_document->GetPathName();
  if (logPath.isEmpty()) return;
  auto result = std::make_shared<ComparisonResult>();
  const unsigned generation = m_generation;
  Enqueue({[result, seal = Bytes(sealPath), log = Bytes(logPath), sealName = Name(sealPath),
            logName = Name(logPath), trusted = m_trustedKeys] {
             if (SameFile(seal, log)) {
               result->problem =
                   QStringLiteral("%1 is the open log itself, not a seal of it").arg(sealName);
               return;
             }
             CKLogSeal opened;
             int error = 0;
             const SealStatus status = opened.Open(seal.c_str(), error);
             if (status != SealStatus::kOk) {
               result->problem = QStringLiteral("Cannot verify with %1: %2")
                                     .arg(sealName, SealProblem(status, error));
               return;
             }
             QString refusal;
             result->identity = SealIdentity(opened, trusted, refusal);
             if (!refusal.isEmpty()) {
               // The log is not even opened for a seal whose signature fails, since nothing the
               // seal says could be relied on.
               result->problem = QStringLiteral("Cannot verify with %1: %2").arg(sealName, refusal);
               return;
             }
             OpenFile file(log);
             if (file.fd < 0) {
               result->problem = QStringLiteral("Cannot read %1: %2")
                                     .arg(logName, ReadProblem(kLoadCannotOpen, file.error));
               return;
             }
             const ComparisonStatus compared =
                 CKLogComparison::Verify(opened, file.fd, result->report, error);
             if (compared == ComparisonStatus::kSealDamaged) {
               result->problem = QStringLiteral("Cannot verify with %1: %2")
                                     .arg(sealName, SealProblem(SealStatus::kDamaged, 0));
             } else if (compared == ComparisonStatus::kSealInconsistent) {
               result->problem = QStringLiteral("Cannot verify with %1: %2")
                                     .arg(sealName, QString::fromLatin1(SealInconsistentText()));
             } else if (compared != ComparisonStatus::kDone) {
               result->problem =
                   QStringLiteral("Cannot read %1: %2")
                       .arg(logName, ReadProblem(compared == ComparisonStatus::kChangedWhileRead
                                                     ? kLoadChanged
                                                     : kLoadFailed,
                                                 error));
             } else if (result->report.nothingInCommon) {
               // Without a shared line the report would list the whole log as changed, so this is
               // treated as a wrong choice of file.
               result->problem =
                   QStringLiteral("%1 is a seal of another log: no line of %2 is in it")
                       .arg(sealName, logName);
             }
             result->sealedAt = opened.GetHeader().sealedAt;
           },
           [this, result, generation, sealName = Name(sealPath)] {
             if (generation != m_generation) return;
             if (!result->problem.isEmpty()) {
               Refuse(result->problem);
               return;
             }
             auto changes =
                 std::make_shared<CLineChanges>(CLineChanges::kSeal, result->sealedAt, sealName);
             changes->SetSealIdentity(result->identity);
             // The last argument is false because a comparison with nothing in common was refused
             // above.
             changes->Take(result->report.changes, result->report.oldLines, result->report.appended,
                           false);
             changes->Place(m_document->GetLog());
             m_document->SetLineChanges(std::move(changes));
             emit compared(CLineChanges::kSeal);
           }});
}

void CLogEvidence::CompareWith(const QString& copyPath) {
  const QString logPath = m_document->GetPathName();
  if (logPath.isEmpty()) return;
  auto result = std::make_shared<ComparisonResult>();
  const unsigned generation = m_generation;
  Enqueue({[result, copy = Bytes(copyPath), log = Bytes(logPath), copyName = Name(copyPath),
            logName = Name(logPath)] {
             if (SameFile(copy, log)) {
               result->problem =
                   QStringLiteral("%1 is the open log itself, not another copy").arg(copyName);
               return;
             }
             OpenFile older(copy);
             OpenFile newer(log);
             // Pointers are used because the descriptors cannot be copied. The older file is
             // tested first, so its name is given if neither can be read.
             for (const auto& [file, name] : {std::pair<OpenFile*, QString>(&older, copyName),
                                              std::pair<OpenFile*, QString>(&newer, logName)}) {
               if (file->fd < 0) {
                 result->problem = QStringLiteral("Cannot read %1: %2")
                                       .arg(name, ReadProblem(kLoadCannotOpen, file->error));
                 return;
               }
             }
             int error = 0;
             int failedSide = 0;
             const ComparisonStatus compared =
                 CKLogComparison::Diff(older.fd, newer.fd, result->report, error, failedSide);
             if (compared != ComparisonStatus::kDone) {
               result->problem =
                   QStringLiteral("Cannot read %1: %2")
                       .arg(failedSide == 0 ? copyName : logName,
                            ReadProblem(compared == ComparisonStatus::kChangedWhileRead
                                            ? kLoadChanged
                                            : kLoadFailed,
                                        error));
               return;
             }
             if (result->report.nothingInCommon) {
               result->problem = QStringLiteral("%1 is another log than %2: no line in common")
                                     .arg(copyName, logName);
               return;
             }
             // The old texts of edited and removed lines, read front to back: changes come in
             // the order of the old lines.
             CKLineCursor texts(older.fd, UINT64_MAX);
             for (const LineChange& change : result->report.changes) {
               // The limit bounds memory, not the report: changes past it are still listed, only
               // without their old text.
               if (result->oldTexts.size() == kMaxOldTexts) break;
               // An inserted line has no earlier text, and line number 0 stands for none.
               if (change.oldLine == 0 || change.kind == LineChangeKind::kInserted ||
                   change.kind == LineChangeKind::kFileShorter)
                 continue;
               std::string text;
               bool cut = false;
               // A failed read ends the collecting but not the comparison. The texts read so far
               // are kept, and the remaining changes are shown without theirs.
               if (!texts.Text(change.oldLine, kMaxLineChars, text, cut, error)) break;
               result->oldTexts.emplace_back(change.oldLine, std::move(text));
             }
           },
           [this, result, generation, copyName = Name(copyPath)] {
             if (generation != m_generation) return;
             if (!result->problem.isEmpty()) {
               Refuse(result->problem);
               return;
             }
             auto changes = std::make_shared<CLineChanges>(CLineChanges::kCopy, "", copyName);
             changes->Take(result->report.changes, result->report.oldLines, result->report.appended,
                           false);
             // The texts are moved out of the result, which is not used again after this function.
             for (auto& [line, text] : result->oldTexts) changes->AddOldText(line, std::move(text));
             changes->Place(m_document->GetLog());
             m_document->SetLineChanges(std::move(changes));
             emit compared(CLineChanges::kCopy);
           }});
}
