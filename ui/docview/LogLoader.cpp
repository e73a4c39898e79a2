#include "LogLoader.h"

#include "IntegrityScan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QMetaObject>
#include <QObject>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <vector>

#include "OpenFile.h"

namespace {

// Results travel to the GUI thread through one object that lives as long as the application.
// A thread that ends after the application is gone has no one to tell, and cleans up alone.
std::mutex g_deliveryMutex;
QObject* g_deliveryTarget = nullptr;
std::atomic<int> g_running{0};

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

class CDeliveryTarget : public QObject {
 public:
  using QObject::QObject;
  ~CDeliveryTarget() override {
    const std::lock_guard lock(g_deliveryMutex);
    g_deliveryTarget = nullptr;
  }
};

void EnsureDeliveryTarget() {
  const std::lock_guard lock(g_deliveryMutex);
  if (g_deliveryTarget == nullptr) {
    g_deliveryTarget = new CDeliveryTarget(QCoreApplication::instance());
  }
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
                              const PlausibleBounds& bounds, DoneCallback done, int& error) {
  try {
    auto* loader = new CLogLoader(path, size, options, std::move(done));
    loader->m_bounds = bounds;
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
  EnsureDeliveryTarget();
  try {
    ++g_running;
    std::thread([loader] { loader->Run(); }).detach();
    return loader;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  } catch (const std::system_error& failure) {
    error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
  }
  --g_running;
  delete loader;
  return nullptr;
}

void CLogLoader::Cancel() {
  m_cancel = true;
  m_done = nullptr;
}

int CLogLoader::RunningCount() {
  return g_running.load();
}

bool CLogLoader::RunDetached(std::function<void()> work, std::function<void()> done, int& error) {
  EnsureDeliveryTarget();
  try {
    ++g_running;
    std::thread([work = std::move(work), done = std::move(done)]() mutable {
      work();
      --g_running;
      const std::lock_guard lock(g_deliveryMutex);
      if (g_deliveryTarget != nullptr)
        QMetaObject::invokeMethod(g_deliveryTarget, std::move(done), Qt::QueuedConnection);
    }).detach();
    return true;
  } catch (const std::bad_alloc&) {
    error = ENOMEM;
  } catch (const std::system_error& failure) {
    error = failure.code().value() != 0 ? failure.code().value() : EAGAIN;
  }
  --g_running;
  return false;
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
      ScanIntegrity(m_log, m_integrity, m_bounds);
    } catch (const std::bad_alloc&) {
      m_integrity.Clear();  // the records still open; only their report is missing
    }
  }
  // Records of an abandoned or failed load are freed here, not on the GUI thread.
  if (m_cancel || m_result.code != kLoadOk) m_log.Clear();
  --g_running;
  std::unique_lock lock(g_deliveryMutex);
  if (g_deliveryTarget != nullptr) {
    // Nothing of this object is touched after the call is posted: Deliver deletes it.
    QMetaObject::invokeMethod(
        g_deliveryTarget, [this] { Deliver(); }, Qt::QueuedConnection);
    return;
  }
  lock.unlock();
  delete this;
}

void CLogLoader::Deliver() {
  // A cancel raised at any time before this moment wins, also over a load that completed.
  if (!m_cancel && m_done) m_done(m_result, m_log, m_integrity);
  // The records handed back (those the document showed before) can take a while to free.
  if (m_log.GetCount() > 0) {
    try {
      ++g_running;
      std::thread([this] {
        delete this;
        --g_running;
      }).detach();
      return;
    } catch (const std::system_error&) {
      --g_running;
    }
  }
  delete this;
}
