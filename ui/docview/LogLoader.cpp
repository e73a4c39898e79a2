#include "LogLoader.h"

#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <new>

#include "IntegrityScan.h"

CLogLoader::CLogLoader(QObject* parent) : QObject(parent) {}

CLogLoader::~CLogLoader() {
  m_cancel = true;
  if (m_thread.joinable()) m_thread.join();
}

bool CLogLoader::Start(const QString& path) {
  if (m_running || m_thread.joinable()) return false;
  m_path = path;
  m_log = std::make_unique<CKRLog>();
  m_progress = 0;
  m_cancel = false;
  m_total = static_cast<uint64_t>(std::max<qint64>(0, QFileInfo(path).size()));
  m_running = true;
  const QByteArray name = QFile::encodeName(path);
  m_thread = std::thread([this, name] {
    LoadOptions options;
    options.progress = &m_progress;
    options.cancel = &m_cancel;
    const int result = m_log->Load(name.constData(), options);
    try {
      if (result == kLoadOk) ScanIntegrity(*m_log, m_integrity);
    } catch (const std::bad_alloc&) {
      m_integrity.Clear();  // the records still open; only their report is missing
    }
    // Back on the GUI thread; a loader destroyed meanwhile drops the call with itself.
    QMetaObject::invokeMethod(
        this,
        [this, result] {
          m_thread.join();
          m_running = false;
          emit finished(result);
        },
        Qt::QueuedConnection);
  });
  return true;
}

void CLogLoader::Cancel() {
  m_cancel = true;
}
