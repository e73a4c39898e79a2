#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Finding.h"
#include "KRecordset.h"
#include "LineFormat.h"
#include "UsageRecord.h"

// A price list: per service, the rules that give a session's amount. The log itself holds it
// (the same service and duration give the same amount in nearly every session), so it is
// inferred from the good records, or given by an auditor as a text file.
//
// A rule bills `unitSeconds` per started unit (units = seconds / unitSeconds + 1: a unit starts
// at 0 and at every full unit) at `priceMicros` each, or a fixed price per session when
// `unitSeconds` is 0. It applies to the sessions that start within its hours and have its member
// type and unlimited flag (-1: any); the first rule of the service that applies wins.
//
// The text form, one item a line, blank lines and lines beginning with "#" ignored:
//   ledra-tariff 1
//   share 0.95
//   service "Internet" sessions 2900 explained 2897 single
//   rule per 1800 price 7.50 unlimited 1 sessions 412
//   rule per 1800 price 6.75 type 2 hours 06-22 sessions 301
//   rule fixed price 2.00 sessions 97
// A service is "single" (its rules give the amounts), "none" (no rule set explains the share
// of its sessions: no single tariff) or "too-few" (too few sessions to tell); only a single one
// has findings. The counts are what the inference saw, optional when the file is written by
// hand. Names are quoted with "; a " or \ inside is written \" or \\.

struct TariffRule {
  uint32_t unitSeconds = 0;  // 0: a fixed price per session
  int64_t priceMicros = 0;
  uint8_t fromHour = 0;  // of Start: [fromHour, toHour), across midnight when from > to
  uint8_t toHour = 24;
  int16_t type = -1;  // the member type, -1 any
  int16_t unl = -1;   // the unlimited flag, -1 any
  uint64_t sessions = 0;

  bool operator==(const TariffRule&) const = default;
  bool AllDay() const { return fromHour == 0 && toHour == 24; }
  /// Whether a session that starts in `hour` is in its hours.
  bool Covers(uint8_t hour) const;
  /// The amount of a session of `seconds` under this rule.
  int64_t Amount(uint32_t seconds) const;
  uint32_t Units(uint32_t seconds) const {
    return unitSeconds == 0 ? 1 : seconds / unitSeconds + 1;
  }
};

enum class TariffVerdict : uint8_t { kSingle, kNoSingle, kTooFew };

struct TariffService {
  std::string name;
  TariffVerdict verdict = TariffVerdict::kSingle;
  uint64_t sessions = 0;
  uint64_t explained = 0;
  std::vector<TariffRule> rules;  // the first that applies wins

  bool operator==(const TariffService&) const = default;
};

// What a tariff reads of a session.
struct TariffSession {
  std::string_view service;
  uint32_t seconds = 0;  // the Duration
  uint8_t hour = 0;      // of Start
  uint8_t type = 0;
  uint8_t unl = 0;
  // End - Start, -1 when unknown: a log may bill by the stamps where its Duration differs.
  int64_t elapsed = -1;
};

class CKTariff {
 public:
  std::vector<TariffService> services;
  double share = 0.95;  // of a service's sessions that its rules must explain

  bool operator==(const CKTariff&) const = default;
  /// The service of that name, else nullptr.
  const TariffService* Find(std::string_view name) const;
  /// The rule that gives the session's amount; nullptr when the service has no single tariff or
  /// no rule applies.
  const TariffRule* Match(const TariffSession& session) const;
  /// The text form (above).
  std::string Write() const;
  /// Reads the text form; false and a message naming the line otherwise.
  static bool Read(std::string_view text, CKTariff& tariff, std::string& error);
};

// Infers a tariff from the good records of a log, added in any order. Robust to a few percent of
// edited amounts: every choice is the price most sessions agree on.
//
// Threads: none of its own; one inference is used by one thread at a time.
class CKTariffInference {
 public:
  CKTariffInference();
  ~CKTariffInference();
  CKTariffInference(const CKTariffInference&) = delete;
  CKTariffInference& operator=(const CKTariffInference&) = delete;

  void Add(const TariffSession& session, int64_t amountMicros);
  /// Adds the good records of `chunk` whose amount is readable.
  void Add(const CKRecordset& chunk);
  /// Adds what `other` saw.
  void Merge(const CKTariffInference& other);
  /// The tariff; a service whose rules explain less than `share` of its sessions has none.
  CKTariff Finish(double share) const;

 private:
  struct Service;
  std::vector<Service*> m_services;
  size_t m_last = 0;
};

/// Adds the good records of the log at `path` to `inference`: all of them when the file is at
/// most `sampleBytes` long, else those of blocks of 1 MB spread evenly over it up to that many
/// bytes (a sample of the whole time the log covers, which a price list holds for), read on a
/// few threads. False with errno in `error` when it cannot be read.
bool InferFromFile(const char* path, uint64_t sampleBytes, CKTariffInference& inference,
                   int& error);
/// The sample check takes of a big log: 64 MB.
inline constexpr uint64_t kTariffSampleBytes = uint64_t{64} << 20;

/// Fills the session of a record from its summary and its read; false when the read is no
/// record or its amount is unreadable.
bool ReadTariffSession(const CKRecordset::Summary& record, std::string_view read,
                       TariffSession& session, int64_t& amountMicros);

/// `elapsed` of CheckTariff: End - Start of the record, worked out when the amount needs it.
inline constexpr int64_t kElapsedOfRecord = -2;
/// The findings of one record against `tariff` (amount-off-tariff, checksum-restored), with
/// their kind, reason, a and b; `elapsed` is End - Start in seconds, -1 when unknown, or
/// kElapsedOfRecord. Returns how many were written to `out`.
int CheckTariff(const CKTariff& tariff, const CKRecordset::Summary& record, std::string_view read,
                int64_t elapsed, Finding out[2]);

// A finding against the tariff of a chunk's record, made off the scan's thread.
struct TariffHit {
  int32_t position;  // in the chunk
  Finding finding;   // kind, reason, a and b
};
/// CheckTariff of every record of a chunk, from the records a reading worker made of it (no line
/// is read again); in order.
void CheckTariffChunk(const CKTariff& tariff, const CKRecordset& chunk,
                      std::span<const UsageRecord> records, std::vector<TariffHit>& hits);
/// The hits as the bytes of a chunk's text, and back.
void AppendTariffHits(const std::vector<TariffHit>& hits, std::string& text);
std::vector<TariffHit> TariffHitsOf(std::string_view text);
/// The tariff of a loaded log, from its good records: every k-th of a log of more than 150,000,
/// so that about that many are taken.
CKTariff InferTariff(const CKRecordset& log, double share = 0.95);
/// CheckTariff of the records [from, to) of `log`, on a few threads; positions count from
/// `from`, in order.
void CheckTariffRange(const CKTariff& tariff, const CKRecordset& log, int from, int to,
                      std::vector<TariffHit>& hits);
/// End - Start in seconds, or -1 when a stamp is no date-time or End is before Start.
int64_t ElapsedSeconds(const LogDateTime& start, const LogDateTime& end);

// The reason bits of an amount-off-tariff finding.
inline constexpr uint8_t kOffTariffEvidence = 1;
inline constexpr uint8_t kOffTariffDigitSum = 2;  // the written amount keeps the bytes' sum
inline constexpr uint8_t kOffTariffBadLine = 4;

/// The detail texts of the two kinds.
std::string TariffFindingDetail(const Finding& finding);
