#pragma once

#include <memory>

#include "IntegrityReport.h"
#include "KRecordset.h"

// One state of a loaded log, read-only and shared: its records, the integrity report made for
// them (or, while a newer one is being made, for the records before the last append), and where
// they came from (the records' Source: path identity, size, what a tail goes on from).
//
// Threads: immutable once made; any thread may read it while it holds it. A newer state is a
// new snapshot that shares the older one's records (CKRecordset::ShareFrom), so a reader keeps
// the state it started with for as long as it holds it, and nobody has to let go first.
class CKLogSnapshot {
 public:
  CKLogSnapshot(std::shared_ptr<const CKRLog> log,
                std::shared_ptr<const CKIntegrityReport> integrity)
      : m_log(std::move(log)), m_integrity(std::move(integrity)) {}

  const CKRLog& GetLog() const { return *m_log; }
  const CKIntegrityReport& GetIntegrity() const { return *m_integrity; }
  std::shared_ptr<const CKRLog> GetLogShared() const { return m_log; }
  std::shared_ptr<const CKIntegrityReport> GetIntegrityShared() const { return m_integrity; }
  const CKRecordset::Source& GetSource() const { return m_log->GetSource(); }

 private:
  const std::shared_ptr<const CKRLog> m_log;
  const std::shared_ptr<const CKIntegrityReport> m_integrity;
};

using LogSnapshot = std::shared_ptr<const CKLogSnapshot>;
