#include "LogExporter.h"

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <span>
#include <string>
#include <system_error>

#include "ColumnExport.h"
#include "ExportText.h"
#include "KRecordset.h"
#include "TotalsWriter.h"
#include "TypedExport.h"

namespace {

constexpr uint64_t kCancelEvery = 4096;  // records between looks at the cancel flag
constexpr size_t kChunkBytes = size_t{1} << 20;

bool SameFile(const QString& a, const QString& b) {
  struct stat first {};
  struct stat second {};
  if (::stat(QFile::encodeName(a).constData(), &first) != 0 ||
      ::stat(QFile::encodeName(b).constData(), &second) != 0)
    return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

// Why a write or commit failed: the file's own account when it has one, else the system's for
// `error` (errno right after the call): "No space left on device" rather than "Unknown error".
QString WriteProblem(const QFileDevice& file, int error) {
  const bool told = file.error() != QFileDevice::NoError && !file.errorString().isEmpty() &&
                    file.errorString() != QStringLiteral("Unknown error");
  if (told) return file.errorString();
  if (error != 0) return QString::fromLocal8Bit(std::strerror(error));
  return file.errorString();
}

QString CleanAbsolute(const QString& path) {
  return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

}  // namespace

CLogExporter::CLogExporter(QObject* parent) : QObject(parent) {}

CLogExporter::~CLogExporter() = default;

CLogExporter::Check CLogExporter::CheckTarget(const QString& target, const QString& logPath) {
  if (!logPath.isEmpty()) {
    // The same name, or another name of the same file: a link, a relative path, a hard link.
    if (CleanAbsolute(target) == CleanAbsolute(logPath) || SameFile(target, logPath))
      return kTargetIsLog;
    const QString canonical = QFileInfo(target).canonicalFilePath();
    if (!canonical.isEmpty() && canonical == QFileInfo(logPath).canonicalFilePath())
      return kTargetIsLog;
  }
  struct stat info {};
  // A name that does not exist yet becomes a new file; a device or folder is never replaced.
  if (::stat(QFile::encodeName(target).constData(), &info) == 0 && !S_ISREG(info.st_mode))
    return kTargetNotAFile;
  return kWritable;
}

bool CLogExporter::Start(Job job) {
  if (IsRunning() || job.log == nullptr) return false;
  if (CheckTarget(job.target, job.logPath) != kWritable) return false;
  m_target = job.target;
  m_total = job.records.size();
  // A counter of its own: an abandoned job may still count while the next one runs.
  m_done = std::make_shared<std::atomic<uint64_t>>(0);
  int error = 0;
  const bool started = m_job.Start(
      [this, job = std::move(job),
       done = m_done](const CBackgroundJob::Context& context) -> CBackgroundJob::Apply {
        auto [result, problem] = Run(job, *done, context.cancelled);
        return [this, result = result, problem = problem] { emit finished(result, problem); };
      },
      &error);
  if (!started) {
    // No thread: nothing was written, and the caller says why.
    m_startError = error != 0 ? error : EAGAIN;
    return false;
  }
  m_startError = 0;
  return true;
}

void CLogExporter::Cancel() {
  if (!m_job.IsRunning()) return;
  m_job.Cancel();
  emit finished(kCancelled, QString());
}

std::pair<int, QString> CLogExporter::Run(const Job& job, std::atomic<uint64_t>& done,
                                          const std::atomic<bool>& cancelled) {
  int result = kDone;
  QString problem;
  try {
    QSaveFile file(job.target);
    // Never written in place: the target changes only by the rename at the end.
    file.setDirectWriteFallback(false);
    // Unbuffered: a write that fails (a full disk) fails at once, with its cause, which a commit
    // that runs into it later no longer tells.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
      result = kFailed;
      problem = file.errorString();
    } else {
      std::string out;
      const auto flush = [&] {
        if (out.empty()) return true;
        if (job.beforeWrite) job.beforeWrite();
        errno = 0;
        const bool ok = file.write(out.data(), static_cast<qint64>(out.size())) ==
                        static_cast<qint64>(out.size());
        if (!ok && problem.isEmpty()) problem = WriteProblem(file, errno);
        out.clear();
        return ok;
      };
      const CKRecordset& log = *job.log;
      const std::vector<int>& records = job.records;
      const std::string logPath = job.logPath.toStdString();
      UsageRecord record;
      bool ok = true;
      const auto each = [&](const auto& write) {
        for (size_t i = 0; i < records.size() && ok; ++i) {
          if (i % kCancelEvery == 0) {
            done.store(i, std::memory_order_relaxed);
            if (cancelled) return;
          }
          write(records[i]);
          if (out.size() >= kChunkBytes) ok = flush();
        }
      };
      switch (job.format) {
        case ExportFormat::kColumnsCsv:
        case ExportFormat::kColumnsTsv:
        case ExportFormat::kColumnsJsonLines: {
          const ColumnFormat format = job.format == ExportFormat::kColumnsCsv ? ColumnFormat::kCsv
                                      : job.format == ExportFormat::kColumnsTsv
                                          ? ColumnFormat::kTsv
                                          : ColumnFormat::kJsonLines;
          CKColumnExport writer(format, job.codePage);
          if (!job.columns.empty()) writer.SetColumns(job.columns);
          writer.WriteHeader(out);
          each([&](int position) {
            log.GetRecord(position, record);
            writer.WriteRecord(out, record);
          });
          break;
        }
        case ExportFormat::kTypedCsv:
        case ExportFormat::kTypedJsonLines: {
          CKTypedExport writer(
              job.format == ExportFormat::kTypedCsv ? TypedFormat::kCsv : TypedFormat::kJsonLines,
              job.codePage);
          writer.WriteHeader(out);
          each([&](int position) {
            log.GetRecord(position, record);
            writer.WriteRecord(out, logPath, log.GetLineNumber(position), record);
          });
          break;
        }
        case ExportFormat::kTotalsCsv: {
          // Sums are taken in file order, whatever order the list shows.
          std::vector<int> positions = records;
          std::sort(positions.begin(), positions.end());
          CKTotals totals(job.totalsKey);
          totals.SetBounds(job.bounds);
          for (size_t first = 0; first < positions.size() && !cancelled; first += kCancelEvery) {
            totals.Add(log, std::span<const int>(positions).subspan(
                                first, std::min<size_t>(kCancelEvery, positions.size() - first)));
            done.store(first, std::memory_order_relaxed);
          }
          WriteTotals(totals, TotalsFormat::kCsv, job.codePage, out);
          // Below the table, as the copied totals have it.
          if (!job.partialNote.isEmpty()) {
            AppendCsvField(out, job.partialNote.toStdString());
            out += '\n';
          }
          break;
        }
      }
      if (ok && !cancelled) ok = flush();
      // A cancel that came during the last write still wins: the target is only renamed into
      // place after it.
      if (cancelled) {
        result = kCancelled;
      } else if (!ok) {
        result = kFailed;
      } else {
        errno = 0;
        if (!file.commit()) {
          result = kFailed;
          problem = WriteProblem(file, errno);
        }
      }
      // Without a commit the temporary file goes with `file`.
      if (result != kDone) file.cancelWriting();
    }
  } catch (const std::exception& error) {
    result = kFailed;
    problem = QString::fromLocal8Bit(error.what());
  }
  done.store(job.records.size(), std::memory_order_relaxed);
  return {result, problem};
}
