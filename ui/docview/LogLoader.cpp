#include "LogLoader.h"

#include "BackgroundJob.h"
#include "IntegrityScan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QObject>
#include <cerrno>
#include <cstring>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "OpenFile.h"

namespace {

// How far back from the end of a first part a line feed is looked for.
constexpr size_t kLineEndWindow = 64 * 1024;

// The first `limit` bytes of `path` up to their last line feed, so that a first part shows no
// line cut in two (it would show as a bad record until the rest came); `limit` itself when
// there is no line feed close before it or the file cannot be read.
uint64_t LimitAtLineEnd(const char* path, uint64_t limit) {
  struct stat info {};
  int error = 0;
  const int fd = OpenRegularFile(path, error, &info);
  if (fd < 0) return limit;
  uint64_t cut = limit;
  if (uint64_t(info.st_size) > limit) {
    const uint64_t from = limit > kLineEndWindow ? limit - kLineEndWindow : 0;
    std::vector<char> bytes(static_cast<size_t>(limit - from));
    const ssize_t got = ::pread(fd, bytes.data(), bytes.size(), off_t(from));
    const void* feed = got > 0 ? memrchr(bytes.data(), '\n', size_t(got)) : nullptr;
    if (feed != nullptr) cut = from + uint64_t(static_cast<const char*>(feed) - bytes.data()) + 1;
  }
  ::close(fd);
  return cut;
}

}  // namespace

CLogLoader::CLogLoader(const QByteArray& path, uint64_t size, const LoadOptions& options,
                       DoneCallback done)
    : m_path(path), m_total(size), m_options(options), m_done(std::move(done)) {
  m_options.progress = &m_progress;
  m_options.cancel = &m_cancel;
}

CLogLoader::~CLogLoader() = default;

CLogLoader* CLogLoader::Start(const QByteArray& path, uint64_t size, const LoadOptions& options,
                              const PlausibleBounds& bounds, CKIntegrityScan::CutLastLine cut,
                              DoneCallback done, int& error) {
  try {
    auto* loader = new CLogLoader(path, size, options, std::move(done));
    loader->m_bounds = bounds;
    loader->m_cut = cut;
    return Launch(loader, error);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return nullptr;
  }
}

CLogLoader* CLogLoader::StartTail(const QByteArray& path, const CKRecordset::Source& base,
                                  uint64_t size, const LoadOptions& options, DoneCallback done,
                                  int& error) {
  try {
    auto* loader = new CLogLoader(path, size, options, std::move(done));
    loader->m_tailBase = base;
    return Launch(loader, error);
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
    return nullptr;
  }
}

CLogLoader* CLogLoader::Launch(CLogLoader* loader, int& error) {
  if (CBackgroundJob::RunDetached([loader] { loader->Run(); }, [loader] { loader->Deliver(); },
                                  error))
    return loader;
  delete loader;
  return nullptr;
}

void CLogLoader::Cancel() {
  m_cancel = true;
  m_done = nullptr;
}

void CLogLoader::Run() {
  try {
    if (!m_tailBase && m_options.maxBytes != UINT64_MAX)
      m_options.maxBytes = LimitAtLineEnd(m_path.constData(), m_options.maxBytes);
    m_result.code =
        m_tailBase ? m_log.LoadTail(m_path.constData(), *m_tailBase, m_options, &m_result.outcome)
                   : m_log.Load(m_path.constData(), m_options, &m_result.outcome);
  } catch (const std::bad_alloc&) {
    m_result.code = kLoadFailed;
    m_result.outcome.error = ENOMEM;
  } catch (const std::system_error& failure) {
    m_result.code = kLoadFailed;
    m_result.outcome.error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
  }
  if (m_result.code == kLoadOk && !m_cancel && !m_tailBase) {
    try {
      ScanIntegrityWithTariff(m_log, m_integrity, m_bounds, m_cut);
    } catch (const std::bad_alloc&) {
      m_integrity.Clear();  // the records still open; only their report is missing
    }
  }
  // Records of an abandoned or failed load are freed here, not on the GUI thread.
  if (m_cancel || m_result.code != kLoadOk) m_log.Clear();
}

void CLogLoader::Deliver() {
  // A cancel raised at any time before this moment wins, also over a load that completed.
  if (!m_cancel && m_done) m_done(m_result, m_log, m_integrity);
  // Records not taken can take a while to free.
  int error = 0;
  if (m_log.GetCount() > 0 && CBackgroundJob::RunDetached([this] { delete this; }, [] {}, error))
    return;
  delete this;
}
